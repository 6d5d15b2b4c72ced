// The tester frame's sending tools and captures end to end: real widgets on the offscreen
// platform, real channels against pty pairs and loopback peers, real files.
#include "LoopbackPeers.h"
#include "MsgBoxRecorder.h"
#include "PtyPair.h"
#include "TestCommon.h"

#include "channels/HxuChannel.h"
#include "settings/HxuMisc.h"
#include "settings/HxuSettings.h"
#include "tester/HxuCapture.h"
#include "tester/HxuFraSertavo.h"
#include "ui/HxuCmpDropFilePanel.h"
#include "ui/HxuCmpStandard.h"
#include "ui/HxuVCL.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace {

using TestCommon::ShownMessages;

// How a repetition comes to fail.
enum TRepeatFailure
{
    HexRefused,
    PeerResets,
    DatagramTooLarge
};

// The answer the recorded message box gives: questions need a Yes or a No.
int GAnswer = HxuWin::IDOK;

int AnsweringMsgBox(const QString &Text, int Flags, QObject *Owner)
{
    TestCommon::RecordMsgBox(Text, Flags, Owner);
    return GAnswer;
}

QByteArray RandomBytes(qsizetype Size)
{
    QByteArray Bytes(Size, Qt::Uninitialized);
    QRandomGenerator Generator(Size);
    for (char &Byte : Bytes)
        Byte = char(Generator.bounded(256));
    return Bytes;
}

QByteArray AllByteValues()
{
    QByteArray Bytes;
    for (int Value = 0; Value < 256; ++Value)
        Bytes.append(char(Value));
    return Bytes;
}

bool WriteFile(const QString &FileName, const QByteArray &Bytes)
{
    QFile File(FileName);
    return File.open(QIODevice::WriteOnly) && File.write(Bytes) == Bytes.size();
}

QByteArray ReadFile(const QString &FileName)
{
    QFile File(FileName);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

// Reads the master side of a pty in a thread of its own, at most `BytesPerRead` every `PauseMs`,
// so that the frame's writes meet a line that drains at a known pace.
class PtyReader
{
public:
    PtyReader(int Fd, int BytesPerRead = 65536, int PauseMs = 0)
        : FThread([=, this] {
              QByteArray Buffer(BytesPerRead, Qt::Uninitialized);
              while (!FStop) {
                  pollfd Poll{Fd, POLLIN, 0};
                  if (::poll(&Poll, 1, 20) <= 0)
                      continue;
                  const ssize_t Read = ::read(Fd, Buffer.data(), size_t(BytesPerRead));
                  if (Read <= 0)
                      continue;
                  {
                      std::lock_guard Lock(FMutex);
                      FBytes.append(Buffer.constData(), Read);
                  }
                  if (PauseMs > 0)
                      std::this_thread::sleep_for(std::chrono::milliseconds(PauseMs));
              }
          })
    {}
    ~PtyReader()
    {
        FStop = true;
        FThread.join();
    }
    QByteArray Bytes()
    {
        std::lock_guard Lock(FMutex);
        return FBytes;
    }
    qsizetype Size() { return Bytes().size(); }

private:
    std::atomic<bool> FStop = false;
    std::mutex FMutex;
    QByteArray FBytes;
    std::thread FThread;
};

} // namespace

class TstSendTools : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void historyWalkAndRestart();
    void repeatSendsInStep();
    void repeatRefusesInterval_data();
    void repeatRefusesInterval();
    void repeatStopsOnFailure_data();
    void repeatStopsOnFailure();
    void repeatStopsOnDisconnect();
    void fileArrivesUnchanged_data();
    void fileArrivesUnchanged();
    void largeFileAsksFirst();
    void cancelStopsLargeFile();
    void logCaptureEqualsLog();
    void logCaptureHasNoLineLimit();
    void captureFileKeepsOrderAcrossLargeBlocks_data();
    void captureFileKeepsOrderAcrossLargeBlocks();
    void rawCaptureAllByteValues();
    void captureFailureStops_data();
    void captureFailureStops();

private:
    void NewFrame();
    void ConnectSerial(const PtyPair &Pty);
    void ConnectTcp(int Port);
    // Picks FileName in the next file dialog; Folder receives the folder it opened in.
    void AnswerFileDialog(const QString &FileName, QString *Folder = nullptr);
    void StartCapture(QAction *Item, const QString &FileName);
    void DropFiles(const QStringList &FileNames);
    QString LogText() const
    {
        return FFrame->LogStore().Text().replace(QLatin1String("\r\n"), QLatin1String("\n"));
    }

    std::unique_ptr<TFraSertavo> FFrame;
    QTemporaryDir FDir;
};

void TstSendTools::initTestCase()
{
    InitSettings(QStringLiteral("Software/Vorlix/Sertavo"), false, QString());
    QVERIFY(RegSettings);
    RegisterMsgBoxProcs(AnsweringMsgBox, nullptr, nullptr);
    QVERIFY(FDir.isValid());
}

void TstSendTools::init()
{
    for (const char *Section : {"COM Port", "TCP Port", "Send", "Log"})
        RegSettings->DelSection(QLatin1String(Section));
    ShownMessages.clear();
    GAnswer = HxuWin::IDOK;
    NewFrame();
}

void TstSendTools::cleanup()
{
    FFrame.reset();
}

void TstSendTools::NewFrame()
{
    FFrame.reset();
    FFrame = std::make_unique<TFraSertavo>();
    FFrame->show();
    FFrame->Initialize(QString());
}

void TstSendTools::ConnectSerial(const PtyPair &Pty)
{
    QVERIFY(Pty.isValid());
    FFrame->CmbComPort->setEditText(Pty.slavePath());
    // A file goes to a serial line in pieces of a tenth of a second's worth at its speed.
    FFrame->CmbBaudRate->setEditText(QStringLiteral("115200"));
    FFrame->BtnConnect->click();
    QVERIFY2(FFrame->IsConnected(), qPrintable(LogText()));
}

void TstSendTools::ConnectTcp(int Port)
{
    FFrame->EdtHost->setText(QStringLiteral("127.0.0.1"));
    FFrame->EdtPort->SetAsInteger(Port);
    FFrame->BtnConnectTcp->click();
    QVERIFY2(FFrame->IsConnected(), qPrintable(LogText()));
}

void TstSendTools::AnswerFileDialog(const QString &FileName, QString *Folder)
{
    auto *Poll = new QTimer(this);
    connect(Poll, &QTimer::timeout, this, [=] {
        auto *Dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!Dialog)
            return;
        Poll->stop();
        Poll->deleteLater();
        if (Folder)
            *Folder = Dialog->directory().absolutePath();
        if (FileName.isEmpty()) {
            Dialog->reject();
            return;
        }
        Dialog->selectFile(FileName);
        static_cast<QDialog *>(Dialog)->accept(); // QFileDialog hides it; it takes the selection
    });
    Poll->start(10);
}

void TstSendTools::StartCapture(QAction *Item, const QString &FileName)
{
    AnswerFileDialog(FileName);
    Item->trigger();
    QVERIFY2(Item->isChecked(), qPrintable(LogText()));
}

// A drop from the desktop onto the multi-line panel, as the panel receives it.
void TstSendTools::DropFiles(const QStringList &FileNames)
{
    QMimeData Data;
    QList<QUrl> Urls;
    for (const QString &FileName : FileNames)
        Urls.append(QUrl::fromLocalFile(FileName));
    Data.setUrls(Urls);
    THxcDropFilePanel *Panel = FFrame->PnlSendMultiline;
    const QPoint Centre = Panel->rect().center();
    QDragEnterEvent Enter(Centre, Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Panel, &Enter);
    QVERIFY(Enter.isAccepted());
    QDropEvent Drop(Centre, Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Panel, &Drop);
}

// History -----------------------------------------------------------------------------------------

void TstSendTools::historyWalkAndRestart()
{
    PtyPair Pty;
    ConnectSerial(Pty);
    TFraSertavo &F = *FFrame;
    F.ChkSendCR->setChecked(false);
    F.ChkSendLF->setChecked(false);
    F.EdtSend->setText(QStringLiteral("AT^M"));
    F.BtnSend->click();
    F.ChkHex->click();
    F.EdtSend->setText(QStringLiteral("4142"));
    F.BtnSend->click();
    F.ChkHex->click();
    F.ChkCaretAsCtrl->setChecked(false);
    F.EdtSend->setText(QStringLiteral("x^y"));
    F.BtnSend->click();
    QCOMPARE(Pty.readMaster(8), QByteArray("AT\rABx^y"));
    // A send joins the history once it is done.
    QVERIFY(TestCommon::waitUntil([&] { return !F.Sending(); }));

    // Up walks back with the mode of each text, Down forward, Esc back to what was being typed.
    F.EdtSend->setFocus();
    F.EdtSend->setText(QStringLiteral("draft"));
    struct TStep
    {
        Qt::Key Key;
        const char *Text;
        bool Hex, Caret;
    };
    const TStep Steps[] = {{Qt::Key_Up, "x^y", false, false},     {Qt::Key_Up, "4142", true, false},
                           {Qt::Key_Up, "AT^M", false, true},     {Qt::Key_Up, "AT^M", false, true},
                           {Qt::Key_Down, "4142", true, true},    {Qt::Key_Down, "x^y", false, false},
                           {Qt::Key_Down, "draft", false, false}, {Qt::Key_Up, "x^y", false, false},
                           {Qt::Key_Up, "4142", true, false},     {Qt::Key_Escape, "draft", false, false}};
    for (const TStep &Step : Steps) {
        QTest::keyClick(F.EdtSend, Step.Key);
        const QString Where =
            QStringLiteral("after key %1 to %2").arg(Step.Key).arg(QLatin1String(Step.Text));
        QVERIFY2(F.EdtSend->text() == QLatin1String(Step.Text), qPrintable(Where + ": " + F.EdtSend->text()));
        QVERIFY2(F.ChkHex->isChecked() == Step.Hex, qPrintable(Where));
        if (!Step.Hex)
            QVERIFY2(F.ChkCaretAsCtrl->isChecked() == Step.Caret, qPrintable(Where));
        QVERIFY2(F.ChkCaretAsCtrl->isEnabled() == !Step.Hex, qPrintable(Where));
    }
    // A recalled hex text is sent as hex.
    QTest::keyClick(F.EdtSend, Qt::Key_Up);
    QTest::keyClick(F.EdtSend, Qt::Key_Up);
    F.BtnSend->click();
    QCOMPARE(Pty.readMaster(2), QByteArray("AB"));
    QVERIFY(TestCommon::waitUntil([&] { return !F.Sending(); }));

    // The next run of the program finds the history in the hive, newest first.
    NewFrame();
    PtyPair Pty2;
    ConnectSerial(Pty2);
    TFraSertavo &G = *FFrame;
    G.EdtSend->clear();
    for (const char *Text : {"4142", "x^y", "AT^M"}) {
        QTest::keyClick(G.EdtSend, Qt::Key_Up);
        QCOMPARE(G.EdtSend->text(), QLatin1String(Text));
    }
    QTest::keyClick(G.EdtSend, Qt::Key_Escape);
    QCOMPARE(G.EdtSend->text(), QString());
}

// Repetition --------------------------------------------------------------------------------------

void TstSendTools::repeatSendsInStep()
{
    PtyPair Pty;
    ConnectSerial(Pty);
    TFraSertavo &F = *FFrame;
    F.EdtSend->setText(QStringLiteral("r"));
    F.EdtRepeatMs->SetAsInteger(100);
    const int Periods = 10;
    PtyReader Reader(Pty.masterFd());
    QElapsedTimer Clock;
    F.ChkRepeat->click();
    Clock.start();
    QVERIFY(F.ChkRepeat->isChecked() && !F.EdtRepeatMs->isEnabled());
    QVERIFY(TestCommon::waitUntil([&] { return Reader.Size() >= 3 * (Periods + 1); }, 10000));
    const qint64 Elapsed = Clock.elapsed();
    F.ChkRepeat->click();
    // One send at once, then one a period: n periods bring n + 1 sends. A busy machine may delay a
    // tick but never bring one early.
    QVERIFY2(Elapsed >= Periods * 100 - 20 && Elapsed < Periods * 100 * 2,
             qPrintable(QString::number(Elapsed)));
    QTest::qWait(300);
    const qsizetype Sent = Reader.Size();
    QTest::qWait(300);
    QCOMPARE(Reader.Size(), Sent);
    QCOMPARE(Reader.Bytes(), QByteArray("r\r\n").repeated(int(Sent / 3)));
    // Each send is logged as a send; the interval is remembered.
    QCOMPARE(LogText().count(QRegularExpression(QStringLiteral("^S .*: r\\^M\\^J$"),
                                                QRegularExpression::MultilineOption)),
             int(Sent / 3));
    QCOMPARE(RegSettings->RdInteger(QStringLiteral("Send\rRepeat Interval")), 100);
    QVERIFY(F.EdtRepeatMs->isEnabled());
}

void TstSendTools::repeatRefusesInterval_data()
{
    QTest::addColumn<QString>("interval");
    QTest::newRow("empty") << "";
    QTest::newRow("below 10 ms") << "9";
    QTest::newRow("above an hour") << "3600001";
}

void TstSendTools::repeatRefusesInterval()
{
    QFETCH(QString, interval);
    PtyPair Pty;
    ConnectSerial(Pty);
    TFraSertavo &F = *FFrame;
    F.EdtRepeatMs->setText(interval);
    F.ChkRepeat->click();
    QVERIFY(!F.ChkRepeat->isChecked());
    QCOMPARE(ShownMessages.size(), 1);
    QCOMPARE(ShownMessages.first().Text,
             QStringLiteral("Bitte einen Abstand von 10 bis 3600000 ms angeben."));
    QCOMPARE(Pty.readMaster(1, 200), QByteArray());
}

void TstSendTools::repeatStopsOnFailure_data()
{
    QTest::addColumn<int>("failure");
    QTest::newRow("refused hex input") << int(HexRefused);
    QTest::newRow("peer resets the connection") << int(PeerResets);
    QTest::newRow("datagram too large") << int(DatagramTooLarge);
}

// The receive ticks are stopped throughout: the repetition must end without them.
void TstSendTools::repeatStopsOnFailure()
{
    QFETCH(int, failure);
    TFraSertavo &F = *FFrame;
    F.Timer->stop();
    std::atomic<bool> Reset = false;
    std::optional<LoopbackPeers::TcpPeerThread> Peer;
    std::optional<LoopbackPeers::UdpPeer> UdpPeer;
    if (failure == DatagramTooLarge) {
        UdpPeer.emplace();
        F.EdtUdpHost->setText(QStringLiteral("127.0.0.1"));
        F.EdtUdpPort->SetAsInteger(UdpPeer->port());
        F.BtnConnectUdp->click();
        QVERIFY2(F.IsConnected(), qPrintable(LogText()));
        // More than one datagram can carry: the send fails, while receiving stays possible.
        F.BtnSetMultiline->click();
        F.MmoSend->setPlainText(QString(70000, QLatin1Char('a')));
    } else {
        Peer.emplace([&](int &Socket) {
            LoopbackPeers::readExactly(Socket, 3);
            if (failure == PeerResets)
                LoopbackPeers::closeWithReset(Socket);
            Reset = true;
            if (failure == HexRefused)
                LoopbackPeers::readUntilClosed(Socket);
        });
        ConnectTcp(Peer->port());
        F.EdtSend->setText(QStringLiteral("a"));
    }
    F.EdtRepeatMs->SetAsInteger(20);
    F.ChkRepeat->click();
    if (failure != DatagramTooLarge)
        QVERIFY(TestCommon::waitUntil([&] { return Reset.load(); }));
    if (failure == HexRefused) {
        F.ChkHex->click();
        F.EdtSend->setText(QStringLiteral("4"));
    }
    QVERIFY(TestCommon::waitUntil([&] { return !F.ChkRepeat->isChecked(); }));
    QTest::qWait(200);
    QVERIFY(!F.RepeatTimer->isActive());
    if (failure == HexRefused) {
        // One message, then nothing more: the repetition has stopped.
        QCOMPARE(ShownMessages.size(), 1);
        QCOMPARE(ShownMessages.first().Text, QStringLiteral("Fehler im Hex-String: zu kurz"));
        F.BtnConnectTcp->click();
        return;
    }
    // The message shown is the channel's error line in the log.
    const auto Logged = [&](const QString &Message) {
        return LogText().contains(QRegularExpression(
            QStringLiteral("^E .*: ") + QRegularExpression::escape(Message) + QLatin1Char('$'),
            QRegularExpression::MultilineOption));
    };
    if (failure == DatagramTooLarge) {
        // The failed send is told once; the connection stays.
        QCOMPARE(ShownMessages.size(), 1);
        QVERIFY2(Logged(ShownMessages.first().Text), qPrintable(LogText()));
        QVERIFY(F.IsConnected());
        return;
    }
    // Whichever noticed the reset first, the receiving side (which ends the connection without a
    // message) or a send (whose error is told once), the connection ends and nothing repeats.
    QVERIFY(TestCommon::waitUntil([&] { return !F.IsConnected(); }));
    const QString Log = LogText();
    QVERIFY2(ShownMessages.size() <= 1, qPrintable(Log));
    if (!ShownMessages.isEmpty())
        QVERIFY2(Logged(ShownMessages.first().Text), qPrintable(Log));
    // One error line: no send went to the dead connection after it.
    QCOMPARE(Log.count(QRegularExpression(QStringLiteral("^E "), QRegularExpression::MultilineOption)), 1);
}

void TstSendTools::repeatStopsOnDisconnect()
{
    PtyPair Pty;
    ConnectSerial(Pty);
    TFraSertavo &F = *FFrame;
    F.EdtRepeatMs->SetAsInteger(10);
    F.ChkRepeat->click();
    QVERIFY(F.RepeatTimer->isActive());
    F.BtnConnect->click();
    QVERIFY(!F.IsConnected());
    QVERIFY(!F.ChkRepeat->isChecked() && !F.ChkRepeat->isEnabled() && !F.RepeatTimer->isActive());
    QVERIFY(ShownMessages.isEmpty());
}

// Sending a file ----------------------------------------------------------------------------------

void TstSendTools::fileArrivesUnchanged_data()
{
    QTest::addColumn<bool>("tcp");
    QTest::addColumn<bool>("drop");
    QTest::newRow("pty, button") << false << false;
    QTest::newRow("pty, dropped") << false << true;
    QTest::newRow("TCP, button") << true << false;
    QTest::newRow("TCP, dropped") << true << true;
}

void TstSendTools::fileArrivesUnchanged()
{
    QFETCH(bool, tcp);
    QFETCH(bool, drop);
    // Every byte value, CR and LF among them, and more than fits into one piece.
    const QByteArray Content = AllByteValues() + RandomBytes(200 * 1000);
    const QString FileName = FDir.filePath(QStringLiteral("payload %1.bin").arg(QTest::currentDataTag()));
    QVERIFY(WriteFile(FileName, Content));

    PtyPair Pty;
    std::unique_ptr<PtyReader> Reader;
    QByteArray TcpReceived;
    std::atomic<bool> TcpDone = false;
    std::unique_ptr<LoopbackPeers::TcpPeerThread> Peer;
    if (tcp) {
        Peer = std::make_unique<LoopbackPeers::TcpPeerThread>([&](int &Socket) {
            TcpReceived = LoopbackPeers::readExactly(Socket, int(Content.size()));
            TcpDone = true;
        });
        ConnectTcp(Peer->port());
    } else {
        ConnectSerial(Pty);
        Reader = std::make_unique<PtyReader>(Pty.masterFd());
    }
    TFraSertavo &F = *FFrame;
    F.MnuHexdump16->trigger();
    if (drop) {
        F.BtnSetMultiline->click();
        DropFiles({FileName});
    } else {
        AnswerFileDialog(FileName);
        F.BtnSendFile->click();
        QCOMPARE(RegSettings->RdString(QStringLiteral("Send\rLast File Folder")), FDir.path());
    }
    if (tcp) {
        // The frame sends from the event loop: keep it running while the peer reads.
        QVERIFY(TestCommon::waitUntil([&] { return TcpDone.load(); }, 20000));
        Peer->join();
        QCOMPARE(TcpReceived.size(), Content.size());
        QVERIFY(TcpReceived == Content);
    } else {
        QVERIFY(TestCommon::waitUntil([&] { return Reader->Size() >= Content.size(); }, 20000));
        QTest::qWait(100);
        QCOMPARE(Reader->Size(), Content.size());
        QVERIFY(Reader->Bytes() == Content);
    }
    QVERIFY(TestCommon::waitUntil([&] { return !F.PrgSendFile->isVisible(); }));
    QVERIFY(!F.BtnCancelFile->isVisible());
    QVERIFY(ShownMessages.isEmpty());
    // One line ends it, after the file's last data: name, size and the time it took; also when
    // the TCP peer closes the connection as soon as it has every byte.
    const QRegularExpression Done(
        QStringLiteral("^A [\\d:.]+: Datei gesendet: %1, %2 Bytes in (\\d+\\.\\d{3}) s$")
            .arg(QRegularExpression::escape(FileName))
            .arg(Content.size()),
        QRegularExpression::MultilineOption);
    QVERIFY2(TestCommon::waitUntil([&] { return LogText().contains(Done); }),
             qPrintable(LogText().right(400)));
    // One line names the file and its size; then the data follow in the chosen format.
    const QString Log = LogText();
    const QString Announce = QStringLiteral("Datei senden: %1 (%2 Bytes)").arg(FileName).arg(Content.size());
    QCOMPARE(Log.count(Announce), 1);
    const QString After = Log.mid(Log.indexOf(Announce));
    QVERIFY2(After.contains(QStringLiteral(": 00 01 02 03 04 05 06 07 - 08 09 0A 0B 0C 0D 0E 0F  ")),
             qPrintable(After.left(400)));
    QCOMPARE(Log.count(Done), 1);
    const QRegularExpressionMatch DoneLine = Done.match(Log);
    QVERIFY(!Log.mid(DoneLine.capturedEnd())
                 .contains(QRegularExpression(QStringLiteral("^S "), QRegularExpression::MultilineOption)));
    QVERIFY(DoneLine.captured(1).toDouble() >= 0.0);
}

void TstSendTools::largeFileAsksFirst()
{
    const QString FileName = FDir.filePath(QStringLiteral("large.bin"));
    const QByteArray Content = RandomBytes(1024 * 1024 + 1);
    QVERIFY(WriteFile(FileName, Content));
    const QString Small = FDir.filePath(QStringLiteral("exactly1MB.bin"));
    QVERIFY(WriteFile(Small, Content.left(1024 * 1024)));
    PtyPair Pty;
    ConnectSerial(Pty);
    PtyReader Reader(Pty.masterFd());
    TFraSertavo &F = *FFrame;
    F.BtnSetMultiline->click();

    GAnswer = HxuWin::IDNO;
    DropFiles({FileName});
    QCOMPARE(ShownMessages.size(), 1);
    QCOMPARE(ShownMessages.first().Flags, HxuWin::MB_ICONQUESTION | HxuWin::MB_YESNO);
    QVERIFY(ShownMessages.first().Text.contains(QStringLiteral("1048577 Bytes")));
    QTest::qWait(200);
    QCOMPARE(Reader.Size(), 0);
    QVERIFY(!LogText().contains(QStringLiteral("Datei senden")));

    // Exactly 1 MB goes without a question; with Yes, the larger one follows it.
    GAnswer = HxuWin::IDYES;
    DropFiles({Small, FileName});
    QCOMPARE(ShownMessages.size(), 2);
    // Under ThreadSanitizer, beside another test, the 2 MB through the pty take about a minute.
    QVERIFY(TestCommon::waitUntil([&] { return Reader.Size() >= 2 * Content.size() - 1; }, 180000));
    QVERIFY(Reader.Bytes() == Content.left(1024 * 1024) + Content);
}

void TstSendTools::cancelStopsLargeFile()
{
    const QString FileName = FDir.filePath(QStringLiteral("huge.bin"));
    const QByteArray Content = RandomBytes(4 * 1024 * 1024);
    QVERIFY(WriteFile(FileName, Content));
    PtyPair Pty;
    ConnectSerial(Pty);
    // The line drains at about 100 kB/s: the whole file would take 40 s.
    PtyReader Reader(Pty.masterFd(), 1024, 10);
    TFraSertavo &F = *FFrame;
    GAnswer = HxuWin::IDYES;
    AnswerFileDialog(FileName);
    F.BtnSendFile->click();
    QVERIFY(TestCommon::waitUntil([&] { return Reader.Size() >= 64 * 1024; }, 20000));
    QVERIFY(F.PrgSendFile->isVisible());
    QVERIFY(F.PrgSendFile->value() < F.PrgSendFile->maximum());
    F.BtnCancelFile->click();
    QVERIFY(!F.PrgSendFile->isVisible() && !F.BtnCancelFile->isVisible());
    // What was already handed to the line drains; then nothing more comes.
    QTest::qWait(1500);
    const qsizetype Arrived = Reader.Size();
    QTest::qWait(500);
    QCOMPARE(Reader.Size(), Arrived);
    QVERIFY2(Arrived < Content.size() / 2, qPrintable(QString::number(Arrived)));
    QVERIFY(Reader.Bytes() == Content.left(Arrived));
    QVERIFY2(LogText().contains(QRegularExpression(
                 QStringLiteral("^A .*: Datei senden abgebrochen: %1, \\d+ von 4194304 Bytes gesendet in "
                                "\\d+\\.\\d{3} s$")
                     .arg(QRegularExpression::escape(FileName)),
                 QRegularExpression::MultilineOption)),
             qPrintable(LogText().right(500)));
    QVERIFY(F.IsConnected());
}

// Captures ----------------------------------------------------------------------------------------

void TstSendTools::logCaptureEqualsLog()
{
    const QString FileName = FDir.filePath(QStringLiteral("traffic.log"));
    QFile::remove(FileName);
    TFraSertavo &F = *FFrame;
    F.MnuLogAddSeparator->trigger();
    F.MnuLogClear->trigger();
    StartCapture(F.MnuLogCapture, FileName);
    QCOMPARE(RegSettings->RdString(QStringLiteral("Log\rCapture Folder")), FDir.path());

    // Across two connections, with data in two formats and the frame's own lines.
    for (bool Hex : {false, true}) {
        PtyPair Pty;
        ConnectSerial(Pty);
        if (Hex)
            F.MnuHexdump8->trigger();
        F.EdtSend->setText(QStringLiteral("\u00e4 ^[x"));
        F.BtnSend->click();
        QVERIFY(Pty.writeMaster("OK\r\n\x01\xff"));
        QVERIFY(TestCommon::waitUntil([&] { return F.RecvBuf().endsWith("\x01\xff"); }));
        F.BtnConnect->click();
    }
    F.MnuLogCapture->trigger();
    QVERIFY(!F.MnuLogCapture->isChecked());
    const QString Log = LogText();
    QVERIFY2(Log.startsWith(QStringLiteral(". ")) &&
                 Log.section(QLatin1Char('\n'), 0, 0)
                     .endsWith(QStringLiteral("Log-Aufzeichnung gestartet: ") + FileName),
             qPrintable(Log));
    QVERIFY(Log.section(QLatin1Char('\n'), -2, -2)
                .endsWith(QStringLiteral("Log-Aufzeichnung beendet: ") + FileName));
    QCOMPARE(QString::fromUtf8(ReadFile(FileName)), Log);

    // Lines after the stop stay out of the file; a new capture appends, and the dialog opens in
    // the folder used last.
    F.MnuLogAddSeparator->trigger();
    QString Folder;
    AnswerFileDialog(FileName, &Folder);
    F.MnuLogCapture->trigger();
    QCOMPARE(Folder, FDir.path());
    F.MnuLogAddSeparator->trigger();
    NewFrame(); // closing the program ends the capture too
    const QString Appended = QString::fromUtf8(ReadFile(FileName)).mid(Log.size());
    const QStringList Lines = Appended.split(QLatin1Char('\n'));
    QCOMPARE(Lines.size(), 4);
    QVERIFY(Lines[0].contains(QStringLiteral("Log-Aufzeichnung gestartet")));
    QCOMPARE(Lines[1], QString(51, QLatin1Char('-')));
    QVERIFY(Lines[2].contains(QStringLiteral("Log-Aufzeichnung beendet")));
}

void TstSendTools::logCaptureHasNoLineLimit()
{
    // The pane keeps its last lines only; the capture keeps every line the pane was given.
    const QString FileName = FDir.filePath(QStringLiteral("limit.log"));
    QPlainTextEdit Edit;
    TCaptureFile Capture([](const QString &Message) { QFAIL(qPrintable(Message)); });
    QVERIFY(Capture.Open(FileName, false));
    TCaptureMemo Memo(TPlainTextMemo::Of(&Edit), &Capture);
    TMemoLogger Logger(&Memo, 10);
    QString Expected;
    for (int i = 0; i < 40; ++i) {
        Logger.Log(QStringLiteral("line %1").arg(i), ltInfo);
        Expected += QStringLiteral(". line %1\n").arg(i);
    }
    QVERIFY(Memo.LineCount() <= 11);
    Capture.Close();
    QCOMPARE(QString::fromUtf8(ReadFile(FileName)), Expected);
}

void TstSendTools::captureFileKeepsOrderAcrossLargeBlocks_data()
{
    // Sizes of the writes, in order.
    QTest::addColumn<QList<qsizetype>>("sizes");
    const qsizetype Limit = TCaptureFile::BufferLimit;
    QTest::newRow("small ones only") << QList<qsizetype>{1000, 1, 3000};
    QTest::newRow("large after small") << QList<qsizetype>{1000, Limit + 1, 10};
    QTest::newRow("one that just fills") << QList<qsizetype>{Limit - 10, 10, 5};
    QTest::newRow("large ones back to back") << QList<qsizetype>{2 * Limit, 3 * Limit, 7};
}

// A block that fills the buffer goes to the file at once, behind what waited before it.
void TstSendTools::captureFileKeepsOrderAcrossLargeBlocks()
{
    QFETCH(QList<qsizetype>, sizes);
    const QString FileName = FDir.filePath(QStringLiteral("blocks.bin"));
    TCaptureFile Capture([](const QString &Message) { QFAIL(qPrintable(Message)); });
    QVERIFY(Capture.Open(FileName, false));
    QByteArray Expected;
    qsizetype Buffered = 0;
    for (const qsizetype Size : std::as_const(sizes)) {
        const QByteArray Block = RandomBytes(Size);
        Capture.Write(Block);
        Expected += Block;
        Buffered = Buffered + Size >= TCaptureFile::BufferLimit ? 0 : Buffered + Size;
        // Everything but what is still buffered is in the file already.
        QCOMPARE(ReadFile(FileName).size(), Expected.size() - Buffered);
    }
    Capture.Close();
    QVERIFY(ReadFile(FileName) == Expected);
}

void TstSendTools::rawCaptureAllByteValues()
{
    const QString FileName = FDir.filePath(QStringLiteral("raw.bin"));
    QFile::remove(FileName);
    PtyPair Pty;
    ConnectSerial(Pty);
    TFraSertavo &F = *FFrame;
    QVERIFY(Pty.writeMaster("before"));
    QVERIFY(TestCommon::waitUntil([&] { return F.RecvBuf() == "before"; }));
    StartCapture(F.MnuRecvCapture, FileName);
    const QByteArray Sent = AllByteValues() + RandomBytes(100000) + AllByteValues();
    for (qsizetype At = 0; At < Sent.size(); At += 4000) {
        QVERIFY(Pty.writeMaster(Sent.mid(At, 4000)));
        QVERIFY(
            TestCommon::waitUntil([&] { return F.RecvBuf().size() >= 6 + qMin(At + 4000, Sent.size()); }));
    }
    // Within a second the bytes are in the file even while the capture goes on.
    QVERIFY(TestCommon::waitUntil([&] { return ReadFile(FileName).size() == Sent.size(); }, 2000));
    F.MnuRecvCapture->trigger();
    QVERIFY(ReadFile(FileName) == Sent);
    QVERIFY(LogText().contains(QStringLiteral("Empfangsaufzeichnung beendet: ") + FileName));
}

void TstSendTools::captureFailureStops_data()
{
    QTest::addColumn<QString>("where");
    QTest::newRow("full device") << "full";
    QTest::newRow("small tmpfs") << "tmpfs";
    QTest::newRow("folder removed") << "removed";
}

void TstSendTools::captureFailureStops()
{
    QFETCH(QString, where);
    QTemporaryDir Dir;
    const QString Folder = Dir.filePath(QStringLiteral("capture"));
    QVERIFY(QDir().mkpath(Folder));
    QString FileName = Folder + QStringLiteral("/log.txt");
    bool Mounted = false;
    auto Unmount = qScopeGuard([&] {
        if (Mounted)
            QProcess::execute(QStringLiteral("umount"), {Folder});
    });
    if (where == QLatin1String("full")) {
        FileName = QStringLiteral("/dev/full");
        if (!QFileInfo(FileName).isWritable())
            QSKIP("no /dev/full here");
    } else if (where == QLatin1String("tmpfs")) {
        if (::geteuid() != 0)
            QSKIP("mounting a tmpfs needs root");
        if (QProcess::execute(QStringLiteral("mount"),
                              {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                               QStringLiteral("size=16k"), QStringLiteral("tmpfs"), Folder}) != 0)
            QSKIP("this machine does not let the test mount a tmpfs");
        Mounted = true;
    }
    TFraSertavo &F = *FFrame;
    StartCapture(F.MnuLogCapture, FileName);
    if (where == QLatin1String("removed"))
        QVERIFY(QDir(Folder).removeRecursively());
    // More than the small file system holds, written over more than one flush interval.
    for (int Round = 0; Round < 8; ++Round) {
        for (int i = 0; i < 100; ++i)
            F.MnuLogAddSeparator->trigger();
        QTest::qWait(TCaptureFile::FlushIntervalMs / 2);
    }
    QVERIFY(TestCommon::waitUntil([&] { return !F.MnuLogCapture->isChecked(); }, 3000));
    QTest::qWait(TCaptureFile::FlushIntervalMs * 2);
    // A notice above the log says it, not a box: the failure may come while the frame takes what
    // was received, and a box there would stop everything behind it.
    QVERIFY(ShownMessages.isEmpty());
    auto *Notice = F.findChild<QLabel *>(QStringLiteral("LblCaptureNotice"));
    QVERIFY(Notice && Notice->isVisible());
    const QString Message = Notice->text();
    QVERIFY2(
        Message.startsWith(QStringLiteral("Die Aufzeichnung in die Datei %1 wurde beendet: ").arg(FileName)),
        qPrintable(Message));
    const QString Reason = where == QLatin1String("removed") ? QStringLiteral("ist nicht mehr vorhanden.")
                                                             : QString::fromLocal8Bit(::strerror(ENOSPC));
    QVERIFY2(Message.endsWith(Reason), qPrintable(Message));
    // One error line, with the message.
    QCOMPARE(LogText().count(QStringLiteral("\nE ")), 1);
    QVERIFY2(LogText().contains(QStringLiteral(": ") + Message + QLatin1Char('\n')),
             qPrintable(LogText().right(300)));
    // The program goes on: the pane keeps taking lines, and a new capture can start.
    F.MnuLogAddSeparator->trigger();
    QVERIFY(LogText().endsWith(QString(51, QLatin1Char('-')) + QLatin1Char('\n')));
    const QString Next = FDir.filePath(QStringLiteral("after-failure.log"));
    QFile::remove(Next);
    StartCapture(F.MnuLogCapture, Next);
    QVERIFY(!Notice->isVisible());
    F.MnuLogCapture->trigger();
    QVERIFY(ReadFile(Next).contains("Log-Aufzeichnung beendet"));
}

QTEST_MAIN(TstSendTools)
#include "tst_hxusendtools.moc"
