/*
 * Turns exchange steps into one-line descriptions, and fills in or lists the ${name} references in
 * a text. Both operations share one regular expression, so they agree on what counts as a
 * reference.
 */
#include "exchange/HxuExchangeFile.h"

#include <QRegularExpression>

namespace {

const QRegularExpression &VarPattern()
{
    // Group 1 is the name between the braces. The name may be empty, and a reference ends at the
    // first '}'.
    static const QRegularExpression Pattern(QStringLiteral("\\$\\{([^}]*)\\}"));
    return Pattern;
}

// CR and LF are shown as visible \r and \n, and the result is capped at 60 characters: a
// 100-character text becomes its first 57 characters plus "...".
QString Shortened(const QString &Text)
{
    QString Single = Text;
    Single.replace(QLatin1Char('\r'), QLatin1String("\\r")).replace(QLatin1Char('\n'), QLatin1String("\\n"));
    return Single.size() > 60 ? Single.left(57) + QLatin1String("...") : Single;
}

QString DescribePattern(const TExchangePattern &Pattern)
{
    switch (Pattern.Kind) {
    case TExchangePattern::pkText:
        return QStringLiteral("'%1'").arg(Shortened(Pattern.Text));
    case TExchangePattern::pkRegex:
        return QStringLiteral("regex '%1'").arg(Shortened(Pattern.Text));
    case TExchangePattern::pkHex:
        return QStringLiteral("hex %1").arg(Shortened(Pattern.Text));
    }
    return QString();
}

} // namespace

QString TExchangeStep::Describe() const
{
    switch (Action) {
    case saSend:
        switch (Send.Source) {
        case TExchangeSend::ssText:
            return QStringLiteral("send '%1'").arg(Shortened(Send.Text));
        case TExchangeSend::ssHex:
            return QStringLiteral("send hex %1").arg(Shortened(Send.Text));
        case TExchangeSend::ssFile:
            return QStringLiteral("send file %1").arg(Send.FileName);
        }
        break;
    case saExpect:
        return QStringLiteral("expect %1").arg(DescribePattern(Expect));
    case saWait:
        return QStringLiteral("wait %1 ms").arg(Ms);
    // Only the lines that were given appear, with DTR before RTS.
    case saSet: {
        QStringList Lines;
        if (Dtr)
            Lines.append(QStringLiteral("DTR %1").arg(*Dtr ? QLatin1String("on") : QLatin1String("off")));
        if (Rts)
            Lines.append(QStringLiteral("RTS %1").arg(*Rts ? QLatin1String("on") : QLatin1String("off")));
        return QStringLiteral("set %1").arg(Lines.join(QStringLiteral(", ")));
    }
    case saBreak:
        return QStringLiteral("break %1 ms").arg(Ms);
    case saFlow:
        return QStringLiteral("flow %1").arg(Flow);
    case saCheck:
        return QStringLiteral("check %1 %2 %3").arg(Left, Op, Right);
    case saRepeat:
        return QStringLiteral("repeat %1").arg(Count);
    }
    return QString();
}

std::vector<std::pair<QString, qsizetype>> VarReferences(const QString &Text)
{
    std::vector<std::pair<QString, qsizetype>> Names;
    auto Matches = VarPattern().globalMatch(Text);
    while (Matches.hasNext()) {
        const QRegularExpressionMatch Match = Matches.next();
        // The offset is where "${" begins, not where the name begins.
        Names.emplace_back(Match.captured(1), Match.capturedStart());
    }
    return Names;
}

QString SubstituteVars(const QString &Text, const TExchangeVars &Vars, QString *Missing)
{
    // Fast path: a text without "${" is returned unchanged.
    if (!Text.contains(QLatin1String("${")))
        return Text;
    QString Result;
    qsizetype Last = 0;
    auto Matches = VarPattern().globalMatch(Text);
    while (Matches.hasNext()) {
        const QRegularExpressionMatch Match = Matches.next();
        // Copies the text between the previous reference and this one.
        Result.append(QStringView(Text).mid(Last, Match.capturedStart() - Last));
        const auto Found = Vars.find(Match.captured(1));
        if (Found != Vars.end()) {
            Result.append(Found->second);
        } else {
            // An unknown name stays as written, and Missing keeps only the first one. For example,
            // "a${x}b${y}" with only x=1 gives "a1b${y}" and Missing "y".
            Result.append(Match.captured(0));
            // A Missing that is already non-empty when passed in is never overwritten.
            if (Missing && Missing->isEmpty())
                *Missing = Match.captured(1);
        }
        Last = Match.capturedEnd();
    }
    // Appends the tail after the last reference.
    Result.append(QStringView(Text).mid(Last));
    return Result;
}
