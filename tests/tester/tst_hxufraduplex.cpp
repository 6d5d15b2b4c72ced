// The frame on its connection under load, against real peers: large sends that the peer answers
// while they go, peers that read slowly or hold the line, cancelling, a window that is busy or
// shows a box, and a capture that fails in the middle of a flood.
#include "LoopbackPeers.h"
#include "MsgBoxRecorder.h"
#include "PtyPair.h"
#include "TestCommon.h"

#include "settings/HxuMisc.h"
#include "settings/HxuSettings.h"
#include "tester/HxuCapture.h"
#include "tester/HxuFraSertavo.h"
#include "ui/HxuCmpStandard.h"
#include "ui/HxuVCL.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace LoopbackPeers;
using TestCommon::ShownMessages;

namespace {

// Under ThreadSanitizer every access is checked, at a tenth of the speed: the volumes shrink.
#if defined(__SANITIZE_THREAD__)
constexpr qint64 VolumeDivisor = 8;
#else
constexpr qint64 VolumeDivisor = 1;
#endif

// Bytes that tell their place: a lost, doubled or reordered block shows.
QByteArray Pattern(qint64 Size)
{
    QByteArray Bytes(Size, Qt::Uninitialized);
    for (qint64 i = 0; i < Size; ++i)
        Bytes[i] = char((i * 7 + i / 251) & 0xFF);
    return Bytes;
}

// Text lines that tell their place.
QByteArray Lines(qint64 Size, char Tag)
{
    QByteArray Text;
    for (int i = 0; Text.size() < Size; ++i)
        Text += Tag + QByteArray::number(i).rightJustified(60, '.') + "\r\n";
    Text.truncate(Size);
    return Text;
}

// Reads at about BytesPerSecond until the peer closes or Stop is set; Got holds what came.
void ReadPaced(int Fd, qint64 BytesPerSecond, QByteArray &Got, std::atomic<bool> &Stop,
               const QByteArray &EndMark = QByteArray())
{
    const qint64 Slice = qMax<qint64>(BytesPerSecond / 20, 1);
    QByteArray Buffer(int(Slice), '\0');
    while (!Stop) {
        pollfd P{Fd, POLLIN, 0};
        if (::poll(&P, 1, 50) <= 0)
            continue;
        const ssize_t N = ::read(Fd, Buffer.data(), size_t(Slice));
        if (N <= 0)
            return;
        Got.append(Buffer.constData(), N);
        if (!EndMark.isEmpty() && Got.endsWith(EndMark))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

} // namespace

class TstFraDuplex : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void tcpEchoOfALargeSend();
    void ptySendWhilePeerWrites();
    void slowReadersTakeTheSend_data();
    void slowReadersTakeTheSend();
    void heldLineWaitsThenGoesOrIsCancelled();
    void cancelInTheMiddleOfASend();
    void busyWindowHoldsTheTcpPeer();
    void boxOpenUnderAFlood();
    void captureFailsDuringAFloodAndPeerCloses();

private:
    void ConnectTcp(int Port);
    // Ends the frame's connection, so that a peer waiting for its end can finish.
    void Hangup()
    {
        if (FFrame->IsConnected())
            FFrame->BtnConnectTcp->click();
    }
    void ConnectSerial(const PtyPair &Pty, const QString &Flow = QStringLiteral("Keine"));
    void StartCapture(QAction *Item, const QString &FileName);
    QString LogText() const
    {
        return FFrame->LogStore().Text().replace(QLatin1String("\r\n"), QLatin1String("\n"));
    }

    std::unique_ptr<TFraSertavo> FFrame;
};

void TstFraDuplex::initTestCase()
{
    InitSettings(QStringLiteral("Software/Vorlix/Sertavo"), false, QString());
    QVERIFY(RegSettings);
    RegisterMsgBoxProcs(TestCommon::RecordMsgBox, nullptr, nullptr);
}

void TstFraDuplex::init()
{
    for (const char *Section : {"COM Port", "TCP Port", "Send", "Log", "Receive"})
        RegSettings->DelSection(QLatin1String(Section));
    ShownMessages.clear();
    FFrame = std::make_unique<TFraSertavo>();
    FFrame->show();
    FFrame->Initialize(QString());
}

void TstFraDuplex::cleanup()
{
    FFrame.reset();
}

void TstFraDuplex::ConnectTcp(int Port)
{
    FFrame->EdtHost->setText(QStringLiteral("127.0.0.1"));
    FFrame->EdtPort->SetAsInteger(Port);
    FFrame->BtnConnectTcp->click();
    QVERIFY2(FFrame->IsConnected(), qPrintable(LogText()));
}

void TstFraDuplex::ConnectSerial(const PtyPair &Pty, const QString &Flow)
{
    FFrame->CmbComPort->setEditText(Pty.slavePath());
    FFrame->CmbBaudRate->setEditText(QStringLiteral("9600"));
    FFrame->CmbFlow->setCurrentIndex(FFrame->CmbFlow->findText(Flow));
    FFrame->BtnConnect->click();
    QVERIFY2(FFrame->IsConnected(), qPrintable(LogText()));
}

void TstFraDuplex::StartCapture(QAction *Item, const QString &FileName)
{
    // Picks the file in the dialog, and says yes when it asks whether to overwrite it.
    QTimer Poll;
    bool Picked = false;
    connect(&Poll, &QTimer::timeout, this, [&] {
        QWidget *Modal = QApplication::activeModalWidget();
        if (auto *Box = qobject_cast<QMessageBox *>(Modal)) {
            if (QAbstractButton *Yes = Box->button(QMessageBox::Yes))
                Yes->click();
        } else if (auto *Dialog = qobject_cast<QFileDialog *>(Modal); Dialog && !Picked) {
            Picked = true;
            Dialog->selectFile(FileName);
            static_cast<QDialog *>(Dialog)->accept();
        }
    });
    Poll.start(10);
    Item->trigger();
    Poll.stop();
    QVERIFY2(Item->isChecked(), qPrintable(LogText()));
}

// The echo peer answers every byte while the send goes on: the send completes, every echoed byte
// reaches the receive capture in order, and the window takes keys throughout.
void TstFraDuplex::tcpEchoOfALargeSend()
{
    const qint64 Size = (qint64(64) << 20) / VolumeDivisor;
    TcpPeerThread Peer([](int &Fd) {
        QByteArray Buffer(256 * 1024, '\0');
        for (;;) {
            const ssize_t N = ::read(Fd, Buffer.data(), size_t(Buffer.size()));
            if (N <= 0 || !writeAll(Fd, Buffer.left(int(N))))
                return;
        }
    });
    ConnectTcp(Peer.port());
    auto Hungup = qScopeGuard([this] { Hangup(); });
    TFraSertavo &F = *FFrame;
    QTemporaryDir Dir;
    const QString Capture = Dir.filePath(QStringLiteral("echo.bin"));
    StartCapture(F.MnuRecvCapture, Capture);

    const QByteArray Data = Pattern(Size);
    F.EdtSend->setFocus();
    F.EdtSend->clear();
    int Keys = 0;
    QTimer Typist;
    connect(&Typist, &QTimer::timeout, [&] {
        QTest::keyClick(F.EdtSend, Qt::Key_K);
        ++Keys;
    });
    Typist.start(50);
    QVERIFY(F.SendOnChannel(Data) != 0);
    QVERIFY2(TestCommon::waitUntil([&] { return F.ReceivedTotal() >= Size; }, 240000),
             qPrintable(QString::number(F.ReceivedTotal())));
    Typist.stop();
    QVERIFY(TestCommon::waitUntil([&] { return !F.Sending(); }));
    QVERIFY(ShownMessages.isEmpty());
    QCOMPARE(F.ReceivedTotal(), Size);
    // Keys typed while the send went on are all in the field.
    QVERIFY2(Keys > 0, qPrintable(QString::number(Keys)));
    QCOMPARE(F.EdtSend->text(), QString(Keys, QLatin1Char('k')));

    F.MnuRecvCapture->trigger();
    QFile File(Capture);
    QVERIFY(File.open(QIODevice::ReadOnly));
    QCOMPARE(File.size(), Size);
    QVERIFY(File.readAll() == Data);
    QVERIFY(F.IsConnected());
}

// A serial peer that writes all the time while a large multi-line text goes to it: nothing is lost
// either way.
void TstFraDuplex::ptySendWhilePeerWrites()
{
    PtyPair Pty;
    QVERIFY(Pty.isValid());
    ConnectSerial(Pty);
    TFraSertavo &F = *FFrame;
    const QByteArray Ours = Lines(100 * 1024, 'o');
    const QByteArray Theirs = Lines(100 * 1024, 't');
    QByteArray Got;
    std::thread Peer([&] {
        qint64 Written = 0;
        QByteArray Buffer(4096, '\0');
        while (Got.size() < Ours.size() || Written < Theirs.size()) {
            if (Written < Theirs.size()) {
                const ssize_t N = ::write(Pty.masterFd(), Theirs.constData() + Written,
                                          size_t(qMin<qint64>(1024, Theirs.size() - Written)));
                if (N > 0)
                    Written += N;
            }
            pollfd P{Pty.masterFd(), POLLIN, 0};
            if (::poll(&P, 1, 5) > 0) {
                const ssize_t N = ::read(Pty.masterFd(), Buffer.data(), size_t(Buffer.size()));
                if (N <= 0)
                    return;
                Got.append(Buffer.constData(), N);
            }
        }
    });
    auto Join = qScopeGuard([&] {
        if (Peer.joinable())
            Peer.join();
    });
    F.BtnSetMultiline->click();
    F.MmoSend->setPlainText(QString::fromLatin1(Ours).replace(QLatin1String("\r\n"), QLatin1String("\n")));
    F.BtnSend2->click();
    QVERIFY2(TestCommon::waitUntil([&] { return F.ReceivedTotal() >= Theirs.size(); }, 60000),
             qPrintable(QString::number(F.ReceivedTotal())));
    Peer.join();
    QCOMPARE(Got.size(), Ours.size());
    QVERIFY(Got == Ours);
    QVERIFY(F.RecvBuf() == Theirs);
    QVERIFY(TestCommon::waitUntil([&] { return !F.Sending(); }));
    QVERIFY(ShownMessages.isEmpty());
}

void TstFraDuplex::slowReadersTakeTheSend_data()
{
    QTest::addColumn<bool>("serial");
    QTest::addColumn<qint64>("rate");
    QTest::addColumn<qint64>("size");
    // Each far longer than the stall bound (the socket's buffers take a few MB at once): a peer that
    // takes data, however slowly, is never timed out.
    QTest::newRow("TCP peer at 1 MB/s, 8 MB")
        << false << qint64(1024 * 1024) << qint64(8) * 1024 * 1024 / VolumeDivisor;
    QTest::newRow("pty at 960 B/s, 12 KB") << true << qint64(960) << qint64(12 * 1024);
}

void TstFraDuplex::slowReadersTakeTheSend()
{
    QFETCH(bool, serial);
    QFETCH(qint64, rate);
    QFETCH(qint64, size);
    const QByteArray Data = Pattern(size);
    QByteArray Got;
    std::atomic<bool> Stop{false};
    std::unique_ptr<TcpPeerThread> Peer;
    PtyPair Pty;
    std::thread Reader;
    auto Join = qScopeGuard([&] {
        Stop = true;
        if (Reader.joinable())
            Reader.join();
    });
    if (serial) {
        // raw, so that the line discipline passes every byte as it is
        QVERIFY(Pty.isValid());
        ConnectSerial(Pty);
        Reader = std::thread([&] { ReadPaced(Pty.masterFd(), rate, Got, Stop); });
    } else {
        Peer = std::make_unique<TcpPeerThread>([&](int &Fd) {
            // a small receive buffer, so that the send must wait for the reader
            const int Small = 16 * 1024;
            ::setsockopt(Fd, SOL_SOCKET, SO_RCVBUF, &Small, sizeof Small);
            ReadPaced(Fd, rate, Got, Stop);
        });
        ConnectTcp(Peer->port());
    }
    TFraSertavo &F = *FFrame;
    QVERIFY(F.SendOnChannel(Data) != 0);
    const int Bound = int(size * 1000 / rate) * 5 + 20000;
    QVERIFY2(TestCommon::waitUntil([&] { return !F.Sending(); }, Bound), qPrintable(LogText().right(500)));
    QVERIFY2(ShownMessages.isEmpty(), ShownMessages.isEmpty() ? "" : qPrintable(ShownMessages.first().Text));
    if (serial) {
        QVERIFY(TestCommon::waitUntil([&] { return Got.size() >= Data.size(); }, Bound));
    } else {
        // what is still in the peer's buffer arrives once the connection closes
        F.BtnConnectTcp->click();
        Peer->join();
    }
    QCOMPARE(Got.size(), Data.size());
    QVERIFY(Got == Data);
}

// The peer holds the line with XOFF: the send waits as long as it holds, the frame says it is held
// and offers "Abbrechen", keys typed meanwhile stay; after XON everything arrives. A second hold is
// cancelled by the user: no error, and the connection goes on.
void TstFraDuplex::heldLineWaitsThenGoesOrIsCancelled()
{
    PtyPair Pty;
    QVERIFY(Pty.isValid());
    ConnectSerial(Pty, QStringLiteral("XON/XOFF"));
    TFraSertavo &F = *FFrame;
    auto *Held = F.findChild<QLabel *>(QStringLiteral("LblSendHeld"));
    auto *Cancel = F.findChild<QPushButton *>(QStringLiteral("BtnCancelFile"));
    QVERIFY(Held && Cancel);
    QVERIFY(Pty.writeMaster(QByteArray(1, '\x13')));
    QThread::msleep(100);
    const QByteArray Text = Lines(64 * 1024, 'h');
    F.BtnSetMultiline->click();
    F.MmoSend->setPlainText(QString::fromLatin1(Text).replace(QLatin1String("\r\n"), QLatin1String("\n")));
    F.BtnSend2->click();
    QVERIFY(TestCommon::waitUntil([&] { return F.SendHeld(); }, 5000));
    QVERIFY(Held->isVisible() && Cancel->isVisible());
    QCOMPARE(Held->text(), QStringLiteral("Gehalten"));
    // Far beyond the stall bound: nothing fails, and the composer takes what is typed.
    F.BtnSetSingleLine->click();
    F.EdtSend->setFocus();
    QTest::keyClicks(F.EdtSend, QStringLiteral("typed"));
    QTest::qWait(2500);
    QVERIFY(ShownMessages.isEmpty());
    QVERIFY(F.Sending());
    QCOMPARE(F.EdtSend->text(), QStringLiteral("typed"));
    F.BtnSend->click();

    QVERIFY(Pty.writeMaster(QByteArray(1, '\x11')));
    const QByteArray Got = Pty.readMaster(int(Text.size()) + 7, 20000);
    QVERIFY(Got == Text + "typed\r\n");
    QVERIFY(TestCommon::waitUntil([&] { return !F.Sending() && !Held->isVisible(); }));
    QVERIFY(!Cancel->isVisible());

    // Held again, and the user gives up.
    QVERIFY(Pty.writeMaster(QByteArray(1, '\x13')));
    QThread::msleep(100);
    F.BtnSetMultiline->click();
    F.BtnSend2->click();
    QVERIFY(TestCommon::waitUntil([&] { return F.SendHeld(); }, 5000));
    Cancel->click();
    QVERIFY(TestCommon::waitUntil([&] { return !F.Sending(); }, 2000));
    QVERIFY(!Held->isVisible());
    QVERIFY(ShownMessages.isEmpty());
    QVERIFY(F.IsConnected());
}

// "Abbrechen" in the middle of a large send: it stops at once, what was written stays written, and
// the connection takes the next send.
void TstFraDuplex::cancelInTheMiddleOfASend()
{
    QByteArray Got;
    std::atomic<bool> Stop{false};
    TcpPeerThread Peer([&](int &Fd) { ReadPaced(Fd, 2 * 1024 * 1024, Got, Stop, "after\r\n"); });
    auto StopPeer = qScopeGuard([&] { Stop = true; });
    ConnectTcp(Peer.port());
    auto Hungup = qScopeGuard([this] { Hangup(); });
    TFraSertavo &F = *FFrame;
    const qint64 Size = qint64(64) << 20;
    QVERIFY(F.SendOnChannel(QByteArray(Size, 'c')) != 0);
    QVERIFY(
        TestCommon::waitUntil([&] { return F.PrgSendFile->isVisible() && F.BtnCancelFile->isVisible(); }));
    QTest::qWait(300);
    F.BtnCancelFile->click();
    QVERIFY(TestCommon::waitUntil([&] { return !F.Sending(); }, 2000));
    QVERIFY(!F.PrgSendFile->isVisible());
    QVERIFY(ShownMessages.isEmpty());
    QVERIFY(F.IsConnected());
    F.EdtSend->setText(QStringLiteral("after"));
    F.BtnSend->click();
    Peer.join();
    QVERIFY2(Got.endsWith("after\r\n"), qPrintable(QString::number(Got.size())));
    QVERIFY2(Got.size() < Size, qPrintable(QString::number(Got.size())));
    QVERIFY(Got.left(Got.size() - 7).count('c') == Got.size() - 7);
    QVERIFY(TestCommon::waitUntil([&] { return LogText().contains(QStringLiteral(": after^M^J")); }));
}

// A window that takes nothing for seconds holds the TCP peer back instead of piling up what it
// sends; afterwards every byte is shown, in order.
void TstFraDuplex::busyWindowHoldsTheTcpPeer()
{
    std::atomic<qint64> Written{0};
    std::atomic<bool> Stop{false};
    TcpPeerThread Peer([&](int &Fd) {
        const QByteArray Block = Pattern(64 * 1024);
        while (!Stop) {
            pollfd P{Fd, POLLOUT, 0};
            if (::poll(&P, 1, 50) <= 0)
                continue;
            const ssize_t N = ::send(Fd, Block.constData(), size_t(Block.size()), MSG_DONTWAIT);
            if (N < 0 && errno != EAGAIN)
                return;
            if (N > 0)
                Written += N;
        }
    });
    auto StopPeer = qScopeGuard([&] { Stop = true; });
    ConnectTcp(Peer.port());
    auto Hungup = qScopeGuard([this] { Hangup(); });
    TFraSertavo &F = *FFrame;
    QVERIFY(TestCommon::waitUntil([&] { return F.ReceivedTotal() > 0; }));
    const qint64 Before = Written;
    QThread::sleep(3); // the window's thread is busy
    const qint64 During = Written - Before;
    // What the view's mailbox holds and the sockets buffer, not three seconds of a loopback flood.
    QVERIFY2(During < qint64(64) << 20, qPrintable(QString::number(During)));
    QTest::qWait(500);
    QVERIFY(Written > Before + During);
    Stop = true;
    Peer.join();
    QVERIFY(TestCommon::waitUntil([&] { return F.ReceivedTotal() == Written; }, 20000));
}

// A box left open under a flood: the view goes on taking what comes and stays within its cap.
void TstFraDuplex::boxOpenUnderAFlood()
{
    std::atomic<bool> Stop{false};
    TcpPeerThread Peer([&](int &Fd) {
        const QByteArray Block = Lines(64 * 1024, 'f');
        while (!Stop && writeAll(Fd, Block)) {
        }
    });
    auto StopPeer = qScopeGuard([&] { Stop = true; });
    ConnectTcp(Peer.port());
    auto Hungup = qScopeGuard([this] { Hangup(); });
    TFraSertavo &F = *FFrame;
    F.findChild<QAction *>(QStringLiteral("MnuLogClear"))->trigger();
    qint64 AtOpen = 0, AtClose = 0;
    QDialog Box(&F);
    QTimer::singleShot(0, &F, [&] {
        AtOpen = F.ReceivedTotal();
        QTimer::singleShot(4000, &Box, [&] {
            AtClose = F.ReceivedTotal();
            Box.accept();
        });
        Box.exec();
    });
    QVERIFY(TestCommon::waitUntil([&] { return AtClose > 0; }, 20000));
    Stop = true;
    QVERIFY2(AtClose - AtOpen > qint64(8) << 20, qPrintable(QString::number(AtClose - AtOpen)));
    QVERIFY(F.RecvBuf().size() <= F.RecvStore().Cap());
    QVERIFY(F.LogStore().LineCount() <=
            TFraSertavo::MemoLoggerMaxLines + TFraSertavo::MemoLoggerMaxLines / 5);
}

// The receive capture fails while a flood comes in, and the peer closes while the notice shows:
// nothing crashes, the connection ends as a closed one does, and the file keeps what reached it. A
// small file system that fills up stands for the full disk (a receive capture starts its file
// afresh, so the dialog would ask before it took an existing one such as /dev/full).
void TstFraDuplex::captureFailsDuringAFloodAndPeerCloses()
{
    QTemporaryDir Dir;
    const QString Folder = Dir.filePath(QStringLiteral("capture"));
    QVERIFY(QDir().mkpath(Folder));
    const QString FileName = Folder + QStringLiteral("/recv.bin");
    if (::geteuid() != 0)
        QSKIP("mounting a tmpfs needs root");
    if (QProcess::execute(QStringLiteral("mount"),
                          {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                           QStringLiteral("size=1m"), QStringLiteral("tmpfs"), Folder}) != 0)
        QSKIP("this machine does not let the test mount a tmpfs");
    auto Unmount = qScopeGuard([&] { QProcess::execute(QStringLiteral("umount"), {Folder}); });
    const QByteArray Flood = Pattern(8 * 1024 * 1024);
    std::atomic<bool> Go{false}, Close{false};
    TcpPeerThread Peer([&](int &Fd) {
        while (!Go && !Close)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Never blocked in a write: it closes as soon as it is told, however full the line is.
        qint64 Offset = 0;
        while (!Close && Offset < qint64(64) * Flood.size()) {
            pollfd P{Fd, POLLOUT, 0};
            if (::poll(&P, 1, 20) <= 0)
                continue;
            const qint64 At = Offset % Flood.size();
            const ssize_t N = ::send(Fd, Flood.constData() + At, size_t(Flood.size() - At), MSG_DONTWAIT);
            if (N < 0 && errno != EAGAIN)
                return;
            if (N > 0)
                Offset += N;
        }
        while (!Close)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
    auto Release = qScopeGuard([&] { Close = true; });
    ConnectTcp(Peer.port());
    auto Hungup = qScopeGuard([this] { Hangup(); });
    TFraSertavo &F = *FFrame;
    StartCapture(F.MnuRecvCapture, FileName);
    Go = true;
    auto *Notice = F.findChild<QLabel *>(QStringLiteral("LblCaptureNotice"));
    QVERIFY(Notice);
    QVERIFY(TestCommon::waitUntil([&] { return Notice->isVisible(); }, 30000));
    QVERIFY(!F.MnuRecvCapture->isChecked());
    Close = true;
    Peer.join();
    QVERIFY(TestCommon::waitUntil([&] { return !F.IsConnected(); }, 30000));
    QVERIFY(ShownMessages.isEmpty());
    QVERIFY(Notice->isVisible());
    // (Its log line has long scrolled off the capped pane under the flood.)
    QVERIFY2(Notice->text().contains(FileName), qPrintable(Notice->text()));
    QVERIFY(LogText().trimmed().endsWith(QString(51, QLatin1Char('-'))));
    QFile File(FileName);
    QVERIFY(File.open(QIODevice::ReadOnly));
    const QByteArray Kept = File.readAll();
    QVERIFY(Kept.size() > 0);
    QVERIFY(Flood.startsWith(Kept));
}

QTEST_MAIN(TstFraDuplex)
#include "tst_hxufraduplex.moc"
