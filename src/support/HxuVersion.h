#pragma once

#include <QString>

// The program's version as compiled in: major.minor.patch.build ("1.3.1.<build>").
QString HxuProgramVersion();
// Only the three leading parts ("1.3.1"), as shown in the window caption.
QString HxuProgramVersionShort();
int HxuProgramBuild();
