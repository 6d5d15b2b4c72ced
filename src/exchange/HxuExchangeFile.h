#pragma once

#include "exchange/HxuChecksum.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <vector>

// An exchange file as read: the connection, variables, defaults, the steps and the answers. The
// texts keep their ${name} references; the runner fills them in when it sends or expects, since
// captures made along the way are variables too. The reader has checked that every reference
// names a variable that exists by then, and that every pattern and hex text is well formed.

using TExchangeVars = std::map<QString, QString>;

// A place in the file, 1-based.
struct TExchangePos
{
    int Line = 0;
    int Column = 0;
};

// Where a text value begins (after its opening quote). Exact: an offset into the text is a column
// offset too (one line, no escapes before it).
struct TExchangeTextPos
{
    TExchangePos Pos;
    bool Exact = false;
};

// What a send or an answer writes.
struct TExchangeSend
{
    enum TSource
    {
        ssText,
        ssHex,
        ssFile
    };
    TSource Source = ssText;
    // Text (caret escapes and ${name} allowed) or hex pairs with ${name}.
    QString Text;
    // A file's bytes, read when the file was read.
    QByteArray FileBytes;
    QString FileName;
    // Appended to text sends, before the checksum.
    QByteArray LineEnd;
    std::optional<TChecksumKind> Checksum;
    TExchangeTextPos TextPos;
};

// What an expectation or an answer waits for, before variables are filled in.
struct TExchangePattern
{
    enum TKind
    {
        pkText,
        pkRegex,
        pkHex
    };
    TKind Kind = pkText;
    QString Text;
    TExchangeTextPos TextPos;
};

struct TExchangeStep
{
    enum TAction
    {
        saSend,
        saExpect,
        saWait,
        saSet,
        saBreak,
        saFlow,
        saCheck,
        saRepeat
    };
    TAction Action = saSend;
    TExchangePos Pos;
    // The name given in the file, or empty.
    QString Name;
    bool ContinueOnFail = false;

    TExchangeSend Send;
    TExchangePattern Expect;
    int TimeoutMs = 0;
    bool Strict = false;
    // wait and break.
    int Ms = 0;
    std::optional<bool> Dtr, Rts;
    // "none", "rts-cts" or "xon-xoff".
    QString Flow;
    // check: Left Op Right, each side with ${name}.
    QString Left, Op, Right;
    TExchangePos CheckPos;
    int Count = 0;
    std::vector<TExchangeStep> Steps;

    // A one-line description ("send 'PING^M^J'", "expect regex '...'").
    QString Describe() const;
};

struct TExchangeAnswer
{
    TExchangePos Pos;
    QString Name;
    TExchangePattern When;
    TExchangeSend Send;
    // 0: every time.
    int Times = 0;
    int DelayMs = 0;
};

struct TExchangeFile
{
    QString Path;
    QString Name;
    // The connection as written (KIND:ADDRESS), empty when the file names none.
    QString Connect;
    TExchangePos ConnectPos;
    TExchangeVars Vars;
    int TimeoutMs = 1000;
    QByteArray LineEnd;
    std::vector<TExchangeStep> Steps;
    std::vector<TExchangeAnswer> Answers;
    // How long answers run after the steps; nothing: as long as the connection lasts.
    std::optional<int> ForMs;
};

struct TExchangeError
{
    QString File;
    TExchangePos Pos;
    QString Message;
    // "file:line:column: message", or "file: message" without a place.
    QString Text() const;
};

// The largest file a `file:` send reads.
inline constexpr qint64 ExchangeSendFileLimit = qint64(64) << 20;

// Reads the file at Path. Vars (from the command line) override the file's own variables.
// Returns false with Error filled when anything is wrong; nothing is half read.
bool ReadExchangeFile(const QString &Path, const TExchangeVars &Vars, TExchangeFile &File,
                      TExchangeError &Error);
// The same for the file's text; Path names it in messages and is the base of relative `file:`
// sends.
bool ReadExchangeText(const QByteArray &Text, const QString &Path, const TExchangeVars &Vars,
                      TExchangeFile &File, TExchangeError &Error);

// Fills in ${name} from Vars. Unknown names stay as written; Missing gets the first one.
QString SubstituteVars(const QString &Text, const TExchangeVars &Vars, QString *Missing = nullptr);
// The names Text refers to, with their offsets in Text.
std::vector<std::pair<QString, qsizetype>> VarReferences(const QString &Text);
