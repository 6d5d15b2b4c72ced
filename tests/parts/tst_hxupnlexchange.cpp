// The exchange area in the frame: a file run on the window's connection against a loopback peer,
// its steps' states, Stop, and a session by hand saved as an exchange file that the program
// replays headless against the same peer.
#include "LoopbackPeers.h"
#include "MsgBoxRecorder.h"
#include "TestCommon.h"

#include "settings/HxuMisc.h"
#include "settings/HxuSettings.h"
#include "tester/HxuFraSertavo.h"
#include "ui/HxuCmpStandard.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <sys/socket.h>

namespace {

// The step list's rows, top level and nested, as "id state" in order.
QStringList StepStates(const QTreeWidget *List)
{
    QStringList States;
    for (QTreeWidgetItemIterator It(const_cast<QTreeWidget *>(List)); *It; ++It)
        States << (*It)->text(0) + QLatin1Char(' ') + (*It)->text(1);
    return States;
}

QString WriteFile(const QTemporaryDir &Dir, const QString &Name, const QByteArray &Text)
{
    QFile File(Dir.filePath(Name));
    if (!File.open(QIODevice::WriteOnly))
        return QString();
    File.write(Text);
    return File.fileName();
}

// Answers the next file dialog with FileName.
void AnswerFileDialog(QObject *Owner, const QString &FileName)
{
    auto *Poll = new QTimer(Owner);
    QObject::connect(Poll, &QTimer::timeout, Owner, [=] {
        auto *Dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!Dialog)
            return;
        Poll->stop();
        Poll->deleteLater();
        Dialog->selectFile(FileName);
        static_cast<QDialog *>(Dialog)->accept();
    });
    Poll->start(10);
}

} // namespace

class TstPnlExchange : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void runShowsSteps_data();
    void runShowsSteps();
    void stopEndsRun();
    void savedSessionReplaysHeadless();

private:
    void ConnectTcp(int Port);
    template <typename T> T *Control(const char *Name) const
    {
        T *Found = FFrame->findChild<T *>(QLatin1String(Name));
        if (!Found)
            qFatal("no control %s", Name);
        return Found;
    }
    QString LogText() const { return FFrame->LogStore().Text(); }

    std::unique_ptr<TFraSertavo> FFrame;
    QTemporaryDir FDir;
};

void TstPnlExchange::initTestCase()
{
    InitSettings(QStringLiteral("Software/Vorlix/Sertavo"), false, QString());
    QVERIFY(RegSettings);
    RegisterMsgBoxProcs(TestCommon::RecordMsgBox, nullptr, nullptr);
    QVERIFY(FDir.isValid());
}

void TstPnlExchange::init()
{
    FFrame = std::make_unique<TFraSertavo>();
    FFrame->show();
    FFrame->Initialize(QString());
}

void TstPnlExchange::cleanup()
{
    FFrame.reset();
}

void TstPnlExchange::ConnectTcp(int Port)
{
    FFrame->EdtHost->setText(QStringLiteral("127.0.0.1"));
    FFrame->EdtPort->SetAsInteger(Port);
    FFrame->BtnConnectTcp->click();
    QVERIFY2(FFrame->IsConnected(), qPrintable(LogText()));
}

void TstPnlExchange::runShowsSteps_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QStringList>("states");
    QTest::addColumn<QString>("verdict");
    QTest::newRow("passes") << QByteArray("PONG\r\n")
                            << QStringList{"1 bestanden", "2 bestanden", "3 bestanden"}
                            << QStringLiteral("Bestanden: 3 Schritte");
    // The third step never runs: the failed expectation ends the steps, and the run.
    QTest::newRow("fails") << QByteArray("NOPE\r\n")
                           << QStringList{"1 bestanden", "2 fehlgeschlagen", "3 übersprungen"}
                           << QStringLiteral("Fehlgeschlagen: 1 von 3 Schritten");
}

void TstPnlExchange::runShowsSteps()
{
    QFETCH(QByteArray, reply);
    QFETCH(QStringList, states);
    QFETCH(QString, verdict);
    LoopbackPeers::TcpPeerThread Peer([reply](int &Socket) {
        if (LoopbackPeers::readExactly(Socket, 6) == "PING\r\n")
            LoopbackPeers::writeAll(Socket, reply);
        LoopbackPeers::readUntilClosed(Socket);
    });
    // A failed check returns early: the frame's connection closes before the peer waits for it.
    const auto CloseFirst = qScopeGuard([this] { FFrame.reset(); });
    // The file names a connection of its own, on which nothing listens: the window's is used.
    const QString File = WriteFile(FDir, QStringLiteral("ping.yaml"),
                                   QStringLiteral(R"(connect: tcp:127.0.0.1:%1
timeout: 2000
steps:
  - send: "PING^M^J"
  - expect: "PONG"
  - send: "BYE^M^J"
)")
                                       .arg(LoopbackPeers::unusedPort())
                                       .toUtf8());
    ConnectTcp(Peer.port());
    auto *Steps = Control<QTreeWidget>("LstExchangeSteps");
    auto *Start = Control<QPushButton>("BtnExchangeStart");
    Control<QLineEdit>("EdtExchangeFile")->setText(File);
    QVERIFY(Start->isEnabled());
    Start->click();
    QTRY_COMPARE(Control<QLabel>("LblExchangeState")->text(), verdict);
    QCOMPARE(StepStates(Steps), states);
    // Steps that ran show their time; the failed one says why.
    QVERIFY(!Steps->topLevelItem(0)->text(2).isEmpty());
    if (verdict.startsWith(QLatin1String("Fehl")))
        QVERIFY2(Steps->topLevelItem(1)->text(3).contains(QLatin1String("NOPE")),
                 qPrintable(Steps->topLevelItem(1)->text(3)));
    // The runner's traffic shows in the window's log like the user's own.
    QTRY_VERIFY2(LogText().contains(QLatin1String("PING^M^J")), qPrintable(LogText()));
    QTRY_VERIFY2(LogText().contains(QString::fromLatin1(reply.left(4))), qPrintable(LogText()));
    QVERIFY(Start->isEnabled() && !Control<QPushButton>("BtnExchangeStop")->isEnabled());
    FFrame->BtnConnectTcp->click();
    QVERIFY(!Start->isEnabled());
}

void TstPnlExchange::stopEndsRun()
{
    LoopbackPeers::TcpPeerThread Peer([](int &Socket) { LoopbackPeers::readUntilClosed(Socket); });
    const auto CloseFirst = qScopeGuard([this] { FFrame.reset(); });
    const QString File = WriteFile(FDir, QStringLiteral("long.yaml"), R"(steps:
  - send: "HELLO"
  - expect: "never"
    timeout: 60000
  - send: "AFTER"
)");
    ConnectTcp(Peer.port());
    Control<QLineEdit>("EdtExchangeFile")->setText(File);
    Control<QPushButton>("BtnExchangeStart")->click();
    auto *Steps = Control<QTreeWidget>("LstExchangeSteps");
    QTRY_COMPARE(Steps->topLevelItem(1)->text(1), QStringLiteral("läuft"));
    auto *Stop = Control<QPushButton>("BtnExchangeStop");
    QVERIFY(Stop->isEnabled());
    Stop->click();
    QCOMPARE(StepStates(Steps), (QStringList{"1 bestanden", "2 fehlgeschlagen", "3 übersprungen"}));
    QVERIFY(!Stop->isEnabled());
    QVERIFY(!LogText().contains(QLatin1String("AFTER")));
    // A run stopped by the connection's end: the window closes it in the middle of a step.
    Control<QPushButton>("BtnExchangeStart")->click();
    QTRY_COMPARE(Steps->topLevelItem(1)->text(1), QStringLiteral("läuft"));
    FFrame->BtnConnectTcp->click();
    QCOMPARE(StepStates(Steps), (QStringList{"1 bestanden", "2 fehlgeschlagen", "3 übersprungen"}));
    QVERIFY2(Steps->topLevelItem(1)->text(3).contains(QLatin1String("closed")),
             qPrintable(Steps->topLevelItem(1)->text(3)));
    QVERIFY(!Control<QPushButton>("BtnExchangeStop")->isEnabled());
}

void TstPnlExchange::savedSessionReplaysHeadless()
{
    const QString Socat = TestCommon::findProgram(QStringLiteral("socat"));
    QVERIFY2(!Socat.isEmpty(), "socat is installed by scripts/bootstrap");
    // An echo peer that serves one connection after the other: the window's, then the replay's.
    const quint16 Port = LoopbackPeers::unusedPort();
    LoopbackPeers::SocatPeer Peer;
    QVERIFY(Peer.start(
        {QStringLiteral("TCP-LISTEN:%1,bind=127.0.0.1,reuseaddr,fork").arg(Port), QStringLiteral("PIPE")}));
    ConnectTcp(Port);
    auto *Save = Control<QPushButton>("BtnExchangeSave");
    QVERIFY(!Save->isEnabled());
    // Two requests by hand, the second with bytes that only hex keeps exact.
    for (const char *Line : {"HELLO", "^B$ x^C"}) {
        const qint64 Before = FFrame->ReceivedTotal();
        FFrame->EdtSend->setText(QString::fromLatin1(Line));
        FFrame->BtnSend->click();
        QTRY_VERIFY2(FFrame->ReceivedTotal() >= Before + qint64(qstrlen(Line)), qPrintable(LogText()));
    }
    QVERIFY(Save->isEnabled());
    const QString FileName = FDir.filePath(QStringLiteral("session.yaml"));
    AnswerFileDialog(this, FileName);
    Save->click();
    QTRY_COMPARE(Control<QLabel>("LblExchangeState")->text(),
                 QStringLiteral("Gespeichert: %1").arg(FileName));
    QFile Saved(FileName);
    QVERIFY(Saved.open(QIODevice::ReadOnly));
    const QString Text = QString::fromUtf8(Saved.readAll());
    QVERIFY2(Text.contains(QStringLiteral("connect: tcp:127.0.0.1:%1\n").arg(Port)), qPrintable(Text));
    const qsizetype Send = Text.indexOf(QLatin1String("send: \"HELLO\\r\\n\""));
    const qsizetype Expect = Text.indexOf(QLatin1String("expect: \"HELLO\\r\\n\""));
    QVERIFY2(Send > 0 && Expect > Send, qPrintable(Text));
    FFrame->BtnConnectTcp->click();

    // The program replays it headless against the same peer.
    QProcess Program;
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.remove(QStringLiteral("DISPLAY"));
    Env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    Program.setProcessEnvironment(Env);
    Program.start(QStringLiteral(SERTAVO_PROGRAM), {QStringLiteral("run"), FileName});
    QVERIFY(Program.waitForFinished(30000));
    QVERIFY2(
        Program.exitStatus() == QProcess::NormalExit && Program.exitCode() == 0,
        qPrintable(QString::fromLocal8Bit(Program.readAllStandardError() + Program.readAllStandardOutput()) +
                   Text));
}

QTEST_MAIN(TstPnlExchange)
#include "tst_hxupnlexchange.moc"
