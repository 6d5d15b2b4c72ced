#pragma once

#include <QString>

// The program's version as compiled in: major.minor.patch.build ("1.3.1.<build>").
QString HxuProgramVersion();
// Only the three leading parts ("1.3.1"), as shown in the window caption.
QString HxuProgramVersionShort();
// The build number: the commit count of the git checkout the program was built from, unless the
// build set one (SERTAVO_BUILD_NUMBER); 1 outside a git checkout. Defined in a generated source.
int HxuProgramBuild();
