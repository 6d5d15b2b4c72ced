#include "exchange/HxuRunCommand.h"

#include "channels/HxuChannel.h"
#include "channels/HxuConnectAddress.h"
#include "channels/HxuSockets.h"
#include "engine/HxuConnection.h"
#include "engine/HxuConnectionHold.h"
#include "exchange/HxuExchangeFile.h"
#include "exchange/HxuExchangeRunner.h"
#include "exchange/HxuJUnitReport.h"
#include "platform/HxuTermSignals.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

enum TExit
{
    exPassed = 0,
    exFailed = 1,
    exBadInput = 2,
    exConnection = 3
};

// How long a step line may wait in the output buffer of a pipe or file.
constexpr int StepLineFlushMs = 100;

const char Usage[] = "usage: sertavo run FILE [--connect KIND:ADDRESS] [--var NAME=VALUE]... [--junit FILE]\n"
                     "                         [--log FILE] [--log-format text|hex8|hex16|bin]\n";

struct TRunOptions
{
    QString File;
    QString Connect;
    TExchangeVars Vars;
    QString JUnit;
    QString Log;
    TLogDataFormat LogFormat = lfText;
};

void Print(std::FILE *Out, const QString &Text)
{
    std::fputs(Text.toLocal8Bit().constData(), Out);
    std::fflush(Out);
}

// Empty when the arguments are good; the message otherwise.
QString ParseRunArguments(const QStringList &Arguments, TRunOptions &Options)
{
    for (qsizetype Index = 2; Index < Arguments.size(); ++Index) {
        const QString &Argument = Arguments[Index];
        const auto Value = [&](QString &Target) {
            if (Index + 1 >= Arguments.size())
                return false;
            Target = Arguments[++Index];
            return true;
        };
        QString Text;
        if (Argument == QLatin1String("--connect")) {
            if (!Value(Options.Connect))
                return QStringLiteral("--connect needs KIND:ADDRESS");
        } else if (Argument == QLatin1String("--var")) {
            if (!Value(Text) || !Text.contains(QLatin1Char('=')))
                return QStringLiteral("--var needs NAME=VALUE");
            const qsizetype At = Text.indexOf(QLatin1Char('='));
            Options.Vars[Text.left(At)] = Text.mid(At + 1);
        } else if (Argument == QLatin1String("--junit")) {
            if (!Value(Options.JUnit))
                return QStringLiteral("--junit needs a file name");
        } else if (Argument == QLatin1String("--log")) {
            if (!Value(Options.Log))
                return QStringLiteral("--log needs a file name");
        } else if (Argument == QLatin1String("--log-format")) {
            if (!Value(Text))
                return QStringLiteral("--log-format needs text, hex8, hex16 or bin");
            if (Text == QLatin1String("text"))
                Options.LogFormat = lfText;
            else if (Text == QLatin1String("hex8"))
                Options.LogFormat = lfHexDump8;
            else if (Text == QLatin1String("hex16"))
                Options.LogFormat = lfHexDump16;
            else if (Text == QLatin1String("bin"))
                Options.LogFormat = lfBinDump1;
            else
                return QStringLiteral("--log-format: '%1' is not text, hex8, hex16 or bin").arg(Text);
        } else if (Argument.startsWith(QLatin1Char('-')) && Argument.size() > 1) {
            return QStringLiteral("unknown option '%1'").arg(Argument);
        } else if (Options.File.isEmpty()) {
            Options.File = Argument;
        } else {
            return QStringLiteral("one exchange file only ('%1' is a second)").arg(Argument);
        }
    }
    if (Options.File.isEmpty())
        return QStringLiteral("no exchange file given");
    return QString();
}

QByteArray LogFileLine(QStringView Line, TLogType Type)
{
    QString Text = LogTypeMarks[Type];
    Text += QLatin1Char(' ');
    Text += Line;
    Text += QLatin1Char('\n');
    return Text.toUtf8();
}

// The channel's logger while it connects: its lines (resolving, connecting, accepting) go to the
// log file, when there is one. The connection's own logger takes its settings over (time of day
// with milliseconds, the chosen data format) and replaces it once the connection owns the channel.
class TOpeningLogger : public TLogger
{
public:
    explicit TOpeningLogger(QFile *File) : FFile(File) {}

protected:
    void WriteLine(const QString &Line, TLogType Type) override
    {
        if (FFile->isOpen())
            FFile->write(LogFileLine(Line, Type));
    }

private:
    QFile *FFile;
};

// Waits for the one client of a TCP server connection without blocking the event loop; null when
// a termination signal came first.
std::unique_ptr<TChannel> AcceptClient(const TConnectAddress &Spec, std::unique_ptr<TLogger> Logger,
                                       TTerminationSignals *Signals)
{
    TTcpSocket Listener(nullptr);
    Listener.SetPort(Spec.Port);
    Listener.Listen();
    Print(stderr, QStringLiteral("waiting for a client on port %1\n").arg(Listener.Port()));
    QEventLoop Loop;
    QSocketNotifier Notifier(qintptr(Listener.Socket()), QSocketNotifier::Read);
    QObject::connect(&Notifier, &QSocketNotifier::activated, &Loop, [&Loop] { Loop.exit(0); });
    QObject::connect(Signals, &TTerminationSignals::Received, &Loop, [&Loop] { Loop.exit(1); });
    if (Loop.exec() != 0)
        return nullptr;
    auto Client = std::make_unique<TTcpSocket>(Logger.release());
    Client->Accept(&Listener);
    return Client;
}

QString StepLine(const TExchangeRunner::TStepReport &Report)
{
    if (Report.Skipped)
        return QStringLiteral("SKIP %1  %2  not run\n").arg(Report.Id, 4).arg(Report.Name);
    return QStringLiteral("%1 %2  %3  %4 ms\n")
        .arg(Report.Passed ? QLatin1String("PASS") : QLatin1String("FAIL"))
        .arg(Report.Id, 4)
        .arg(Report.Name)
        .arg(Report.Ms);
}

QString SignalName(int Signal)
{
    switch (Signal) {
    case SIGINT:
        return QStringLiteral("SIGINT");
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    case SIGHUP:
        return QStringLiteral("SIGHUP");
    default:
        return QStringLiteral("signal %1").arg(Signal);
    }
}

} // namespace

bool IsRunCommand(int argc, char **argv)
{
    return argc >= 2 && std::strcmp(argv[1], "run") == 0;
}

int RunCommandMain(int argc, char **argv)
{
    QCoreApplication App(argc, argv);
    QStringList Arguments;
    for (int Index = 0; Index < argc; ++Index)
        Arguments.append(QString::fromLocal8Bit(argv[Index]));
    TRunOptions Options;
    if (const QString Error = ParseRunArguments(Arguments, Options); !Error.isEmpty()) {
        Print(stderr, QStringLiteral("sertavo run: %1\n").arg(Error) + QLatin1String(Usage));
        return exBadInput;
    }

    TExchangeFile File;
    TExchangeError FileError;
    if (!ReadExchangeFile(Options.File, Options.Vars, File, FileError)) {
        Print(stderr, FileError.Text() + QLatin1Char('\n'));
        return exBadInput;
    }
    const QString ConnectText = Options.Connect.isEmpty() ? File.Connect : Options.Connect;
    if (ConnectText.isEmpty()) {
        Print(
            stderr,
            QStringLiteral("%1: no connection: give connect: in the file or --connect\n").arg(Options.File));
        return exBadInput;
    }
    TConnectAddress Spec;
    if (const QString Error = ParseConnectAddress(ConnectText, Spec); !Error.isEmpty()) {
        if (Options.Connect.isEmpty())
            Print(stderr,
                  TExchangeError{Options.File, File.ConnectPos, QStringLiteral("connect: %1").arg(Error)}
                          .Text() +
                      QLatin1Char('\n'));
        else
            Print(stderr, QStringLiteral("sertavo run: --connect: %1\n").arg(Error));
        return exBadInput;
    }
    // The outputs named on the command line are the only files a run writes; both are opened
    // before anything is sent, so that a wrong name costs no traffic.
    QFile LogFile(Options.Log);
    if (!Options.Log.isEmpty() && !LogFile.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        Print(stderr, QStringLiteral("sertavo run: --log: cannot write '%1': %2\n")
                          .arg(Options.Log, LogFile.errorString()));
        return exBadInput;
    }
    QFile JUnitFile(Options.JUnit);
    if (!Options.JUnit.isEmpty() && !JUnitFile.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        Print(stderr, QStringLiteral("sertavo run: --junit: cannot write '%1': %2\n")
                          .arg(Options.JUnit, JUnitFile.errorString()));
        return exBadInput;
    }

    // SIGTERM, SIGINT and SIGHUP end the run as Stop does: the summary is printed and the outputs
    // are written. A device simulator (answers alone) ends with exit 0 that way; a test whose
    // steps did not all run ends with exit 1, the steps not run listed.
    TTerminationSignals Signals;
    int Interrupted = 0;
    QObject::connect(&Signals, &TTerminationSignals::Received, &App, [&Interrupted](int Signal) {
        Interrupted = Signal;
        Print(stderr, QStringLiteral("sertavo run: stopped by %1\n").arg(SignalName(Signal)));
    });

    auto Logger = std::make_unique<TOpeningLogger>(&LogFile);
    Logger->SetLogDataFormat(Options.LogFormat);
    Logger->SetLogDateOptions({ldTime, ldTimeMillisec});
    std::unique_ptr<TChannel> Channel;
    try {
        WinsockStartup();
        if (Spec.Kind == TConnectAddress::ckTcpServer)
            Channel = AcceptClient(Spec, std::move(Logger), &Signals);
        else
            Channel = OpenConnectAddress(Spec, Logger.release());
    } catch (const EChannelError &Error) {
        Print(stderr, QStringLiteral("%1: connection failed: %2\n").arg(Spec.Text(), Error.Message()));
        return exConnection;
    }
    if (!Channel || Interrupted) {
        // Stopped before a client came (or while connecting): nothing was sent.
        const qsizetype Steps = qsizetype(File.Steps.size());
        QString Summary = QStringLiteral("0 steps, 0 passed, 0 failed");
        if (Steps > 0)
            Summary += QStringLiteral(", %1 not run").arg(Steps);
        if (!File.Answers.empty())
            Summary += QStringLiteral(", 0 answers sent");
        Print(stdout, Summary + QLatin1Char('\n'));
        if (JUnitFile.isOpen())
            JUnitFile.write(JUnitReport(File, {}));
        return Steps > 0 ? exFailed : exPassed;
    }

    // A peer or a test may wait for this line before it starts talking.
    Print(stderr, QStringLiteral("sertavo run: connected to %1\n").arg(Spec.Text()));
    TConnection Connection(std::move(Channel));
    std::shared_ptr<TSubscription> LogSubscription;
    const auto DrainLog = [&] {
        if (!LogSubscription)
            return;
        const TConnectionBatch Batch = LogSubscription->Take();
        QByteArray Out;
        for (const TLogLines::TLine Line : Batch.Log)
            Out += LogFileLine(Line.Text, Line.Type);
        LogFile.write(Out);
    };
    TExchangeRunner Runner(File, &Connection);
    Runner.SetSoleSender(true);
    // Step lines are not flushed one by one (a terminal shows each at once anyway): a fast run
    // prints thousands a second, and a reader of a pipe sees them within the flush interval.
    QTimer FlushTimer;
    QObject::connect(&FlushTimer, &QTimer::timeout, [] { std::fflush(stdout); });
    FlushTimer.start(StepLineFlushMs);
    QObject::connect(&Runner, &TExchangeRunner::StepFinished, [](const TExchangeRunner::TStepReport &Report) {
        QString Text = StepLine(Report);
        if (!Report.Passed) {
            Text += QStringLiteral("          %1\n").arg(Report.Message);
            Text += QStringLiteral("          received instead: '%1'\n").arg(ReadableBytes(Report.Received));
        }
        std::fputs(Text.toLocal8Bit().constData(), stdout);
    });
    QObject::connect(&Runner, &TExchangeRunner::Finished, &App, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    QObject::connect(&Signals, &TTerminationSignals::Received, &Runner, &TExchangeRunner::Stop);
    {
        // The log and the run see the same bytes from the first on (a greeting the peer sends on
        // connecting): nothing is read between their subscriptions.
        const TConnectionHold Hold(Connection);
        if (LogFile.isOpen()) {
            TSubscriptionOptions LogOptions;
            LogOptions.Received = false;
            LogOptions.Log = true;
            LogSubscription = Connection.Subscribe(&App, DrainLog, LogOptions);
        }
        Runner.Start();
    }
    if (!Runner.IsFinished())
        App.exec();

    const auto &Reports = Runner.Reports();
    const auto NotRun =
        std::count_if(Reports.begin(), Reports.end(), [](const auto &R) { return R.Skipped; });
    const auto Failed =
        std::count_if(Reports.begin(), Reports.end(), [](const auto &R) { return !R.Passed; }) - NotRun;
    QString Summary = QStringLiteral("%1 steps, %2 passed, %3 failed")
                          .arg(Reports.size() - NotRun)
                          .arg(Reports.size() - NotRun - Failed)
                          .arg(Failed);
    if (NotRun > 0)
        Summary += QStringLiteral(", %1 not run").arg(NotRun);
    if (!File.Answers.empty())
        Summary += QStringLiteral(", %1 answers sent").arg(Runner.AnswersSent());
    Print(stdout, Summary + QLatin1Char('\n'));
    if (JUnitFile.isOpen())
        JUnitFile.write(JUnitReport(File, Reports));

    Connection.Close();
    if (LogSubscription) {
        // Ended comes after the last log line is in the mailbox.
        QEventLoop Loop;
        QObject::connect(&Connection, &TConnection::Ended, &Loop, &QEventLoop::quit);
        if (!Connection.IsEnded())
            Loop.exec();
        DrainLog();
    }
    return Runner.Verdict();
}
