/*
 * Checks that RecordExchange turns a list of direction-tagged byte blocks into exchange text that
 * ReadExchangeText accepts. The steps read back must rebuild the session byte for byte.
 * replaysTheSession records one sent and one received block per data row and reads the text back.
 * It then builds the send bytes with ExchangeSendBytes and the expect matcher with
 * ExchangeMatcherFor, and requires the match to cover the whole received block.
 * joinsBlocksOfOneDirection checks how runs of same-direction blocks and empty blocks turn into
 * steps.
 */
#include "exchange/HxuExchangeFile.h"
#include "exchange/HxuExchangeMatcher.h"
#include "exchange/HxuExchangeRecorder.h"

#include <QtTest>

// The recorded file must read back, and replay exactly the bytes of the session: each send step
// writes what was sent, each expect step matches what came, whole.
class TestExchangeRecorder : public QObject
{
    Q_OBJECT

private slots:
    void replaysTheSession_data();
    void replaysTheSession();
    void joinsBlocksOfOneDirection();
};

void TestExchangeRecorder::replaysTheSession_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QByteArray>("received");
    // The received block starts with the echoed command, so the expect text carries CR and LF both
    // inside and at the end.
    QTest::newRow("modem") << QByteArray("AT\r") << QByteArray("AT\r\r\nOK\r\n");
    QTest::newRow("quotes and backslashes") << QByteArray("say \"a\\b\"\n") << QByteArray("'\\'\t");
    QTest::newRow("binary") << QByteArray::fromHex("0103000000018408")
                            << QByteArray::fromHex("010302002AF84B00FF");
    // With x not defined, a `${x}` left as a reference would fail to read as a missing variable,
    // so the recorder must write it so that it comes back literally.
    QTest::newRow("caret and variable text") << QByteArray("^C ${x}") << QByteArray("^^");
    QTest::newRow("yaml look-alikes") << QByteArray("- a: [b]") << QByteArray("# not a comment");
    // UTF-8 text on the sending side, and bytes that are not valid UTF-8 (a lone 0x80) on the
    // receiving side.
    QTest::newRow("high bytes") << QByteArray("gr\xc3\xbc\xc3\x9f") << QByteArray("\x7f\x80");
}

void TestExchangeRecorder::replaysTheSession()
{
    QFETCH(QByteArray, sent);
    QFETCH(QByteArray, received);
    // In each pair the bool is true for a block that was sent and false for one that was received.
    // The address and 500 become connect: and the expect step's timeout, as the compares below
    // check.
    const QString Text =
        RecordExchange({{true, sent}, {false, received}}, QStringLiteral("tcp:127.0.0.1:7"), 500);
    TExchangeFile File;
    TExchangeError Error;
    QVERIFY2(ReadExchangeText(Text.toUtf8(), QStringLiteral("r.yaml"), {}, File, Error),
             qPrintable(Error.Text() + "\n" + Text));
    QCOMPARE(File.Connect, QStringLiteral("tcp:127.0.0.1:7"));
    QCOMPARE(File.Steps.size(), size_t(2));
    QCOMPARE(File.Steps[0].Action, TExchangeStep::saSend);
    QCOMPARE(File.Steps[1].Action, TExchangeStep::saExpect);
    QCOMPARE(File.Steps[1].TimeoutMs, 500);
    QString BuildError;
    QCOMPARE(ExchangeSendBytes(File.Steps[0].Send, File.Vars, BuildError), sent);
    QVERIFY(BuildError.isEmpty());
    TExchangeMatcher Matcher;
    // ExchangeMatcherFor returns false on failure and fills BuildError, which must stay empty from
    // the send build above.
    QVERIFY(ExchangeMatcherFor(File.Steps[1].Expect, File.Vars, Matcher, BuildError));
    const auto Match = Matcher.Find(received);
    // Begin 0 and End equal to the block size mean the expectation neither skips leading bytes nor
    // stops short of the last one.
    QCOMPARE(Match.Begin, 0);
    QCOMPARE(Match.End, received.size());
}

void TestExchangeRecorder::joinsBlocksOfOneDirection()
{
    // A reply that came in three reads is one expectation; empty blocks leave no step.
    const QString Text = RecordExchange(
        {{true, "PING\r\n"}, {false, "+PO"}, {false, ""}, {false, "NG\r\n"}, {true, "QUIT\r\n"}});
    TExchangeFile File;
    TExchangeError Error;
    QVERIFY2(ReadExchangeText(Text.toUtf8(), QStringLiteral("r.yaml"), {}, File, Error),
             qPrintable(Error.Text()));
    QCOMPARE(File.Steps.size(), size_t(3));
    QCOMPARE(File.Steps[1].Expect.Text, QStringLiteral("+PONG\r\n"));
    // No address is passed here, so none is recorded.
    QVERIFY(File.Connect.isEmpty());
}

QTEST_GUILESS_MAIN(TestExchangeRecorder)
#include "tst_hxuexchangerecorder.moc"
