#pragma once

#include <QString>

// A text of the tester frame, given by its German wording, in the language the program shows now.
// For the frame's helpers (file sender, captures), which have no translation component of their
// own: they share the frame's, so that a translation file reaches their messages as well. Without
// a frame, or for a text the frame does not know, the German text itself.
QString FrameText(const QString &German);
