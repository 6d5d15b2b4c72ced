/*
 * Parses, describes and applies the fault-injection rules. ParseBridgeRule reads one
 * DIR:KIND=VALUE, decoding byte strings with DecodeRuleBytes. TBridgeRules keeps one direction's
 * rules, each with its own generator seeded at Add, and Apply runs them in order over a block,
 * collecting a message per change. Delay rules do nothing in Apply; DelayMs offers their sum.
 */
#include "bridge/HxuBridgeRules.h"

namespace {

// Quotes bytes for the log: a quote or backslash is escaped, printable ASCII is kept, and any
// other byte becomes \xHH, so a CR gives \x0d.
QString Quoted(const QByteArray &Bytes)
{
    QString Text = QStringLiteral("\"");
    for (const char C : Bytes) {
        const uchar B = uchar(C);
        if (B == '"' || B == '\\')
            Text += QLatin1String("\\") + QLatin1Char(C);
        else if (B >= 32 && B < 127)
            Text += QLatin1Char(C);
        else
            Text += QStringLiteral("\\x%1").arg(B, 2, 16, QLatin1Char('0'));
    }
    return Text + QLatin1Char('"');
}

// Splits "FROM/TO" at the first slash that is not escaped.
bool SplitPair(const QString &Value, QByteArray &First, QByteArray &Second)
{
    for (qsizetype Index = 0; Index < Value.size(); ++Index) {
        // A backslash skips the next character, so an escaped slash does not split; for example,
        // 'a\/b/c' decodes to 'a/b' and 'c'. Text with no unescaped slash is rejected.
        if (Value[Index] == QLatin1Char('\\')) {
            ++Index;
            continue;
        }
        if (Value[Index] == QLatin1Char('/'))
            return DecodeRuleBytes(Value.left(Index), First) && DecodeRuleBytes(Value.mid(Index + 1), Second);
    }
    return false;
}

} // namespace

bool DecodeRuleBytes(const QString &Text, QByteArray &Bytes)
{
    Bytes.clear();
    // Decoding runs on the UTF-8 bytes, so a non-ASCII character in a rule becomes its multi-byte
    // encoding.
    const QByteArray Raw = Text.toUtf8();
    for (qsizetype Index = 0; Index < Raw.size(); ++Index) {
        const char C = Raw[Index];
        if (C != '\\') {
            Bytes.append(C);
            continue;
        }
        if (++Index >= Raw.size())
            return false;
        switch (Raw[Index]) {
        case 'r':
            Bytes.append('\r');
            break;
        case 'n':
            Bytes.append('\n');
            break;
        case 't':
            Bytes.append('\t');
            break;
        case '0':
            Bytes.append('\0');
            break;
        case '\\':
        case '/':
            Bytes.append(Raw[Index]);
            break;
        case 'x': {
            // Exactly two hex digits are required: a '\x4' at the end fails, while '\x41' gives
            // 'A' and moves past both digits.
            const QByteArray Digits = Raw.mid(Index + 1, 2);
            bool Ok = false;
            const int Value = Digits.toInt(&Ok, 16);
            if (!Ok || Digits.size() != 2)
                return false;
            Bytes.append(char(Value));
            Index += 2;
            break;
        }
        default:
            return false;
        }
    }
    return true;
}

QString TBridgeRule::Text() const
{
    switch (Kind) {
    case rkDelay:
        return QStringLiteral("delay %1 ms").arg(DelayMs);
    case rkDrop:
        return QStringLiteral("drop p=%1 seed %2").arg(Probability).arg(Seed);
    case rkReplace:
        return QStringLiteral("replace %1 with %2").arg(Quoted(Pattern), Quoted(Bytes));
    case rkInject:
        return QStringLiteral("inject %1 after %2").arg(Quoted(Bytes), Quoted(Pattern));
    }
    return QString();
}

QString ParseBridgeRule(const QString &Text, TBridgeRule &Rule)
{
    // The rule is reset first, so fields from an earlier parse do not leak into this one.
    Rule = TBridgeRule();
    const QString Bad = QStringLiteral("Bad rule \"%1\": ").arg(Text);
    const qsizetype Colon = Text.indexOf(QLatin1Char(':'));
    const qsizetype Equals = Text.indexOf(QLatin1Char('='));
    // The colon must come first and an equals sign after it; 'a2b=1:x' and 'a2b:delay' are both
    // rejected.
    if (Colon < 0 || Equals < Colon)
        return Bad + QStringLiteral("expected DIR:KIND=VALUE (a2b:delay=20)");
    const QString Direction = Text.left(Colon).toLower();
    if (Direction == QLatin1String("a2b"))
        Rule.Direction = TBridgeDirection::AtoB;
    else if (Direction == QLatin1String("b2a"))
        Rule.Direction = TBridgeDirection::BtoA;
    else
        return Bad + QStringLiteral("the direction is a2b or b2a");
    const QString Kind = Text.mid(Colon + 1, Equals - Colon - 1).toLower();
    const QString Value = Text.mid(Equals + 1);
    bool Ok = false;
    if (Kind == QLatin1String("delay")) {
        Rule.Kind = TBridgeRule::rkDelay;
        Rule.DelayMs = Value.toInt(&Ok);
        if (!Ok || Rule.DelayMs < 0 || Rule.DelayMs > 600000)
            return Bad + QStringLiteral("the delay is 0 to 600000 ms");
    } else if (Kind == QLatin1String("drop")) {
        Rule.Kind = TBridgeRule::rkDrop;
        // With no '@', At is -1 and left(-1) takes the whole value; '0.5@7' gives probability 0.5
        // and seed 7.
        const qsizetype At = Value.indexOf(QLatin1Char('@'));
        Rule.Probability = Value.left(At).toDouble(&Ok);
        // The test is written as a negated range so that NaN also fails.
        if (!Ok || !(Rule.Probability >= 0 && Rule.Probability <= 1))
            return Bad + QStringLiteral("the probability is 0 to 1");
        if (At >= 0) {
            Rule.Seed = Value.mid(At + 1).toUInt(&Ok);
            if (!Ok)
                return Bad + QStringLiteral("the seed is a number 0 to 4294967295");
            Rule.HasSeed = true;
        }
    } else if (Kind == QLatin1String("replace") || Kind == QLatin1String("inject")) {
        Rule.Kind = Kind == QLatin1String("replace") ? TBridgeRule::rkReplace : TBridgeRule::rkInject;
        if (!SplitPair(Value, Rule.Pattern, Rule.Bytes))
            return Bad +
                   QStringLiteral("expected PATTERN/BYTES with the escapes \\r \\n \\t \\0 \\\\ \\/ \\xHH");
        // An empty replacement or injection is allowed, but an empty pattern is not.
        if (Rule.Pattern.isEmpty())
            return Bad + QStringLiteral("the pattern is empty");
    } else {
        return Bad + QStringLiteral("the kind is delay, drop, replace or inject");
    }
    return QString();
}

void TBridgeRules::Add(const TBridgeRule &Rule)
{
    // A drop rule without a seed gets one from the system generator. Every rule's generator is
    // seeded from Seed, so the same seed repeats the same drops.
    TBridgeRule Added = Rule;
    if (Added.Kind == TBridgeRule::rkDrop && !Added.HasSeed) {
        // Logged with the rule, so that a run can be repeated with the same seed.
        Added.Seed = QRandomGenerator::system()->generate();
        Added.HasSeed = true;
    }
    FRules.append(Added);
    FStates.append(TState{QRandomGenerator(Added.Seed)});
}

int TBridgeRules::DelayMs() const
{
    int Sum = 0;
    for (const TBridgeRule &Rule : FRules)
        if (Rule.Kind == TBridgeRule::rkDelay)
            Sum += Rule.DelayMs;
    return Sum;
}

QByteArray TBridgeRules::Apply(const QByteArray &Block, QStringList &Events)
{
    QByteArray Bytes = Block;
    // The loop stops once a block is empty, so rules after a drop see nothing, report nothing and
    // draw no random numbers.
    for (qsizetype Index = 0; Index < FRules.size() && !Bytes.isEmpty(); ++Index) {
        const TBridgeRule &Rule = FRules[Index];
        switch (Rule.Kind) {
        case TBridgeRule::rkDelay:
            break;
        case TBridgeRule::rkDrop:
            if (FStates[Index].Random.generateDouble() < Rule.Probability) {
                Events.append(QStringLiteral("%1 bytes dropped (%2)").arg(Bytes.size()).arg(Rule.Text()));
                Bytes.clear();
            }
            break;
        case TBridgeRule::rkReplace:
        case TBridgeRule::rkInject: {
            // Inject replaces the pattern with the pattern plus the bytes: inject OK/! turns 'OK
            // OK' into 'OK! OK!' and reports 2×.
            const QByteArray With =
                Rule.Kind == TBridgeRule::rkReplace ? Rule.Bytes : Rule.Pattern + Rule.Bytes;
            const qsizetype Count = Bytes.count(Rule.Pattern);
            if (Count == 0)
                break;
            Bytes.replace(Rule.Pattern, With);
            Events.append(QStringLiteral("%1 (%2×)").arg(Rule.Text()).arg(Count));
            break;
        }
        }
    }
    return Bytes;
}
