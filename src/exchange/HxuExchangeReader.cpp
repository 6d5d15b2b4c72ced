// The reader of exchange files: YAML through yaml-cpp, then every key, type, pattern, hex text,
// checksum name and variable reference checked, each fault reported at its line and column.
#include "exchange/HxuExchangeFile.h"
#include "exchange/HxuExchangeMatcher.h"

#include "support/HxuSendText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <yaml-cpp/yaml.h>

#include <set>

namespace {

// Thrown inside the reader only; ReadExchangeText turns it into a TExchangeError.
struct TReadFault
{
    TExchangePos Pos;
    QString Message;
};

// Recursion depth of nested `repeat:` steps.
constexpr int MaxRepeatDepth = 16;

// yaml-cpp counts lines and columns from 0, so both get 1 added; a node without a mark gets the
// default position, which has no line.
TExchangePos PosOf(const YAML::Node &Node)
{
    const YAML::Mark Mark = Node.Mark();
    // A null mark comes from a node yaml-cpp built without source text; returning the default
    // keeps Line at 0 so messages leave out the position.
    if (Mark.is_null())
        return {};
    return {Mark.line + 1, Mark.column + 1};
}

// Where a scalar's text begins. yaml-cpp tags quoted scalars "!"; their text starts after the quote.
// A quoted scalar may hold escapes, and a long one may be folded: then only its start is exact.
TExchangeTextPos TextPosOf(const YAML::Node &Node)
{
    // The position starts at the node itself; Exact is decided below only for scalars with a known
    // line.
    TExchangeTextPos TextPos;
    TextPos.Pos = PosOf(Node);
    if (!Node.IsScalar() || TextPos.Pos.Line == 0)
        return TextPos;
    const std::string &Raw = Node.Scalar();
    // yaml-cpp gives quoted scalars the tag "!", so that tag is how a quoted scalar is told apart
    // from a plain one here.
    const bool Quoted = Node.Tag() == "!";
    // Offsets into Text map to columns only if no newline was folded and no backslash escape
    // shortened the text. For example, quoted "AT\r" is three characters in the value but four in
    // the file, so its columns are not exact.
    TextPos.Exact = Raw.find('\n') == std::string::npos && !(Quoted && Raw.find('\\') != std::string::npos);
    // Skips the opening quote: for send: "ABC" with the quote at column 7, the text's first
    // character sits at column 8.
    if (Quoted)
        ++TextPos.Pos.Column;
    return TextPos;
}

// Turns an offset inside a scalar's text into a file position; when the text is not exact, the
// scalar's start is the best position known.
TExchangePos PosIn(const TExchangeTextPos &TextPos, qsizetype Offset)
{
    TExchangePos Pos = TextPos.Pos;
    // Example: text starting at column 8, offset 3 gives column 11; for an inexact text the column
    // stays at 8.
    if (TextPos.Exact)
        Pos.Column += int(Offset);
    return Pos;
}

// Never returns, so callers may end a function with Fail and need no return value after it;
// ReadExchangeText catches the throw.
[[noreturn]] void Fail(const YAML::Node &Node, const QString &Message)
{
    throw TReadFault{PosOf(Node), Message};
}

QString Str(const YAML::Node &Node)
{
    // Gives the scalar text of a node; callers check IsScalar first where the node may be a map or
    // list.
    return QString::fromStdString(Node.Scalar());
}

// Names what was found for error messages; a scalar is shown with its own text in quotes.
QString KindName(const YAML::Node &Node)
{
    switch (Node.Type()) {
    case YAML::NodeType::Map:
        return QStringLiteral("a map");
    case YAML::NodeType::Sequence:
        return QStringLiteral("a list");
    case YAML::NodeType::Null:
        return QStringLiteral("nothing");
    default:
        return QStringLiteral("'%1'").arg(Str(Node));
    }
}

QString Scalar(const YAML::Node &Node, const QString &Key)
{
    // A map, a list or an empty value is refused here, with its kind named in the message.
    if (!Node.IsScalar())
        Fail(Node, QStringLiteral("%1: expected a text, found %2").arg(Key, KindName(Node)));
    return Str(Node);
}

int Number(const YAML::Node &Node, const QString &Key, int Low, int High, const QString &Unit)
{
    bool Ok = false;
    // A node that is not a scalar leaves Ok false, so it fails below. toLongLong takes only whole
    // numbers: "1e3" and "2.5" fail, while " 500 " passes after the trim.
    const qlonglong Value = Node.IsScalar() ? Str(Node).trimmed().toLongLong(&Ok) : 0;
    // The range is tested on the 64-bit value before it is narrowed, so a huge number fails here
    // and never wraps in the int cast.
    if (!Ok || Value < Low || Value > High)
        Fail(Node, QStringLiteral("%1: expected a whole number of %2 from %3 to %4, found %5")
                       .arg(Key, Unit)
                       .arg(Low)
                       .arg(High)
                       .arg(KindName(Node)));
    return int(Value);
}

bool Boolean(const YAML::Node &Node, const QString &Key)
{
    // Only "true" or "false" in any letter case are accepted; "yes", "1" or an empty value fail.
    const QString Text = Node.IsScalar() ? Str(Node).trimmed().toLower() : QString();
    if (Text == QLatin1String("true"))
        return true;
    if (Text == QLatin1String("false"))
        return false;
    Fail(Node, QStringLiteral("%1: expected true or false, found %2").arg(Key, KindName(Node)));
}

// The keys of a map in order, each checked against Allowed and refused when given twice.
std::vector<std::pair<QString, YAML::Node>> Entries(const YAML::Node &Map, const QString &What,
                                                    const QStringList &Allowed)
{
    // Every map the reader takes goes through here, so unknown and repeated keys are refused the
    // same way everywhere.
    if (!Map.IsMap())
        Fail(Map, QStringLiteral("%1: expected a map of keys, found %2").arg(What, KindName(Map)));
    std::vector<std::pair<QString, YAML::Node>> Result;
    // Keys seen so far; insert reports false for a key given a second time.
    std::set<QString> Seen;
    for (const auto &Item : Map) {
        if (!Item.first.IsScalar())
            Fail(Item.first, QStringLiteral("%1: a key must be a plain name").arg(What));
        // Keys are compared as given, so "Name" is not the same key as "name".
        const QString Key = Str(Item.first);
        if (!Allowed.contains(Key))
            Fail(Item.first, QStringLiteral("unknown key '%1' in %2 (known: %3)")
                                 .arg(Key, What, Allowed.join(QStringLiteral(", "))));
        if (!Seen.insert(Key).second)
            Fail(Item.first, QStringLiteral("key '%1' is given twice in %2").arg(Key, What));
        // Entries keep file order, which later loops rely on when they report the first faulty
        // key.
        Result.emplace_back(Key, Item.second);
    }
    return Result;
}

QByteArray LineEndOf(const YAML::Node &Node)
{
    // The value is lowercased, so "CRLF" and "crlf" give the same result.
    const QString Text = Scalar(Node, QStringLiteral("line-end")).trimmed().toLower();
    if (Text == QLatin1String("none"))
        return QByteArray();
    if (Text == QLatin1String("cr"))
        return QByteArrayLiteral("\r");
    if (Text == QLatin1String("lf"))
        return QByteArrayLiteral("\n");
    if (Text == QLatin1String("crlf"))
        return QByteArrayLiteral("\r\n");
    Fail(Node, QStringLiteral("line-end: expected none, cr, lf or crlf, found %1").arg(KindName(Node)));
}

// Every key the top level of a file may hold; Entries refuses any other.
const QStringList TopKeys = {QStringLiteral("name"),    QStringLiteral("connect"),  QStringLiteral("vars"),
                             QStringLiteral("timeout"), QStringLiteral("line-end"), QStringLiteral("on-fail"),
                             QStringLiteral("steps"),   QStringLiteral("answers"),  QStringLiteral("for")};
// The index of an action in this list is cast to TExchangeStep::TAction in ReadStep, so the order
// here must stay the order of that enum.
const QStringList StepActions = {QStringLiteral("send"),  QStringLiteral("expect"), QStringLiteral("wait"),
                                 QStringLiteral("set"),   QStringLiteral("break"),  QStringLiteral("flow"),
                                 QStringLiteral("check"), QStringLiteral("repeat")};
// Modifiers change how an action runs; ReadStep decides which of them may go with which action.
const QStringList StepModifiers = {QStringLiteral("name"),     QStringLiteral("on-fail"),
                                   QStringLiteral("timeout"),  QStringLiteral("strict"),
                                   QStringLiteral("checksum"), QStringLiteral("line-end"),
                                   QStringLiteral("steps")};
const QStringList AnswerKeys = {
    QStringLiteral("name"),     QStringLiteral("when"),  QStringLiteral("send"), QStringLiteral("checksum"),
    QStringLiteral("line-end"), QStringLiteral("times"), QStringLiteral("delay")};
// ReadCheck tries these operators in this order and takes the first one found with blanks on both
// sides.
const QStringList CheckOps = {QStringLiteral("=="), QStringLiteral("!="), QStringLiteral("<="),
                              QStringLiteral(">="), QStringLiteral("<"),  QStringLiteral(">")};

bool ContinueOf(const YAML::Node &Node)
{
    // Unlike line-end, this value is not lowercased, so only "stop" and "continue" in lower case
    // are accepted.
    const QString Text = Scalar(Node, QStringLiteral("on-fail")).trimmed();
    if (Text == QLatin1String("stop"))
        return false;
    if (Text == QLatin1String("continue"))
        return true;
    Fail(Node, QStringLiteral("on-fail: expected stop or continue, found %1").arg(KindName(Node)));
}

bool IsVarName(const QString &Name)
{
    // A name starts with a letter or _ and may go on with letters, digits, _ and -: "baud-rate"
    // passes, "9600" and "a.b" fail.
    static const QRegularExpression Pattern(QStringLiteral("^[A-Za-z_][A-Za-z0-9_-]*$"));
    return Pattern.match(Name).hasMatch();
}

// Steps and answers as read, with the nodes that hold their texts for the second pass.
class TReader
{
public:
    // The variables given on the command line are kept apart and copied over the file's own vars:
    // once the file has been read.
    TReader(const QString &Path, const TExchangeVars &CommandVars) : FPath(Path), FCommandVars(CommandVars) {}
    void Read(const YAML::Node &Root, TExchangeFile &File);

private:
    void ReadSteps(const YAML::Node &List, std::vector<TExchangeStep> &Steps, int Depth);
    TExchangeStep ReadStep(const YAML::Node &Node, int Depth);
    void ReadSend(const YAML::Node &Node, TExchangeSend &Send);
    TExchangePattern ReadPattern(const YAML::Node &Node, const QString &Key);
    TExchangeAnswer ReadAnswer(const YAML::Node &Node);
    void ReadCheck(const YAML::Node &Node, TExchangeStep &Step);

    void CollectCaptures(const std::vector<TExchangeStep> &Steps);
    void CheckText(const TExchangeTextPos &TextPos, const QString &Text, const std::set<QString> &Known);
    void CheckPattern(const TExchangePattern &Pattern, const std::set<QString> &Known);
    void CheckSend(const TExchangeSend &Send, const std::set<QString> &Known);
    void CheckSteps(const std::vector<TExchangeStep> &Steps);

    // Path of the exchange file; a file send reads its file relative to this file's directory.
    QString FPath;
    TExchangeVars FCommandVars;
    // The file being filled, set at the start of Read; ReadStep and ReadAnswer take its defaults
    // from it.
    TExchangeFile *FFile = nullptr;
    // The default of on-fail from the top level, given to each step that does not set its own.
    bool FDefaultContinue = false;
    // Every name a reference may use: the vars (file and command line) plus every named group of
    // an expect regex, anywhere in the steps.
    std::set<QString> FKnown;
};

void TReader::Read(const YAML::Node &Root, TExchangeFile &File)
{
    if (!Root.IsDefined() || Root.IsNull())
        throw TReadFault{{1, 1}, QStringLiteral("the file is empty: it needs steps: or answers:")};
    FFile = &File;
    // The top level must be a map; Entries refuses unknown or repeated keys before anything is
    // read.
    const auto Top = Entries(Root, QStringLiteral("the file"), TopKeys);
    // Defaults first, so that steps written before them still get them.
    for (const auto &[Key, Value] : Top) {
        if (Key == QLatin1String("name")) {
            File.Name = Scalar(Value, Key);
        } else if (Key == QLatin1String("connect")) {
            File.Connect = Scalar(Value, Key).trimmed();
            File.ConnectPos = PosOf(Value);
        } else if (Key == QLatin1String("vars")) {
            // "vars:" with nothing after it is allowed and adds no variable.
            if (Value.IsNull())
                continue;
            if (!Value.IsMap())
                Fail(Value, QStringLiteral("vars: expected a map of names and values, found %1")
                                .arg(KindName(Value)));
            for (const auto &Item : Value) {
                // A key that is not a scalar gets an empty name, which IsVarName refuses, so it is
                // reported as no variable name.
                const QString Name = Item.first.IsScalar() ? Str(Item.first) : QString();
                if (!IsVarName(Name))
                    Fail(Item.first,
                         QStringLiteral("vars: '%1' is no variable name (letters, digits, _ and -)")
                             .arg(Name));
                // The reader checks this itself, so a name given twice is reported as such and not
                // silently replaced.
                if (File.Vars.count(Name))
                    Fail(Item.first, QStringLiteral("vars: '%1' is given twice").arg(Name));
                File.Vars[Name] = Scalar(Item.second, QStringLiteral("vars: ") + Name);
            }
        } else if (Key == QLatin1String("timeout")) {
            File.TimeoutMs = Number(Value, Key, 0, 86400000, QStringLiteral("milliseconds"));
        } else if (Key == QLatin1String("line-end")) {
            File.LineEnd = LineEndOf(Value);
        } else if (Key == QLatin1String("on-fail")) {
            FDefaultContinue = ContinueOf(Value);
        } else if (Key == QLatin1String("for")) {
            File.ForMs = Number(Value, Key, 0, 2000000000, QStringLiteral("milliseconds"));
        }
    }
    // Command-line values are written after the file's vars, so --var wins over a value given in
    // vars:.
    for (const auto &[Name, Value] : FCommandVars)
        File.Vars[Name] = Value;
    // Steps and answers are read only after every default has been taken, whatever their place in
    // the file.
    bool HaveWork = false;
    for (const auto &[Key, Value] : Top) {
        if (Key == QLatin1String("steps")) {
            ReadSteps(Value, File.Steps, 0);
            HaveWork = true;
        } else if (Key == QLatin1String("answers")) {
            // Each item is read by ReadAnswer, which takes the file's line end as its default.
            if (!Value.IsSequence())
                Fail(Value,
                     QStringLiteral("answers: expected a list of answers, found %1").arg(KindName(Value)));
            for (const YAML::Node &Item : Value)
                File.Answers.push_back(ReadAnswer(Item));
            HaveWork = true;
        }
    }
    // A file with only settings has nothing to run, so at least one of steps: or answers: is
    // needed.
    if (!HaveWork)
        throw TReadFault{PosOf(Root), QStringLiteral("the file has neither steps: nor answers:")};

    // Variable references are checked only after all steps are read, so a capture may be used
    // before the expect that defines it.
    for (const auto &[Name, Value] : File.Vars)
        FKnown.insert(Name);
    CollectCaptures(File.Steps);
    CheckSteps(File.Steps);
    // Each answer gets its own copy of the known names, so an answer's captures reach only its own
    // send and no other answer.
    for (const TExchangeAnswer &Answer : File.Answers) {
        std::set<QString> Known = FKnown;
        // The when pattern is checked against FKnown and not Known, since its own groups have no
        // value while it is being matched.
        CheckPattern(Answer.When, FKnown);
        if (Answer.When.Kind == TExchangePattern::pkRegex) {
            QString Error;
            qsizetype Offset = 0;
            // A pattern that does not compile has already been reported by CheckPattern above, so
            // Error is not looked at again here.
            const TExchangeMatcher Matcher = TExchangeMatcher::Regex(Answer.When.Text, Error, Offset);
            for (const QString &Name : Matcher.CaptureNames())
                Known.insert(Name);
            // Such an answer would fire on every read, however little came.
            if (Error.isEmpty() && Matcher.Find(QByteArray()).Found())
                throw TReadFault{Answer.When.TextPos.Pos,
                                 QStringLiteral("when: the pattern also matches no bytes at all")};
        }
        // The send may use the named groups of this answer's when pattern as well as every known
        // variable.
        CheckSend(Answer.Send, Known);
    }
}

// Depth is 0 for the top-level steps and grows by one inside each repeat.
void TReader::ReadSteps(const YAML::Node &List, std::vector<TExchangeStep> &Steps, int Depth)
{
    if (!List.IsSequence())
        Fail(List, QStringLiteral("steps: expected a list of steps, found %1").arg(KindName(List)));
    // Depth 16 is still allowed; the seventeenth nested repeat fails, which also bounds the
    // recursion of the reader.
    if (Depth > MaxRepeatDepth)
        Fail(List, QStringLiteral("steps: repeat is nested more than %1 deep").arg(MaxRepeatDepth));
    for (const YAML::Node &Item : List)
        Steps.push_back(ReadStep(Item, Depth));
}

TExchangeStep TReader::ReadStep(const YAML::Node &Node, int Depth)
{
    // Each step starts with the file's defaults, and the modifiers read below replace them.
    TExchangeStep Step;
    Step.Pos = PosOf(Node);
    Step.TimeoutMs = FFile->TimeoutMs;
    Step.ContinueOnFail = FDefaultContinue;
    Step.Send.LineEnd = FFile->LineEnd;
    // A step may hold one action and any modifiers; a key outside both lists is refused here.
    const auto Items = Entries(Node, QStringLiteral("a step"), StepActions + StepModifiers);
    QString Action;
    YAML::Node ActionNode;
    for (const auto &[Key, Value] : Items) {
        if (!StepActions.contains(Key))
            continue;
        // A second action key is reported at its own node, naming both actions.
        if (!Action.isEmpty())
            Fail(Value, QStringLiteral("a step does one thing: it has both %1 and %2").arg(Action, Key));
        Action = Key;
        ActionNode = Value;
    }
    if (Action.isEmpty())
        Fail(Node, QStringLiteral("a step needs one of %1").arg(StepActions.join(QStringLiteral(", "))));
    // The cast relies on StepActions having the order of TAction.
    Step.Action = TExchangeStep::TAction(StepActions.indexOf(Action));

    // Which modifiers go with which action.
    const auto Allowed = [&](const QString &Key) {
        // name and on-fail go with every action; each other modifier goes with a single action.
        if (Key == QLatin1String("name") || Key == QLatin1String("on-fail"))
            return true;
        if (Key == QLatin1String("timeout") || Key == QLatin1String("strict"))
            return Step.Action == TExchangeStep::saExpect;
        if (Key == QLatin1String("checksum") || Key == QLatin1String("line-end"))
            return Step.Action == TExchangeStep::saSend;
        if (Key == QLatin1String("steps"))
            return Step.Action == TExchangeStep::saRepeat;
        return true;
    };
    // Modifiers are read after the action is known, so Allowed can refuse, say, timeout on a send.
    for (const auto &[Key, Value] : Items) {
        if (StepActions.contains(Key))
            continue;
        if (!Allowed(Key))
            Fail(Value, QStringLiteral("%1 does not go with %2").arg(Key, Action));
        if (Key == QLatin1String("name"))
            Step.Name = Scalar(Value, Key);
        else if (Key == QLatin1String("on-fail"))
            Step.ContinueOnFail = ContinueOf(Value);
        else if (Key == QLatin1String("timeout"))
            Step.TimeoutMs = Number(Value, Key, 0, 86400000, QStringLiteral("milliseconds"));
        else if (Key == QLatin1String("strict"))
            Step.Strict = Boolean(Value, Key);
        else if (Key == QLatin1String("line-end"))
            Step.Send.LineEnd = LineEndOf(Value);
        else if (Key == QLatin1String("checksum")) {
            const QString Name = Scalar(Value, Key).trimmed();
            // ChecksumFromName gives a value that tests false for an unknown name; the message
            // then lists every known name.
            Step.Send.Checksum = ChecksumFromName(Name);
            if (!Step.Send.Checksum)
                Fail(Value, QStringLiteral("checksum: unknown name '%1' (known: %2)")
                                .arg(Name, ChecksumNames().join(QStringLiteral(", "))));
        }
    }

    switch (Step.Action) {
    case TExchangeStep::saSend:
        ReadSend(ActionNode, Step.Send);
        break;
    case TExchangeStep::saExpect:
        Step.Expect = ReadPattern(ActionNode, Action);
        break;
    case TExchangeStep::saWait:
        // wait takes 0 to 86400000 milliseconds; 0 is allowed.
        Step.Ms = Number(ActionNode, Action, 0, 86400000, QStringLiteral("milliseconds"));
        break;
    case TExchangeStep::saBreak:
        // break needs at least 1 millisecond, at most 60000.
        Step.Ms = Number(ActionNode, Action, 1, 60000, QStringLiteral("milliseconds"));
        break;
    case TExchangeStep::saSet:
        // Only dtr and rts are accepted; each may be given once, in any order.
        for (const auto &[Key, Value] :
             Entries(ActionNode, QStringLiteral("set"), {QStringLiteral("dtr"), QStringLiteral("rts")})) {
            if (Key == QLatin1String("dtr"))
                Step.Dtr = Boolean(Value, QStringLiteral("set: dtr"));
            else
                Step.Rts = Boolean(Value, QStringLiteral("set: rts"));
        }
        // A set with an empty map names no line at all, so it is refused.
        if (!Step.Dtr && !Step.Rts)
            Fail(ActionNode, QStringLiteral("set: name dtr or rts"));
        break;
    case TExchangeStep::saFlow: {
        // The step's own names, and the short and slashed forms a connect address takes.
        const QString Flow = Scalar(ActionNode, Action).trimmed().toLower();
        // Each of the three accepted forms is stored as one name: "rts", "rts/cts" and "RTS-CTS"
        // all become "rts-cts".
        if (Flow == QLatin1String("none"))
            Step.Flow = Flow;
        else if (Flow == QLatin1String("rts-cts") || Flow == QLatin1String("rts/cts") ||
                 Flow == QLatin1String("rts"))
            Step.Flow = QStringLiteral("rts-cts");
        else if (Flow == QLatin1String("xon-xoff") || Flow == QLatin1String("xon/xoff") ||
                 Flow == QLatin1String("xon"))
            Step.Flow = QStringLiteral("xon-xoff");
        else
            Fail(ActionNode, QStringLiteral("flow: expected none, rts-cts or xon-xoff, found %1")
                                 .arg(KindName(ActionNode)));
        break;
    }
    case TExchangeStep::saCheck:
        ReadCheck(ActionNode, Step);
        break;
    case TExchangeStep::saRepeat: {
        // The count may be 0, and the nested steps are still read and checked.
        Step.Count = Number(ActionNode, Action, 0, 100000000, QStringLiteral("times"));
        // steps: was already allowed only with repeat by the modifier check, so it is fetched here
        // from the step's own keys.
        const auto Nested = std::find_if(Items.begin(), Items.end(), [](const auto &Item) {
            return Item.first == QLatin1String("steps");
        });
        if (Nested == Items.end())
            Fail(Node, QStringLiteral("repeat needs steps: with the steps to repeat"));
        // Nested steps are read with the same file defaults and one level deeper.
        ReadSteps(Nested->second, Step.Steps, Depth + 1);
        break;
    }
    }
    return Step;
}

void TReader::ReadSend(const YAML::Node &Node, TExchangeSend &Send)
{
    // A plain scalar is a text send; a map must name text, hex or file.
    Send.TextPos = TextPosOf(Node);
    if (Node.IsScalar()) {
        Send.Source = TExchangeSend::ssText;
        Send.Text = Str(Node);
        return;
    }
    const auto Items = Entries(Node, QStringLiteral("send"),
                               {QStringLiteral("text"), QStringLiteral("hex"), QStringLiteral("file")});
    // An empty map or one with two of the keys is refused; exactly one is needed.
    if (Items.size() != 1)
        Fail(Node, QStringLiteral("send: give one of text, hex or file"));
    const auto &[Key, Value] = Items.front();
    // The position moves to the inner value, so faults in it point at that text and not at the
    // map.
    Send.TextPos = TextPosOf(Value);
    Send.Text = Scalar(Value, QStringLiteral("send: ") + Key);
    if (Key == QLatin1String("text")) {
        Send.Source = TExchangeSend::ssText;
    } else if (Key == QLatin1String("hex")) {
        Send.Source = TExchangeSend::ssHex;
        // Hex bytes are sent as written, so the file's or step's line end is dropped.
        Send.LineEnd.clear();
    } else {
        // A plain read of a regular file, relative to the exchange file. Nothing here runs or
        // writes anything; a FIFO or a device is refused because a read of it need not end.
        Send.Source = TExchangeSend::ssFile;
        Send.LineEnd.clear();
        Send.FileName = Send.Text;
        // With no path (text read from memory) the file name is taken relative to the current
        // directory.
        const QString Base = FPath.isEmpty() ? QDir::currentPath() : QFileInfo(FPath).absolutePath();
        const QString Full = QDir(Base).absoluteFilePath(Send.Text);
        const QFileInfo Info(Full);
        if (!Info.exists())
            Fail(Value, QStringLiteral("send: file '%1' does not exist").arg(Full));
        // isFile is false for a directory, a FIFO or a device, so these fail here before any open.
        if (!Info.isFile())
            Fail(Value, QStringLiteral("send: '%1' is not a regular file").arg(Full));
        // The size is tested first from the directory entry, so an oversized file is refused
        // without reading it.
        if (Info.size() > ExchangeSendFileLimit)
            Fail(Value, QStringLiteral("send: file '%1' is larger than %2 MB")
                            .arg(Full)
                            .arg(ExchangeSendFileLimit >> 20));
        QFile In(Full);
        if (!In.open(QIODevice::ReadOnly))
            Fail(Value, QStringLiteral("send: cannot read '%1': %2").arg(Full, In.errorString()));
        // Reading one byte past the limit shows whether the file grew after the size test;
        // ExchangeSendFileLimit >> 20 gives the limit in MB for the message.
        Send.FileBytes = In.read(ExchangeSendFileLimit + 1);
        if (Send.FileBytes.size() > ExchangeSendFileLimit)
            Fail(Value, QStringLiteral("send: file '%1' is larger than %2 MB")
                            .arg(Full)
                            .arg(ExchangeSendFileLimit >> 20));
    }
}

TExchangePattern TReader::ReadPattern(const YAML::Node &Node, const QString &Key)
{
    TExchangePattern Pattern;
    // A scalar keeps the node's own position; a map's position is replaced by its inner value's
    // below.
    Pattern.TextPos = TextPosOf(Node);
    if (Node.IsScalar()) {
        Pattern.Kind = TExchangePattern::pkText;
        Pattern.Text = Str(Node);
        return Pattern;
    }
    const auto Items =
        Entries(Node, Key, {QStringLiteral("text"), QStringLiteral("regex"), QStringLiteral("hex")});
    // Exactly one of text, regex or hex must be given.
    if (Items.size() != 1)
        Fail(Node, QStringLiteral("%1: give one of text, regex or hex").arg(Key));
    const auto &[Kind, Value] = Items.front();
    // The key in messages reads, for example, "expect: regex".
    Pattern.Text = Scalar(Value, Key + QStringLiteral(": ") + Kind);
    Pattern.TextPos = TextPosOf(Value);
    // Entries allowed only three keys, so any key that is neither text nor regex is hex.
    Pattern.Kind = Kind == QLatin1String("text")    ? TExchangePattern::pkText
                   : Kind == QLatin1String("regex") ? TExchangePattern::pkRegex
                                                    : TExchangePattern::pkHex;
    return Pattern;
}

TExchangeAnswer TReader::ReadAnswer(const YAML::Node &Node)
{
    TExchangeAnswer Answer;
    Answer.Pos = PosOf(Node);
    // The answer's send starts with the file's line end; a line-end key replaces it in the first
    // loop.
    Answer.Send.LineEnd = FFile->LineEnd;
    const auto Items = Entries(Node, QStringLiteral("an answer"), AnswerKeys);
    bool HaveWhen = false, HaveSend = false;
    // The first loop reads everything but send, so line-end and checksum are known whatever their
    // order in the map.
    for (const auto &[Key, Value] : Items) {
        if (Key == QLatin1String("name")) {
            Answer.Name = Scalar(Value, Key);
        } else if (Key == QLatin1String("when")) {
            Answer.When = ReadPattern(Value, Key);
            HaveWhen = true;
        } else if (Key == QLatin1String("times")) {
            Answer.Times = Number(Value, Key, 1, 2000000000, QStringLiteral("times"));
        } else if (Key == QLatin1String("delay")) {
            Answer.DelayMs = Number(Value, Key, 0, 86400000, QStringLiteral("milliseconds"));
        } else if (Key == QLatin1String("line-end")) {
            Answer.Send.LineEnd = LineEndOf(Value);
        } else if (Key == QLatin1String("checksum")) {
            const QString Name = Scalar(Value, Key).trimmed();
            Answer.Send.Checksum = ChecksumFromName(Name);
            if (!Answer.Send.Checksum)
                Fail(Value, QStringLiteral("checksum: unknown name '%1' (known: %2)")
                                .arg(Name, ChecksumNames().join(QStringLiteral(", "))));
        }
    }
    // The send last: its line end may be given after it.
    for (const auto &[Key, Value] : Items) {
        if (Key == QLatin1String("send")) {
            // ReadSend leaves the line end of a text send as it is and clears it for hex and file;
            // the saved value is put back for text.
            const QByteArray LineEnd = Answer.Send.LineEnd;
            ReadSend(Value, Answer.Send);
            if (Answer.Send.Source != TExchangeSend::ssText)
                Answer.Send.LineEnd.clear();
            else
                Answer.Send.LineEnd = LineEnd;
            HaveSend = true;
        }
    }
    // Both keys are needed; times and delay keep their defaults when absent.
    if (!HaveWhen || !HaveSend)
        Fail(Node, QStringLiteral("an answer needs when: and send:"));
    return Answer;
}

void TReader::ReadCheck(const YAML::Node &Node, TExchangeStep &Step)
{
    // The position of the whole check text; offsets inside it are not tracked.
    Step.CheckPos = PosOf(Node);
    const QString Text = Scalar(Node, QStringLiteral("check"));
    // The operator is found before variables are filled in, so a value never changes the check.
    for (const QString &Op : CheckOps) {
        // The blanks are part of the search, so "a<b" has no operator and fails, while in "a < b"
        // the " < " is found.
        const qsizetype At = Text.indexOf(QLatin1Char(' ') + Op + QLatin1Char(' '));
        if (At < 0)
            continue;
        // Example "count >= 3": " >= " is found at 5, Left is "count", and Right starts at 5 + 2 +
        // 2 = 9, giving "3".
        Step.Left = Text.left(At).trimmed();
        Step.Op = Op;
        Step.Right = Text.mid(At + Op.size() + 2).trimmed();
        return;
    }
    Fail(Node, QStringLiteral("check: expected 'LEFT OP RIGHT' with OP one of %1, with blanks around it")
                   .arg(CheckOps.join(QStringLiteral(" "))));
}

void TReader::CollectCaptures(const std::vector<TExchangeStep> &Steps)
{
    for (const TExchangeStep &Step : Steps) {
        // A regex that does not compile gives no names here; CheckPattern reports its error later.
        if (Step.Action == TExchangeStep::saExpect && Step.Expect.Kind == TExchangePattern::pkRegex) {
            QString Error;
            qsizetype Offset = 0;
            for (const QString &Name :
                 TExchangeMatcher::Regex(Step.Expect.Text, Error, Offset).CaptureNames())
                FKnown.insert(Name);
        }
        // Steps of any action may hold nested steps; only a repeat has any, so for other steps the
        // call does nothing.
        CollectCaptures(Step.Steps);
    }
}

void TReader::CheckText(const TExchangeTextPos &TextPos, const QString &Text, const std::set<QString> &Known)
{
    // Each reference comes with its offset in Text, which PosIn turns into a column when the text
    // is exact.
    for (const auto &[Name, Offset] : VarReferences(Text)) {
        if (!Known.count(Name))
            throw TReadFault{
                PosIn(TextPos, Offset),
                QStringLiteral("missing variable '%1': not in vars:, --var or a capture").arg(Name)};
    }
}

// A value as the check sees it: the variables known when the file is read, a stand-in for captures.
TExchangeVars LoadTimeValues(const std::set<QString> &Known, const TExchangeVars &Vars,
                             const QString &StandIn)
{
    // Only known names get a value, so the filled text is built from the same names CheckText has
    // already passed.
    TExchangeVars Values;
    for (const QString &Name : Known) {
        const auto Found = Vars.find(Name);
        // A name with no value when the file is read, such as a capture, gets the given filler so
        // the filled text can still be parsed.
        Values[Name] = Found != Vars.end() ? Found->second : StandIn;
    }
    return Values;
}

void TReader::CheckPattern(const TExchangePattern &Pattern, const std::set<QString> &Known)
{
    // Named Node, but it is the text position of the pattern.
    const TExchangeTextPos &Node = Pattern.TextPos;
    CheckText(Node, Pattern.Text, Known);
    QString Error;
    qsizetype Offset = 0;
    if (Pattern.Kind == TExchangePattern::pkRegex) {
        // Captures get "x", which is a valid regex character wherever a value may appear.
        TExchangeVars Values = LoadTimeValues(Known, FFile->Vars, QStringLiteral("x"));
        // Values are escaped, so a value like "1.5" matches only itself and cannot break the
        // regex.
        for (auto &[Name, Value] : Values)
            Value = QRegularExpression::escape(Value);
        const QString Filled = SubstituteVars(Pattern.Text, Values);
        // Only the error is kept; the compiled matcher is built again for each run.
        TExchangeMatcher::Regex(Filled, Error, Offset);
        // When substitution changed the text, an offset into it no longer fits the file, so only
        // the pattern's start is given.
        if (!Error.isEmpty())
            throw TReadFault{Filled == Pattern.Text ? PosIn(Node, Offset) : Node.Pos, Error};
    } else if (Pattern.Kind == TExchangePattern::pkHex) {
        // Captures get "00", one whole byte, so a reference between hex pairs keeps the pairs
        // intact.
        const QString Filled =
            SubstituteVars(Pattern.Text, LoadTimeValues(Known, FFile->Vars, QStringLiteral("00")));
        const TExchangeMatcher Matcher = TExchangeMatcher::Hex(Filled, Error, Offset);
        if (!Error.isEmpty())
            throw TReadFault{Filled == Pattern.Text ? PosIn(Node, Offset) : Node.Pos, Error};
        // A hex pattern that matches empty data spans no bytes, for example an empty hex text, so
        // it is refused.
        if (Matcher.Find(QByteArray()).Found())
            throw TReadFault{Node.Pos, QStringLiteral("hex: no bytes to wait for")};
    } else if (Pattern.Text.isEmpty()) {
        // An empty text would match at once on any data, so it is refused.
        throw TReadFault{Node.Pos, QStringLiteral("expected text is empty")};
    }
}

void TReader::CheckSend(const TExchangeSend &Send, const std::set<QString> &Known)
{
    const TExchangeTextPos &Node = Send.TextPos;
    // A file send holds bytes already read, with no references to check.
    if (Send.Source == TExchangeSend::ssFile)
        return;
    // A text send only needs its references known; its caret escapes are not checked here.
    CheckText(Node, Send.Text, Known);
    if (Send.Source == TExchangeSend::ssHex) {
        const QString Filled =
            SubstituteVars(Send.Text, LoadTimeValues(Known, FFile->Vars, QStringLiteral("00")));
        QByteArray Bytes;
        QString Error;
        qsizetype Offset = 0;
        // The hex text is parsed with "00" for captures only to find a faulty pair; the bytes are
        // not kept.
        if (!ReadHexBytes(Filled, Bytes, Error, Offset))
            throw TReadFault{Filled == Send.Text ? PosIn(Node, Offset) : Node.Pos, Error};
    }
}

void TReader::CheckSteps(const std::vector<TExchangeStep> &Steps)
{
    for (const TExchangeStep &Step : Steps) {
        switch (Step.Action) {
        case TExchangeStep::saSend:
            CheckSend(Step.Send, FKnown);
            break;
        case TExchangeStep::saExpect:
            CheckPattern(Step.Expect, FKnown);
            break;
        case TExchangeStep::saCheck:
            // Left and Right are joined with a blank and checked together; the position is marked
            // not exact since offsets in the joined text don't match the file.
            CheckText({Step.CheckPos, false}, Step.Left + QLatin1Char(' ') + Step.Right, FKnown);
            break;
        case TExchangeStep::saRepeat:
            // Nested steps are checked against the same known names as the top level.
            CheckSteps(Step.Steps);
            break;
        default:
            break;
        }
    }
}

} // namespace

QString TExchangeError::Text() const
{
    // With a line: "file:line:column: message"; without one: "file: message".
    if (Pos.Line > 0)
        return QStringLiteral("%1:%2:%3: %4").arg(File).arg(Pos.Line).arg(Pos.Column).arg(Message);
    return QStringLiteral("%1: %2").arg(File, Message);
}

bool ReadExchangeText(const QByteArray &Text, const QString &Path, const TExchangeVars &Vars,
                      TExchangeFile &File, TExchangeError &Error)
{
    // File and Error are reset first, so no state from an earlier read remains.
    File = TExchangeFile();
    File.Path = Path;
    Error = TExchangeError();
    Error.File = Path;
    // Command-line names are tested before the YAML is parsed, so a bad --var fails even for a
    // file that is not valid YAML.
    for (const auto &[Name, Value] : Vars) {
        Q_UNUSED(Value);
        if (!IsVarName(Name)) {
            Error.Message =
                QStringLiteral("--var: '%1' is no variable name (letters, digits, _ and -)").arg(Name);
            return false;
        }
    }
    try {
        // YAML::Load throws a YAML::Exception on text that is not valid YAML; it is caught below.
        const YAML::Node Root = YAML::Load(Text.toStdString());
        TReader Reader(Path, Vars);
        Reader.Read(Root, File);
        return true;
    } catch (const TReadFault &Fault) {
        Error.Pos = Fault.Pos;
        Error.Message = Fault.Message;
    } catch (const YAML::Exception &Fault) {
        // yaml-cpp marks count from 0, as in PosOf; a null mark leaves the error without a
        // position.
        if (!Fault.mark.is_null())
            Error.Pos = {Fault.mark.line + 1, Fault.mark.column + 1};
        Error.Message = QStringLiteral("not a valid YAML file: %1").arg(QString::fromStdString(Fault.msg));
    }
    // On any failure File is reset, so a caller never sees a half-read file.
    File = TExchangeFile();
    return false;
}

bool ReadExchangeFile(const QString &Path, const TExchangeVars &Vars, TExchangeFile &File,
                      TExchangeError &Error)
{
    Error = TExchangeError();
    Error.File = Path;
    // Existence is tested first, so a missing file and an unreadable one get different messages.
    const QFileInfo Info(Path);
    if (!Info.exists()) {
        Error.Message = QStringLiteral("file not found");
        return false;
    }
    QFile In(Path);
    // A directory or device is refused before it is read.
    if (!Info.isFile() || !In.open(QIODevice::ReadOnly)) {
        Error.Message = Info.isFile() ? QStringLiteral("cannot read: %1").arg(In.errorString())
                                      : QStringLiteral("not a regular file");
        return false;
    }
    // An exchange file is a page of text; a larger one is surely something else.
    const QByteArray Text = In.read(qint64(16) << 20);
    // At most 16 << 20 bytes (16 MiB) are read; the read text, with Path for messages and relative
    // file sends, goes to ReadExchangeText.
    return ReadExchangeText(Text, Path, Vars, File, Error);
}
