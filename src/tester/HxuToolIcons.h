#pragma once

#include <QIcon>

// The small pictures of the frame's flat tool buttons, drawn here so that the program needs no
// icon theme.
enum TToolIcon
{
    tiPaste,
    tiCopy,
    tiClear,
    tiFind
};

QIcon DrawToolIcon(TToolIcon Kind);
