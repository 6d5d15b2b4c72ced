#pragma once

// Rules of the stores that the fuzz properties allow for, each in exactly the shape the rule has,
// so that any other change of data still stops a target. A fault found by a target is fixed, not
// let pass here.

#include <QString>

namespace FuzzKnown {

inline bool HasLineBreak(const QString &Name)
{
    return Name.contains(QLatin1Char('\r')) || Name.contains(QLatin1Char('\n'));
}

// The INI file refuses a write (and changes nothing) exactly when its line could not give the
// names back: a line break in either name, "=" in the key, a key that is empty once trimmed or
// begins with ";" (a comment), or a key beginning with "[" whose line holds a "]" in the key or the
// value (it would read as a section header).
inline bool IniWriteRefused(const QString &Section, const QString &Key, const QString &Value)
{
    const QString Trimmed = Key.trimmed();
    return HasLineBreak(Section) || HasLineBreak(Key) || Key.contains(QLatin1Char('=')) ||
           Trimmed.isEmpty() || Trimmed.startsWith(QLatin1Char(';')) ||
           (Trimmed.startsWith(QLatin1Char('[')) && (Key + Value).contains(QLatin1Char(']')));
}

} // namespace FuzzKnown
