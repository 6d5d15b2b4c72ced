/*
 * Builds a JUnit XML document from a run's step reports and returns it as one UTF-8 byte array,
 * appending to a single QString. JUnitReport first totals time, failures and skips over all
 * reports. It then writes a testsuites element around one testsuite, one testcase per report, and
 * a skipped or failure child where the report calls for one. Every value goes through
 * AppendAttribute or AppendEscaped, and every time attribute through Seconds.
 */
#include "exchange/HxuJUnitReport.h"

#include <QFileInfo>

namespace {

// Escaped text or attribute value. XML 1.0 has no form for most control characters, not even as
// references: they become U+FFFD, as do the non-characters U+FFFE and U+FFFF.
void AppendEscaped(QString &Xml, const QString &Text, bool Attribute)
{
    // Walks UTF-16 code units, so each half of a surrogate pair passes the default branch
    // unchanged and the pair stays intact.
    for (const QChar C : Text) {
        const char16_t U = C.unicode();
        switch (U) {
        case u'<':
            Xml += QLatin1String("&lt;");
            break;
        case u'>':
            Xml += QLatin1String("&gt;");
            break;
        case u'&':
            Xml += QLatin1String("&amp;");
            break;
        // A double quote needs escaping only inside an attribute, because AppendAttribute always
        // delimits values with double quotes.
        case u'"':
            Xml += Attribute ? QLatin1String("&quot;") : QLatin1String("\"");
            break;
        // Inside an attribute a raw newline or tab would be turned into a space by an XML parser's
        // attribute normalization, so they become character references there; in element text they
        // stay literal.
        case u'\n':
            Xml += Attribute ? QLatin1String("&#10;") : QLatin1String("\n");
            break;
        // A carriage return is escaped in both cases, because parsers fold a raw CR or CRLF into a
        // single LF even in element text.
        case u'\r':
            Xml += QLatin1String("&#13;");
            break;
        case u'\t':
            Xml += Attribute ? QLatin1String("&#9;") : QLatin1String("\t");
            break;
        default:
            // Example: U+0007 or U+FFFE is written as U+FFFD, while U+0041 is copied as it is.
            Xml += U < 0x20 || U == 0xFFFE || U == 0xFFFF ? QChar(0xFFFD) : C;
        }
    }
}

void AppendAttribute(QString &Xml, QLatin1String Name, const QString &Value)
{
    Xml += QLatin1Char(' ');
    Xml += Name;
    Xml += QLatin1String("=\"");
    AppendEscaped(Xml, Value, true);
    Xml += QLatin1Char('"');
}

// Microseconds as seconds with six decimals, exactly.
QString Seconds(qint64 Us)
{
    // Splits into whole seconds and a remainder padded to six digits: 1234567 gives "1.234567",
    // and 5 gives "0.000005".
    return QString::number(Us / 1000000) + QLatin1Char('.') +
           QStringLiteral("%1").arg(Us % 1000000, 6, 10, QLatin1Char('0'));
}

} // namespace

QByteArray JUnitReport(const TExchangeFile &File, const std::vector<TExchangeRunner::TStepReport> &Reports)
{
    qint64 Total = 0;
    int Failures = 0;
    int Skipped = 0;
    for (const auto &Report : Reports) {
        Total += Report.Us;
        // A skipped report is not counted as a failure even though its Passed is false, and Total
        // also adds the time of skipped reports.
        Failures += Report.Passed || Report.Skipped ? 0 : 1;
        Skipped += Report.Skipped ? 1 : 0;
    }
    // Without a name in the file, the suite takes the complete base name of the path:
    // "tests/login.v2.xch" gives "login.v2".
    const QString Suite = File.Name.isEmpty() ? QFileInfo(File.Path).completeBaseName() : File.Name;
    // Written directly: a run of many thousand steps writes its report in a blink.
    QString Xml;
    Xml.reserve(qsizetype(Reports.size()) * 96 + 512);
    Xml += QLatin1String("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites");
    AppendAttribute(Xml, QLatin1String("tests"), QString::number(Reports.size()));
    AppendAttribute(Xml, QLatin1String("failures"), QString::number(Failures));
    AppendAttribute(Xml, QLatin1String("time"), Seconds(Total));
    Xml += QLatin1String(">\n    <testsuite");
    AppendAttribute(Xml, QLatin1String("name"), Suite);
    AppendAttribute(Xml, QLatin1String("tests"), QString::number(Reports.size()));
    AppendAttribute(Xml, QLatin1String("failures"), QString::number(Failures));
    // No report is ever counted as an error. With an empty Reports vector both elements are still
    // written, with tests="0" and time="0.000000".
    AppendAttribute(Xml, QLatin1String("errors"), QStringLiteral("0"));
    AppendAttribute(Xml, QLatin1String("skipped"), QString::number(Skipped));
    AppendAttribute(Xml, QLatin1String("time"), Seconds(Total));
    Xml += QLatin1String(">\n");
    for (const auto &Report : Reports) {
        Xml += QLatin1String("        <testcase");
        AppendAttribute(Xml, QLatin1String("classname"), Suite);
        // The step id leads the test case name, for example "5.2#1 Login".
        AppendAttribute(Xml, QLatin1String("name"), Report.Id + QLatin1Char(' ') + Report.Name);
        AppendAttribute(Xml, QLatin1String("time"), Seconds(Report.Us));
        if (Report.Skipped) {
            Xml += QLatin1String(">\n            <skipped");
            AppendAttribute(Xml, QLatin1String("message"), Report.Message);
            Xml += QLatin1String("/>\n        </testcase>\n");
        } else if (!Report.Passed) {
            Xml += QLatin1String(">\n            <failure");
            AppendAttribute(Xml, QLatin1String("message"), Report.Message);
            Xml += QLatin1Char('>');
            // The body gives the location as path:line:column, then the message and the bytes that
            // were not taken, made readable. It is escaped as text, so its newline stays literal.
            AppendEscaped(Xml,
                          QStringLiteral("%1:%2:%3: %4\nreceived instead: '%5'")
                              .arg(File.Path)
                              .arg(Report.Pos.Line)
                              .arg(Report.Pos.Column)
                              .arg(Report.Message, ReadableBytes(Report.Received)),
                          false);
            Xml += QLatin1String("</failure>\n        </testcase>\n");
        } else {
            // A passed step closes its testcase element with no child.
            Xml += QLatin1String("/>\n");
        }
    }
    Xml += QLatin1String("    </testsuite>\n</testsuites>\n");
    return Xml.toUtf8();
}
