#pragma once

#include <QByteArray>
#include <QRegularExpression>
#include <QString>

#include <map>

struct TExchangeSend;
struct TExchangePattern;
using TExchangeVars = std::map<QString, QString>;

// What an expectation or an answer waits for in the received bytes: a text (the bytes it stands
// for), a regular expression, or hexadecimal bytes where "??" stands for any byte.
//
// Regular expressions see the received bytes as Latin-1 characters, one character a byte, and
// their pattern is turned into the same bytes a text send would be, so that a pattern and the
// data always agree on positions.
class TExchangeMatcher
{
public:
    enum TKind
    {
        mkText,
        mkRegex,
        mkHex
    };

    struct TMatch
    {
        qsizetype Begin = -1;
        qsizetype End = -1;
        // Named groups of a regular expression, as text.
        std::map<QString, QString> Captures;
        bool Found() const { return Begin >= 0; }
    };

    TExchangeMatcher() = default;
    static TExchangeMatcher Text(const QByteArray &Bytes);
    // Error is set (and the matcher unusable) when the pattern does not compile.
    static TExchangeMatcher Regex(const QString &Pattern, QString &Error, qsizetype &ErrorOffset);
    // Pairs of hex digits or "??", blanks between pairs allowed. ErrorOffset counts characters.
    static TExchangeMatcher Hex(const QString &Text, QString &Error, qsizetype &ErrorOffset);

    TKind Kind() const { return FKind; }
    // The form written in the file, for messages ("'+PONG'", "regex '...'", "hex 01 ?? 03").
    QString Describe() const;
    QStringList CaptureNames() const;
    // The bytes a text or hex pattern spans: a search in data that grew may resume this many
    // bytes minus one before the old end. 0 for a regular expression, which looks at all of it.
    qsizetype Span() const { return FKind == mkRegex ? 0 : FBytes.size(); }

    // The first match in Data at or after From.
    TMatch Find(const QByteArray &Data, qsizetype From = 0) const;

private:
    TKind FKind = mkText;
    QByteArray FBytes;
    // For hex: 1 where the byte must equal FBytes, 0 for "??".
    QByteArray FMask;
    QRegularExpression FRegex;
    QString FSource;
};

// Hexadecimal pairs with blanks between them allowed ("01 0A ff"); false with ErrorOffset (in
// characters) at the first faulty pair.
bool ReadHexBytes(const QString &Text, QByteArray &Bytes, QString &Error, qsizetype &ErrorOffset);

// Bytes for a one-line message: control characters as caret escapes (the log's text form), bytes
// from 0x7F up as \xNN, and at most Limit bytes of them.
QString ReadableBytes(const QByteArray &Bytes, qsizetype Limit = 200);

// The bytes a send writes with Vars filled in: caret escapes and the line end for text, then the
// checksum over all of it. Error names a variable without a value.
QByteArray ExchangeSendBytes(const TExchangeSend &Send, const TExchangeVars &Vars, QString &Error);
// The matcher of a pattern with Vars filled in; in a regular expression a value stands for itself.
bool ExchangeMatcherFor(const TExchangePattern &Pattern, const TExchangeVars &Vars, TExchangeMatcher &Matcher,
                        QString &Error);
