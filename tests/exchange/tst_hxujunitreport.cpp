/*
 * Builds a JUnit report with JUnitReport from a file and three step reports: one passed, one
 * failed, one skipped. It then parses the report with QXmlStreamReader, which must see no error.
 * The suite name, the counts, each case name and time, and the failure and skipped messages must
 * come back as expected, including the characters XML has to escape.
 */
#include "exchange/HxuJUnitReport.h"

#include <QXmlStreamReader>
#include <QtTest>

class TestJUnitReport : public QObject
{
    Q_OBJECT

private slots:
    void readsBackWhatWasWritten();
};

void TestJUnitReport::readsBackWhatWasWritten()
{
    // Names and messages with the characters XML escapes, a line break in an attribute, and a
    // control character XML has no form for.
    TExchangeFile File;
    File.Path = QStringLiteral("/x/a&b.yaml");
    File.Name = QStringLiteral("suite \"<one>\"");
    TExchangeRunner::TStepReport Passed;
    Passed.Id = QStringLiteral("1");
    Passed.Name = QStringLiteral("send 'a&b'");
    Passed.Passed = true;
    // Us is in microseconds: 1234567 is written as time 1.234567, 7 as 0.000007, and the skipped
    // report, left unset, as 0.000000.
    Passed.Us = 1234567;
    TExchangeRunner::TStepReport Failed;
    Failed.Id = QStringLiteral("2");
    Failed.Name = QStringLiteral("expect '<OK>'");
    // Pos is line and column. It appears in the failure text after the file path as a:b.yaml-style
    // prefix, here /x/a&b.yaml:4:5.
    Failed.Pos = {4, 5};
    Failed.Us = 7;
    // U+0001 has no XML 1.0 form, so the compares below expect U+FFFD in its place, in both the
    // attribute and the text.
    Failed.Message = QStringLiteral("timed out\nwaiting for \"<OK>\" \x01");
    // Shown after "received instead:" in caret form, CR as ^M and LF as ^J.
    Failed.Received = QByteArray("ERR\r\n");
    TExchangeRunner::TStepReport Skipped;
    Skipped.Id = QStringLiteral("3");
    Skipped.Name = QStringLiteral("check");
    Skipped.Skipped = true;
    Skipped.Message = QStringLiteral("not run: the run was stopped");
    const QByteArray Xml = JUnitReport(File, {Passed, Failed, Skipped});

    QXmlStreamReader Reader(Xml);
    QStringList Cases, Times, Failures, Skips;
    QString FailureText, Suite, SuiteCounts;
    while (!Reader.atEnd()) {
        if (Reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        // The attributes are taken before readElementText, which moves the reader past the failure
        // element.
        const QXmlStreamAttributes A = Reader.attributes();
        if (Reader.name() == QLatin1String("testsuite")) {
            Suite = A.value(QLatin1String("name")).toString();
            // 3 cases, 1 failure and 1 skip give "3 1 1".
            SuiteCounts = QStringLiteral("%1 %2 %3")
                              .arg(A.value(QLatin1String("tests")), A.value(QLatin1String("failures")),
                                   A.value(QLatin1String("skipped")));
        } else if (Reader.name() == QLatin1String("testcase")) {
            // A case name is the step's Id, a space, then its Name.
            Cases.append(A.value(QLatin1String("name")).toString());
            Times.append(A.value(QLatin1String("time")).toString());
        } else if (Reader.name() == QLatin1String("failure")) {
            Failures.append(A.value(QLatin1String("message")).toString());
            // Only the last failure's text is kept, which is enough with one failure.
            FailureText = Reader.readElementText();
        } else if (Reader.name() == QLatin1String("skipped")) {
            Skips.append(A.value(QLatin1String("message")).toString());
        }
    }
    QVERIFY2(!Reader.hasError(),
             qPrintable(Reader.errorString() + QLatin1Char('\n') + QString::fromUtf8(Xml)));
    QCOMPARE(Suite, File.Name);
    QCOMPARE(SuiteCounts, QStringLiteral("3 1 1"));
    QCOMPARE(Cases, QStringList({QStringLiteral("1 send 'a&b'"), QStringLiteral("2 expect '<OK>'"),
                                 QStringLiteral("3 check")}));
    QCOMPARE(Times, QStringList({QStringLiteral("1.234567"), QStringLiteral("0.000007"),
                                 QStringLiteral("0.000000")}));
    // A parser turns a literal newline in an attribute into a space, so this newline survives only
    // if the writer emits it as a character reference.
    QCOMPARE(Failures, QStringList{QStringLiteral("timed out\nwaiting for \"<OK>\" \uFFFD")});
    // The element text carries the path-and-position prefix and the full message, then a line with
    // the received bytes. The message attribute holds the message alone.
    QCOMPARE(FailureText, QStringLiteral("/x/a&b.yaml:4:5: timed out\nwaiting for \"<OK>\" \uFFFD\n"
                                         "received instead: 'ERR^M^J'"));
    QCOMPARE(Skips, QStringList{QStringLiteral("not run: the run was stopped")});
}

QTEST_GUILESS_MAIN(TestJUnitReport)
#include "tst_hxujunitreport.moc"
