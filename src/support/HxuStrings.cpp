/*
 * Implements the shared string helpers declared in the header. The field functions search with
 * FindSubStr in the rest of the text after the last separator found, so matches never overlap and
 * "a;b;" has an empty third field. Padding, filtering and joining build new strings. TrimStrings
 * edits the caller's list in place. Character sets test only the codes 0 to 255.
 */
#include "support/HxuStrings.h"

#include <algorithm>
#include <initializer_list>

namespace {

// Qt 6.4 has no operator+ for QStringView.
QString Concat(std::initializer_list<QStringView> Parts)
{
    qsizetype Size = 0;
    for (QStringView Part : Parts)
        Size += Part.size();
    QString Result;
    Result.reserve(Size);
    for (QStringView Part : Parts)
        Result.append(Part);
    return Result;
}

} // namespace

// ---- Separator-delimited fields -------------------------------------------------------------

qsizetype FindSubStr(QStringView P, QStringView Sub)
{
    // An empty Sub counts as found at the end, which would step past all of P; every field
    // function here rejects an empty separator before it loops.
    if (Sub.isEmpty())
        return P.size();
    return P.indexOf(Sub, 0, Qt::CaseSensitive);
}

QString GetField(QStringView S, QStringView Sep, int N)
{
    if (N < 1)
        return {};
    // An empty separator would never advance the scan.
    if (Sep.isEmpty())
        return N == 1 ? S.toString() : QString();
    // Fields count from 1. For "a;b;;c" with ";", field 3 is empty and field 4 is "c". A field
    // past the last one also gives an empty string, the same as an empty field.
    qsizetype Start = 0;
    for (int Field = 1;; ++Field) {
        const qsizetype Found = FindSubStr(S.mid(Start), Sep);
        if (Field == N)
            return (Found < 0 ? S.mid(Start) : S.mid(Start, Found)).toString();
        if (Found < 0)
            return {};
        Start += Found + Sep.size();
    }
}

int GetFieldInt(QStringView S, QStringView Sep, int N, int Default)
{
    return StrToIntDef(GetField(S, Sep, N), Default);
}

int CountFields(QStringView S, QStringView Sep)
{
    if (S.isEmpty())
        return 0;
    if (Sep.isEmpty())
        return 1;
    // Occurrences as the field scan meets them: "aaa" holds one "aa", not two.
    int Count = 1;
    // For "a;b;" the loop finds two separators and returns 3, counting the empty field after the
    // last one.
    for (qsizetype Start = 0, Found; (Found = FindSubStr(S.mid(Start), Sep)) >= 0; ++Count)
        Start += Found + Sep.size();
    return Count;
}

int FieldIndex(QStringView S, QStringView Sep, QStringView Value, bool CaseSensitive)
{
    const Qt::CaseSensitivity Cs = CaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    if (Sep.isEmpty())
        return S.compare(Value, Cs) == 0 ? 1 : 0;
    qsizetype Start = 0;
    for (int Field = 1;; ++Field) {
        const qsizetype Found = FindSubStr(S.mid(Start), Sep);
        const QStringView Text = Found < 0 ? S.mid(Start) : S.mid(Start, Found);
        if (Text.compare(Value, Cs) == 0)
            return Field;
        if (Found < 0)
            return 0;
        Start += Found + Sep.size();
    }
}

bool NextField(QStringView S, qsizetype &P, QStringView Sep, QString &Token)
{
    Token.clear();
    // A position at the end gives false, so a trailing separator yields no last empty field. "a;"
    // gives only "a", while CountFields counts 2.
    if (Sep.isEmpty() || P < 0 || P >= S.size())
        return false;
    const qsizetype Found = FindSubStr(S.mid(P), Sep);
    if (Found < 0) {
        Token = S.mid(P).toString();
        P = S.size();
    } else {
        Token = S.mid(P, Found).toString();
        P += Found + Sep.size();
    }
    return true;
}

QString AppendField(const QString &A, QStringView Sep, const QString &B)
{
    // With A empty no separator is put in front; an empty B still adds the separator after A.
    if (A.isEmpty())
        return B;
    return Concat({A, Sep, B});
}

QString JoinNonEmpty(const QString &A, const QString &B, QStringView Sep)
{
    // When either side is empty no separator is added. JoinNonEmptyList relies on this to skip
    // empty values, so "a", "", "b" with ";" gives "a;b".
    if (A.isEmpty() || B.isEmpty())
        return A + B;
    return Concat({A, Sep, B});
}

QString JoinNonEmptyList(const QStringList &Values, QStringView Sep)
{
    QString Result;
    for (const QString &Value : Values)
        Result = JoinNonEmpty(Result, Value, Sep);
    return Result;
}

QString EncloseIfNotEmpty(const QString &S, QStringView Prefix, QStringView Suffix, const QString &Default)
{
    if (S.isEmpty())
        return Default;
    return Concat({Prefix, S, Suffix});
}

QString SplitAtFirst(QStringView S, QStringView Sep, int Part)
{
    // Only the first separator splits. "k=v=w" with "=" gives "k" for part 1 and "v=w" for part 2;
    // without a separator, part 2 is empty.
    const qsizetype Found = Sep.isEmpty() ? -1 : S.indexOf(Sep);
    if (Part <= 1)
        return (Found < 0 ? S : S.left(Found)).toString();
    return Found < 0 ? QString() : S.mid(Found + Sep.size()).toString();
}

TIntArray StrToIntArray(QStringView S, QStringView Sep)
{
    if (S.isEmpty())
        return {};
    // Every element exists from the start, so a trailing separator leaves a last 0 behind.
    TIntArray Result(CountFields(S, Sep), 0);
    qsizetype P = 0;
    QString Token;
    for (qsizetype I = 0; I < Result.size() && NextField(S, P, Sep, Token); ++I) {
        const QString Field = TrimSet(Token, Blanks);
        // A value out of the 32-bit range is as unusable as a non-number.
        if (!IsInteger(Field) || !TryStrToInt(Field, Result[I]))
            return {};
    }
    return Result;
}

QString IntArrayToStr(const TIntArray &A, QStringView Sep)
{
    QString Result;
    for (qint32 Value : A)
        Result = AppendField(Result, Sep, QString::number(Value));
    return Result;
}

// ---- Building and padding -------------------------------------------------------------------

QString RepeatChar(QChar Ch, int Count)
{
    return Count > 0 ? QString(Count, Ch) : QString();
}

QString Spaces(int Count)
{
    return RepeatChar(QLatin1Char(' '), Count);
}

QString PadLeft(QStringView S, int Width, QChar Ch)
{
    // Text longer than Width is cut to its last Width characters: "12345" at width 3 gives "345".
    if (S.size() < Width)
        return Concat({RepeatChar(Ch, int(Width - S.size())), S});
    return RightChars(S, Width);
}

QString IntToStrPad0(qint64 Value, int Width)
{
    const QString Digits = QString::number(Value);
    // Width is raised to the digit count, so a number is padded but never cut.
    if (Value >= 0)
        return PadLeft(Digits, std::max<int>(Width, int(Digits.size())), QLatin1Char('0'));
    // Zeros go between the sign and the digits; the width counts the sign.
    const QStringView Magnitude = QStringView(Digits).mid(1);
    // For -5 at width 4, Magnitude "5" is padded to three digits, which gives "-005".
    return QLatin1Char('-') +
           PadLeft(Magnitude, std::max<int>(Width - 1, int(Magnitude.size())), QLatin1Char('0'));
}

QString RightChars(QStringView S, int Count)
{
    if (Count <= 0)
        return {};
    return S.right(Count).toString();
}

QString IntToBin(quint64 Value, int Digits, int GroupSize)
{
    if (Digits <= 0)
        return {};
    QString Result(Digits, QLatin1Char('0'));
    for (int Bit = 0; Bit < Digits && Bit < 64; ++Bit) {
        if ((Value >> Bit) & 1)
            Result[Digits - 1 - Bit] = QLatin1Char('1');
    }
    // With 10 digits in groups of 4, blanks go in at 6 and then 2, giving "00 0000 0000". With 9
    // digits the loop stops at 1, giving "00000 0000". Inserting from the right keeps the smaller
    // positions valid.
    if (GroupSize > 1) {
        // Counted from the right; no blank behind a single leading digit.
        for (int Left = Digits - GroupSize; Left > 1; Left -= GroupSize)
            Result.insert(Left, QLatin1Char(' '));
    }
    return Result;
}

QString CountWithUnit(qint64 Count, QStringView PluralUnit, QStringView SingularUnit, bool EmptyIfZero)
{
    if (EmptyIfZero && Count == 0)
        return {};
    if (Count == 1)
        return Concat({u"1 ", SingularUnit});
    return Concat({QString::number(Count), u" ", PluralUnit});
}

// ---- Character filtering --------------------------------------------------------------------

QString TrimSet(QStringView S, const TCharset &CharSet, bool TrimLeft, bool TrimRight)
{
    qsizetype First = 0;
    qsizetype Last = S.size();
    // Codes above 255 are never in a TCharset, so such characters are never trimmed.
    if (TrimLeft) {
        while (First < Last && CharSet.Contains(S[First]))
            ++First;
    }
    if (TrimRight) {
        while (Last > First && CharSet.Contains(S[Last - 1]))
            --Last;
    }
    return S.mid(First, Last - First).toString();
}

QString RemoveChars(QStringView S, const TCharset &CharSet)
{
    QString Result;
    Result.reserve(S.size());
    for (QChar Ch : S) {
        if (!CharSet.Contains(Ch))
            Result.append(Ch);
    }
    return Result;
}

QByteArray RemoveChars(const QByteArray &S, const TCharset &CharSet)
{
    if (CharSet.IsEmpty())
        return S;
    QByteArray Result;
    Result.reserve(S.size());
    for (char Byte : S) {
        if (!CharSet.Contains(Byte))
            Result.append(Byte);
    }
    return Result;
}

QString KeepChars(QStringView S, QStringView Allowed)
{
    QString Result;
    for (QChar Ch : S) {
        if (Allowed.contains(Ch))
            Result.append(Ch);
    }
    return Result;
}

QString KeepCharSet(QStringView S, const TCharset &CharSet)
{
    QString Result;
    for (QChar Ch : S) {
        if (CharSet.Contains(Ch))
            Result.append(Ch);
    }
    return Result;
}

QString CollapseCharRuns(QStringView S, const TCharset &CharSet, QChar Replacement)
{
    // Replacement always belongs to a run, so an existing Replacement merges with set characters
    // next to it.
    const auto InRun = [&](QChar Ch) { return Ch == Replacement || CharSet.Contains(Ch); };
    QString Result;
    Result.reserve(S.size());
    for (qsizetype I = 0; I < S.size();) {
        if (!InRun(S[I])) {
            Result.append(S[I++]);
            continue;
        }
        qsizetype End = I + 1;
        while (End < S.size() && InRun(S[End]))
            ++End;
        // A run of two or more becomes one Replacement, while a single set character stays as it
        // is. "a\tb" keeps its tab, and "a \t b" becomes "a b".
        Result.append(End - I >= 2 ? Replacement : S[I]);
        I = End;
    }
    return Result;
}

QString NormalizeBlanks(QStringView S)
{
    return CollapseCharRuns(TrimSet(S, Blanks), Blanks, QLatin1Char(' '));
}

// ---- TrimStrings ----------------------------------------------------------------------------

namespace {

bool IsEmptyLine(const QString &Line, const TCharset &CharSet)
{
    return std::all_of(Line.cbegin(), Line.cend(), [&](QChar Ch) { return CharSet.Contains(Ch); });
}

qsizetype LeadingCount(const QString &Line, const TCharset &CharSet)
{
    qsizetype Count = 0;
    while (Count < Line.size() && CharSet.Contains(Line[Count]))
        ++Count;
    return Count;
}

void RemoveCommonIndent(QStringList &List, TTrimStringsOptions Options, const TCharset &CharSet)
{
    // Lines of set characters alone leave the minimum untouched. If every line is such a line, the
    // start value remains and each line loses up to that many characters.
    qsizetype Minimum = 10000;
    for (QString &Line : List) {
        if (Options & toRight)
            Line = TrimSet(Line, CharSet, false, true);
        if (IsEmptyLine(Line, CharSet))
            continue;
        Minimum = std::min(Minimum, LeadingCount(Line, CharSet));
        // A line without indent means no indent is shared, so none is removed.
        if (Minimum == 0)
            return;
    }
    for (QString &Line : List)
        Line.remove(0, Minimum);
}

} // namespace

void TrimStrings(QStringList &List, TTrimStringsOptions Options, TCharset CharSet)
{
    // CharSet is a copy, so adding CR and LF here leaves the caller's set unchanged; lines holding
    // only stray line-break characters then count as blank.
    CharSet.Include('\r').Include('\n');
    // A full left trim also removes the common indent, so the indent step is dropped.
    if (Options & toLeft)
        Options &= ~TTrimStringsOptions(toLeftIndent);
    if (Options & toEmptyLines)
        Options &= ~TTrimStringsOptions(toTop | toBottom);

    if (Options & toTop) {
        while (!List.isEmpty() && IsEmptyLine(List.first(), CharSet))
            List.removeFirst();
    }
    if (Options & toBottom) {
        while (!List.isEmpty() && IsEmptyLine(List.last(), CharSet))
            List.removeLast();
    }
    if (Options & toEmptyLines)
        List.removeIf([&](const QString &Line) { return IsEmptyLine(Line, CharSet); });
    // Blank lines are removed before the indent is measured. ["", "  a", "    b"] with toTop and
    // toLeftIndent gives ["a", "  b"].
    if (Options & toLeftIndent)
        RemoveCommonIndent(List, Options, CharSet);
    if (Options & (toLeft | toRight)) {
        for (QString &Line : List)
            Line = TrimSet(Line, CharSet, Options.testFlag(toLeft), Options.testFlag(toRight));
    }
}
