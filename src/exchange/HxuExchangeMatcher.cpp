/*
 * Builds matchers for exchange patterns and the bytes for sends, and finds patterns in received
 * data. Variables are filled into a pattern's text first. The text then becomes a literal byte
 * string, a regex run over the data read as Latin-1, or hex pairs with a per-byte mask. Find
 * locates the first match from an offset and, for a regex, collects its named captures.
 * ReadableBytes and Describe give the text forms used in messages.
 */
#include "exchange/HxuExchangeMatcher.h"

#include "exchange/HxuChecksum.h"
#include "exchange/HxuExchangeFile.h"
#include "support/HxuSendText.h"

#include <QStringList>

namespace {

int HexDigit(QChar C)
{
    const char16_t U = C.unicode();
    if (U >= '0' && U <= '9')
        return U - '0';
    if (U >= 'a' && U <= 'f')
        return U - 'a' + 10;
    if (U >= 'A' && U <= 'F')
        return U - 'A' + 10;
    return -1;
}

bool IsBlank(QChar C)
{
    return C == QLatin1Char(' ') || C == QLatin1Char('\t') || C == QLatin1Char('\n') ||
           C == QLatin1Char('\r');
}

// Pairs with blanks between them; Wildcards admits "??" (Mask 0 for it).
bool ReadPairs(const QString &Text, bool Wildcards, QByteArray &Bytes, QByteArray &Mask, QString &Error,
               qsizetype &ErrorOffset)
{
    Bytes.clear();
    Mask.clear();
    qsizetype Pos = 0;
    while (Pos < Text.size()) {
        if (IsBlank(Text[Pos])) {
            ++Pos;
            continue;
        }
        // ErrorOffset points at the pair being read so the caller can place the message. It is
        // reset to 0 on success.
        ErrorOffset = Pos;
        // A lone last digit, or a blank in the middle of a pair, fails: "A B" stops at "A".
        if (Pos + 1 >= Text.size() || IsBlank(Text[Pos + 1])) {
            Error = QStringLiteral("hex: '%1' is not a pair of hex digits").arg(Text.mid(Pos, 1));
            return false;
        }
        // Both characters must be '?'. A text such as "?A" falls through to the digit check and
        // fails there.
        if (Wildcards && Text[Pos] == QLatin1Char('?') && Text[Pos + 1] == QLatin1Char('?')) {
            Bytes.append('\0');
            Mask.append('\0');
        } else {
            const int High = HexDigit(Text[Pos]);
            const int Low = HexDigit(Text[Pos + 1]);
            if (High < 0 || Low < 0) {
                Error = QStringLiteral("hex: '%1' is not a pair of hex digits%2")
                            .arg(Text.mid(Pos, 2), Wildcards ? QStringLiteral(" or ??") : QString());
                return false;
            }
            Bytes.append(char(High * 16 + Low));
            Mask.append('\1');
        }
        Pos += 2;
    }
    ErrorOffset = 0;
    return true;
}

// Writes uppercase pairs separated by spaces. An empty Mask, as text matchers have, means every
// byte must match exactly.
QString HexText(const QByteArray &Bytes, const QByteArray &Mask)
{
    QStringList Pairs;
    for (qsizetype Index = 0; Index < Bytes.size(); ++Index) {
        if (!Mask.isEmpty() && Mask[Index] == '\0')
            Pairs.append(QStringLiteral("??"));
        else
            Pairs.append(QStringLiteral("%1").arg(quint8(Bytes[Index]), 2, 16, QLatin1Char('0')).toUpper());
    }
    return Pairs.join(QLatin1Char(' '));
}

} // namespace

bool ReadHexBytes(const QString &Text, QByteArray &Bytes, QString &Error, qsizetype &ErrorOffset)
{
    QByteArray Mask;
    return ReadPairs(Text, false, Bytes, Mask, Error, ErrorOffset);
}

TExchangeMatcher TExchangeMatcher::Text(const QByteArray &Bytes)
{
    TExchangeMatcher Matcher;
    Matcher.FKind = mkText;
    Matcher.FBytes = Bytes;
    return Matcher;
}

TExchangeMatcher TExchangeMatcher::Regex(const QString &Pattern, QString &Error, qsizetype &ErrorOffset)
{
    TExchangeMatcher Matcher;
    Matcher.FKind = mkRegex;
    Matcher.FSource = Pattern;
    // The pattern goes through the same ANSI conversion as sent text and comes back as Latin-1.
    // Each character is then one byte value, matching how Find widens the data.
    Matcher.FRegex.setPattern(QString::fromLatin1(TextToAnsiBytes(Pattern)));
    // An invalid regex still yields a matcher whose Find never matches; the caller has to check
    // Error.
    if (!Matcher.FRegex.isValid()) {
        Error = QStringLiteral("bad regex: %1").arg(Matcher.FRegex.errorString());
        ErrorOffset = Matcher.FRegex.patternErrorOffset();
    } else {
        Matcher.FRegex.optimize();
    }
    return Matcher;
}

TExchangeMatcher TExchangeMatcher::Hex(const QString &Text, QString &Error, qsizetype &ErrorOffset)
{
    TExchangeMatcher Matcher;
    Matcher.FKind = mkHex;
    ReadPairs(Text, true, Matcher.FBytes, Matcher.FMask, Error, ErrorOffset);
    return Matcher;
}

QString TExchangeMatcher::Describe() const
{
    switch (FKind) {
    case mkText:
        return QStringLiteral("'%1'").arg(ReadableBytes(FBytes));
    case mkRegex:
        return QStringLiteral("regex '%1'").arg(FSource);
    case mkHex:
        return QStringLiteral("hex %1").arg(HexText(FBytes, FMask));
    }
    return QString();
}

QStringList TExchangeMatcher::CaptureNames() const
{
    QStringList Names;
    if (FKind == mkRegex) {
        // namedCaptureGroups lists group 0 and unnamed groups as empty names, which are skipped
        // here.
        for (const QString &Name : FRegex.namedCaptureGroups()) {
            if (!Name.isEmpty())
                Names.append(Name);
        }
    }
    return Names;
}

TExchangeMatcher::TMatch TExchangeMatcher::Find(const QByteArray &Data, qsizetype From) const
{
    TMatch Match;
    switch (FKind) {
    case mkText: {
        const qsizetype At = Data.indexOf(FBytes, From);
        if (At >= 0) {
            Match.Begin = At;
            Match.End = At + FBytes.size();
        }
        break;
    }
    case mkHex: {
        const qsizetype Size = FBytes.size();
        for (qsizetype At = From; At + Size <= Data.size(); ++At) {
            qsizetype Index = 0;
            while (Index < Size && (FMask[Index] == '\0' || Data[At + Index] == FBytes[Index]))
                ++Index;
            if (Index == Size) {
                Match.Begin = At;
                Match.End = At + Size;
                break;
            }
        }
        break;
    }
    case mkRegex: {
        if (!FRegex.isValid())
            break;
        // Latin-1 maps each byte to one character, so the regex offsets are byte offsets into
        // Data.
        const QString Text = QString::fromLatin1(Data);
        const QRegularExpressionMatch Found = FRegex.match(Text, From);
        if (Found.hasMatch()) {
            Match.Begin = Found.capturedStart();
            Match.End = Found.capturedEnd();
            // Captures go back to bytes through Latin-1 and are then decoded with the local 8-bit
            // encoding.
            for (const QString &Name : FRegex.namedCaptureGroups()) {
                if (!Name.isEmpty())
                    Match.Captures[Name] = QString::fromLocal8Bit(Found.captured(Name).toLatin1());
            }
        }
        break;
    }
    }
    return Match;
}

QString ReadableBytes(const QByteArray &Bytes, qsizetype Limit)
{
    QString Text;
    const qsizetype Shown = qMin(Bytes.size(), Limit);
    for (qsizetype Index = 0; Index < Shown; ++Index) {
        const quint8 B = quint8(Bytes[Index]);
        // Control bytes use caret notation: 0x0D gives ^M, since 13 + 64 = 77 is 'M'. Bytes 0x7F
        // and above show as \x with lowercase hex, such as \xff.
        if (B < 32) {
            Text.append(QLatin1Char('^'));
            Text.append(QChar(B + 64));
        } else if (B < 0x7F) {
            Text.append(QChar(B));
        } else {
            Text.append(QStringLiteral("\\x%1").arg(B, 2, 16, QLatin1Char('0')));
        }
    }
    // When the output is cut at Limit, the full length follows, for example "... (300 bytes)".
    if (Bytes.size() > Shown)
        Text.append(QStringLiteral("... (%1 bytes)").arg(Bytes.size()));
    return Text;
}

QByteArray ExchangeSendBytes(const TExchangeSend &Send, const TExchangeVars &Vars, QString &Error)
{
    QByteArray Bytes;
    QString Missing;
    switch (Send.Source) {
    case TExchangeSend::ssText:
        // The order is variables, then ANSI bytes, then caret escapes, then the line end. Only
        // text sends get the line end.
        Bytes = ReplaceCaretEscapes(TextToAnsiBytes(SubstituteVars(Send.Text, Vars, &Missing)));
        Bytes.append(Send.LineEnd);
        break;
    case TExchangeSend::ssHex: {
        qsizetype Offset = 0;
        // Substitution happens before the hex is read, so a variable may supply whole pairs.
        ReadHexBytes(SubstituteVars(Send.Text, Vars, &Missing), Bytes, Error, Offset);
        break;
    }
    case TExchangeSend::ssFile:
        // File bytes are sent as they were read, with no variables filled in.
        Bytes = Send.FileBytes;
        break;
    }
    // A missing variable's message replaces any hex error already in Error.
    if (!Missing.isEmpty())
        Error = QStringLiteral("variable '%1' has no value yet").arg(Missing);
    // The checksum covers everything before it, line end included: a Sum8 over "A" plus "\r"
    // appends 0x4E (0x41 + 0x0D).
    if (Send.Checksum)
        Bytes.append(ChecksumBytes(*Send.Checksum, Bytes));
    return Bytes;
}

bool ExchangeMatcherFor(const TExchangePattern &Pattern, const TExchangeVars &Vars, TExchangeMatcher &Matcher,
                        QString &Error)
{
    QString Missing;
    qsizetype Offset = 0;
    switch (Pattern.Kind) {
    case TExchangePattern::pkText:
        Matcher = TExchangeMatcher::Text(
            ReplaceCaretEscapes(TextToAnsiBytes(SubstituteVars(Pattern.Text, Vars, &Missing))));
        break;
    case TExchangePattern::pkRegex: {
        // A value stands for itself in a pattern.
        TExchangeVars Escaped = Vars;
        // Escaping makes each value match literally, so a value of "1.5" matches only "1.5" and
        // not "125".
        for (auto &[Name, Value] : Escaped)
            Value = QRegularExpression::escape(Value);
        Matcher = TExchangeMatcher::Regex(SubstituteVars(Pattern.Text, Escaped, &Missing), Error, Offset);
        break;
    }
    case TExchangePattern::pkHex:
        Matcher = TExchangeMatcher::Hex(SubstituteVars(Pattern.Text, Vars, &Missing), Error, Offset);
        break;
    }
    if (!Missing.isEmpty())
        Error = QStringLiteral("variable '%1' has no value yet").arg(Missing);
    // Success means Error stayed empty, so the caller must pass it in empty.
    return Error.isEmpty();
}
