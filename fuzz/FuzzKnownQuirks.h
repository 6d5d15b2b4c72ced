#pragma once

// Faults the fuzz targets know of and let pass for now, each in exactly the shape it has, so that a
// new fault still stops them. When a fault is fixed, its exception goes and the property is strict.

#include <QByteArray>
#include <QList>
#include <QString>

namespace FuzzKnown {

inline bool HasLineBreak(const QString &Name)
{
    return Name.contains(QLatin1Char('\r')) || Name.contains(QLatin1Char('\n'));
}

// Being fixed: keys with "=" or a line break and section names with "]" or a line break are written
// as they are and corrupt the file (a key with a line break even adds a section); such writes are to
// be refused.
inline bool IniNameCorrupts(const QString &Section, const QString &Key)
{
    return Key.contains(QLatin1Char('=')) || HasLineBreak(Key) || Section.contains(QLatin1Char(']')) ||
           HasLineBreak(Section);
}

// Reported, not decided: a key that is empty once trimmed, or that begins with ";" or "#" (a
// comment) or "[" (with a "]" in its value the line reads as a section header), is written but
// never reads back.
inline bool IniKeyUnreadable(const QString &Key)
{
    const QString Trimmed = Key.trimmed();
    return Trimmed.isEmpty() || Trimmed.startsWith(QLatin1Char(';')) ||
           Trimmed.startsWith(QLatin1Char('#')) || Trimmed.startsWith(QLatin1Char('['));
}

// Being fixed: a rewrite gives every line the line end of the first one. Reported with it, not
// decided: a line whose text ends in CR (the last line of a file without a final line end, or a
// line of a file with LF ends) loses that CR through a rewrite, as "CR LF" then reads as one line
// end. Both only touch the CRs at the ends of lines: Again is File with each line's CRs at its end
// lost or changed.
inline bool LineEndCrsChanged(const QByteArray &File, const QByteArray &Again)
{
    const auto BareLines = [](const QByteArray &Text) {
        QList<QByteArray> Lines = Text.split('\n');
        for (QByteArray &Line : Lines)
            while (Line.endsWith('\r'))
                Line.chop(1);
        return Lines;
    };
    return BareLines(File) == BareLines(Again);
}

// Being fixed: the UTF-8 decoder takes a leading U+FEFF of a value for a byte-order mark and drops
// it. Read is what came back for Written.
inline bool LeadingBomDropped(const QString &Written, const QString &Read)
{
    return Written.startsWith(QChar(0xFEFF)) && Read == Written.mid(1);
}

// The same for a section or key name: one that begins with U+FEFF is never found again.
inline bool NameBeginsWithBom(const QString &Section, const QString &Key)
{
    return Section.trimmed().startsWith(QChar(0xFEFF)) || Key.trimmed().startsWith(QChar(0xFEFF));
}

// Being fixed: a list line that begins or ends with a vertical tab or form feed is written without
// quotes, and the reader trims them away (a line holding only a VT reads back empty); what the
// trimming leaves in quotes then loses them as well.
inline bool ListLineEdgeTrimmed(const QString &Written, const QString &Read)
{
    const auto VtOrFf = [](QChar Ch) { return Ch == QLatin1Char('\v') || Ch == QLatin1Char('\f'); };
    if (Written.isEmpty() || (!VtOrFf(Written.front()) && !VtOrFf(Written.back())))
        return false;
    QString Trimmed = QString::fromUtf8(Written.toUtf8().trimmed());
    if (Trimmed.size() >= 2 && Trimmed.front() == Trimmed.back() && Trimmed.front() == QLatin1Char('\''))
        Trimmed = Trimmed.mid(1, Trimmed.size() - 2).replace(QLatin1String("''"), QLatin1String("'"));
    else if (Trimmed.size() >= 2 && Trimmed.front() == Trimmed.back() && Trimmed.front() == QLatin1Char('"'))
        Trimmed = Trimmed.mid(1, Trimmed.size() - 2);
    return Read == Trimmed || LeadingBomDropped(Trimmed, Read);
}

// Being fixed: the integer reader leans on Qt's number parser, which skips blanks and stops at a
// NUL, so "$ 1F", "$1F " and "$e" NUL "text" give a number instead of the default.
inline bool IntegerTextHalfAccepted(const QString &Text)
{
    for (const QChar Ch : Text)
        if (Ch.isNull() || Ch.isSpace())
            return true;
    return false;
}

} // namespace FuzzKnown
