// The automatic answers in the frame: how a row reads, answers given on the window's connection
// while the user sends by hand, the check box switching them, and rows and check box kept in the
// settings across a new frame.
#include "LoopbackPeers.h"
#include "MsgBoxRecorder.h"

#include "exchange/HxuExchangeMatcher.h"
#include "parts/HxuPnlAnswers.h"
#include "settings/HxuMisc.h"
#include "settings/HxuSettings.h"
#include "tester/HxuFraSertavo.h"
#include "ui/HxuCmpStandard.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableWidget>
#include <QTest>

#include <mutex>
#include <poll.h>
#include <unistd.h>

namespace {

// Reads into Got until it ends with Needle or TimeoutMs pass without a byte; false then.
bool ReadUntil(int Socket, QByteArray &Got, const QByteArray &Needle, int TimeoutMs = 5000)
{
    // Bytes already in Got count, so the caller can pass the same buffer to several calls in a row
    // and each call waits only for the next needle; a buffer that already ends with Needle returns
    // true at once without reading.
    while (!Got.endsWith(Needle)) {
        pollfd Poll{Socket, POLLIN, 0};
        // poll returns 0 when TimeoutMs pass with nothing to read and a negative value on error;
        // both end the wait with false.
        if (::poll(&Poll, 1, TimeoutMs) <= 0)
            return false;
        char Buffer[256];
        const ssize_t Count = ::read(Socket, Buffer, sizeof Buffer);
        // A read of 0 means the other end closed the socket, so no needle can follow.
        if (Count <= 0)
            return false;
        Got.append(Buffer, Count);
    }
    return true;
}

} // namespace

class TstPnlAnswers : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void readAnswer_data();
    void readAnswer();
    void answersBesideHandSends();
    void rowsAndSwitchKept();

private:
    void NewFrame();
    void ConnectTcp(int Port);
    void SendByHand(const QString &Text);
    // Adds a row through the table's button and types its cells.
    void AddRow(const QString &When, const QString &Send);
    // Controls are looked up by object name under the current frame; a missing one stops the whole
    // run at once instead of handing a null pointer to the test.
    template <typename T> T *Control(const char *Name) const
    {
        T *Found = FFrame->findChild<T *>(QLatin1String(Name));
        if (!Found)
            qFatal("no control %s", Name);
        return Found;
    }

    std::unique_ptr<TFraSertavo> FFrame;
};

void TstPnlAnswers::initTestCase()
{
    InitSettings(QStringLiteral("Software/Vorlix/Sertavo"), false, QString());
    QVERIFY(RegSettings);
    RegisterMsgBoxProcs(TestCommon::RecordMsgBox, nullptr, nullptr);
}

void TstPnlAnswers::init()
{
    // Deleting the Answers section before every test keeps rows and the switch from an earlier
    // test out of the new frame; rowsAndSwitchKept counts on reading back exactly the three rows
    // it adds.
    RegSettings->DelSection(QStringLiteral("Answers"));
    NewFrame();
}

void TstPnlAnswers::cleanup()
{
    FFrame.reset();
}

void TstPnlAnswers::NewFrame()
{
    // The old frame is destroyed before the new one is built, so two frames never exist at the
    // same time.
    FFrame.reset();
    FFrame = std::make_unique<TFraSertavo>();
    FFrame->show();
    FFrame->Initialize(QString());
}

void TstPnlAnswers::ConnectTcp(int Port)
{
    FFrame->EdtHost->setText(QStringLiteral("127.0.0.1"));
    FFrame->EdtPort->SetAsInteger(Port);
    FFrame->BtnConnectTcp->click();
    QVERIFY(FFrame->IsConnected());
}

void TstPnlAnswers::SendByHand(const QString &Text)
{
    FFrame->EdtSend->setText(Text);
    FFrame->BtnSend->click();
}

void TstPnlAnswers::AddRow(const QString &When, const QString &Send)
{
    auto *Table = Control<QTableWidget>("TblAnswers");
    Control<QPushButton>("BtnAnswerAdd")->click();
    // The add button is taken to append its row at the end and to put items in columns 0 and 1;
    // item() would otherwise return null.
    const int Row = Table->rowCount() - 1;
    Table->item(Row, 0)->setText(When);
    Table->item(Row, 1)->setText(Send);
}

void TstPnlAnswers::readAnswer_data()
{
    QTest::addColumn<QString>("when");
    QTest::addColumn<QString>("send");
    // Empty when the row is refused.
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("answer");
    // The when text is searched anywhere in the data: "xPING\r" matches despite the leading x,
    // while the chopped "xPING" lacks the CR that ^M stands for and must not match.
    QTest::newRow("text with carets") << "PING^M"
                                      << "PONG^M^J" << QByteArray("xPING\r") << QByteArray("PONG\r\n");
    QTest::newRow("regex") << "regex:ID=\\d+;"
                           << "OK" << QByteArray("ID=42;") << QByteArray("OK");
    QTest::newRow("hex with any byte") << "hex:01 ?? 03"
                                       << "hex:06" << QByteArray("\x01\x7f\x03") << QByteArray("\x06");
    // Only the first prefix is taken off, so the rest, "hex:1", is matched as plain text.
    QTest::newRow("text keeps a prefix") << "text:hex:1"
                                         << "text:hex:2" << QByteArray("hex:1") << QByteArray("hex:2");
    QTest::newRow("empty when") << ""
                                << "X" << QByteArray() << QByteArray();
    // It would match between any two bytes and answer without end.
    QTest::newRow("regex matching nothing") << "regex:x*"
                                            << "X" << QByteArray() << QByteArray();
    QTest::newRow("bad regex") << "regex:("
                               << "X" << QByteArray() << QByteArray();
    QTest::newRow("bad hex when") << "hex:0G"
                                  << "X" << QByteArray() << QByteArray();
    QTest::newRow("bad hex send") << "A"
                                  << "hex:123" << QByteArray() << QByteArray();
}

void TstPnlAnswers::readAnswer()
{
    QFETCH(QString, when);
    QFETCH(QString, send);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, answer);
    TExchangeAnswer Answer;
    QString Error;
    const bool Read = TPnlAnswers::ReadAnswer(when, send, Answer, Error);
    // A row is accepted exactly when the data gives a request to try, and an error text is given
    // exactly when it is refused.
    QCOMPARE(Read, !request.isEmpty());
    QCOMPARE(Error.isEmpty(), Read);
    if (!Read)
        return;
    TExchangeMatcher Matcher;
    QVERIFY(ExchangeMatcherFor(Answer.When, {}, Matcher, Error));
    QVERIFY(Matcher.Find(request).Found());
    // Chopping the last byte must stop the match, which shows the whole pattern is needed and not
    // just a part of it.
    QVERIFY(!Matcher.Find(request.chopped(1)).Found());
    QCOMPARE(ExchangeSendBytes(Answer.Send, {}, Error), answer);
}

void TstPnlAnswers::answersBesideHandSends()
{
    QByteArray Got;
    bool Complete = false;
    std::mutex Lock;
    LoopbackPeers::TcpPeerThread Peer([&](int &Socket) {
        QByteArray Seen;
        // Asks, is answered; the user sends; asks again, is answered again.
        bool Done = LoopbackPeers::writeAll(Socket, "REQ?\r\n") && ReadUntil(Socket, Seen, "ACK\r\n") &&
                    ReadUntil(Socket, Seen, "HAND\r\n") &&
                    LoopbackPeers::writeAll(Socket, "noise REQ?\r\n") && ReadUntil(Socket, Seen, "ACK\r\n");
        // Switched off: the user's mark comes, the request after it goes unanswered.
        Done = Done && ReadUntil(Socket, Seen, "OFF\r\n") && LoopbackPeers::writeAll(Socket, "REQ?\r\n");
        // The wait for a needle that never comes gives the switched-off panel 500 ms in which a
        // wrong answer would land in Seen and make the comparison of Got fail.
        ReadUntil(Socket, Seen, "never", 500);
        // Got and Complete are read by the test thread after join, so they are written under the
        // same lock.
        const std::lock_guard Guard(Lock);
        Got = Seen;
        Complete = Done;
    });
    // Declared after Peer, the guard runs before Peer's destructor, so the frame's connection is
    // closed even when a check returns early.
    const auto CloseFirst = qScopeGuard([this] { FFrame.reset(); });
    AddRow(QStringLiteral("REQ?"), QStringLiteral("ACK^M^J"));
    // A row that cannot be used is left out and said so; the others answer.
    AddRow(QStringLiteral("regex:("), QStringLiteral("X"));
    auto *Switch = Control<QCheckBox>("ChkAnswers");
    // The switch is on before the connection exists, so the first REQ? is answered as soon as it
    // arrives.
    Switch->setChecked(true);
    ConnectTcp(Peer.port());
    auto *Panel = FFrame->findChild<TPnlAnswers *>();
    QVERIFY(Panel && Panel->Active());
    // Row 2 is the regex:( row, which cannot be read; the panel is still active with row 1 alone.
    QVERIFY(Control<QLabel>("LblAnswersState")->text().contains(QLatin1String("Zeile 2 ausgelassen")));
    QTRY_COMPARE(Panel->AnswersSent(), 1);
    // The peer waits for "HAND\r\n", so the hand send ends with CR LF, and it must pass between
    // the two answers without mixing with them.
    SendByHand(QStringLiteral("HAND"));
    // The second request arrives as "noise REQ?", and it is answered because the when text can sit
    // anywhere in the received data.
    QTRY_COMPARE(Panel->AnswersSent(), 2);
    Switch->setChecked(false);
    QVERIFY(!Panel->Active());
    // The OFF mark tells the peer that the switch is already off, so the REQ? it sends next must
    // go unanswered.
    SendByHand(QStringLiteral("OFF"));
    Peer.join();
    const std::lock_guard Guard(Lock);
    QVERIFY(Complete);
    // The exact bytes prove that no third ACK was sent after the switch went off.
    QCOMPARE(Got, QByteArray("ACK\r\nHAND\r\nACK\r\nOFF\r\n"));
    QCOMPARE(Panel->AnswersSent(), 2);
}

void TstPnlAnswers::rowsAndSwitchKept()
{
    AddRow(QStringLiteral("A^M"), QStringLiteral("hex:01 02"));
    // Leading and trailing spaces must survive the round trip through the settings untrimmed.
    AddRow(QStringLiteral("  spaced  "), QStringLiteral("B"));
    AddRow(QStringLiteral("regex:C\\d"), QStringLiteral("D"));
    Control<QCheckBox>("ChkAnswers")->setChecked(true);
    // The new frame reads the rows and the switch back from the settings written by the old one.
    NewFrame();
    auto *Table = Control<QTableWidget>("TblAnswers");
    QCOMPARE(Table->rowCount(), 3);
    const QStringList Cells = {Table->item(0, 0)->text(), Table->item(0, 1)->text(),
                               Table->item(1, 0)->text(), Table->item(2, 0)->text()};
    QCOMPARE(Cells, (QStringList{"A^M", "hex:01 02", "  spaced  ", "regex:C\\d"}));
    QVERIFY(Control<QCheckBox>("ChkAnswers")->isChecked());

    // Removing a row and switching off are kept as well.
    Table->setCurrentCell(0, 0);
    Control<QPushButton>("BtnAnswerRemove")->click();
    Control<QCheckBox>("ChkAnswers")->setChecked(false);
    NewFrame();
    Table = Control<QTableWidget>("TblAnswers");
    QCOMPARE(Table->rowCount(), 2);
    // After row 0 is removed, the former rows 1 and 2 move up to indexes 0 and 1.
    QCOMPARE(Table->item(0, 0)->text(), QStringLiteral("  spaced  "));
    QCOMPARE(Table->item(1, 1)->text(), QStringLiteral("D"));
    QVERIFY(!Control<QCheckBox>("ChkAnswers")->isChecked());
}

QTEST_MAIN(TstPnlAnswers)
#include "tst_hxupnlanswers.moc"
