// The captures on the receive path of the tester frame: a pty flooded with text lines for a few
// seconds, received by the real frame (offscreen) without a capture, with the log written to a
// file, with the received bytes written to a file, and with both; beside it `cat` copying the same
// kind of flood from a pty into a file. Prints bytes per second for each.
#include "BenchFrameRun.h"
#include "settings/HxuMisc.h"
#include "tester/HxuFraSertavo.h"
#include "ui/HxuCmpStandard.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

const int RunMs = 5000;

// A pty in raw mode and a thread that writes text lines into its master as fast as it takes them.
class Flood
{
public:
    Flood()
    {
        termios Raw{};
        cfmakeraw(&Raw);
        char Name[256] = {};
        if (::openpty(&FMaster, &FSlave, Name, &Raw, nullptr) != 0) {
            std::perror("openpty");
            std::exit(2);
        }
        FSlavePath = QString::fromLocal8Bit(Name);
        FThread = std::thread([this] {
            QByteArray Block;
            while (Block.size() < 4096)
                Block += "The quick brown fox jumps over the lazy dog 0123456789 abcdef\r\n";
            // Non-blocking, so that the thread can stop while nobody reads the pty.
            ::fcntl(FMaster, F_SETFL, ::fcntl(FMaster, F_GETFL) | O_NONBLOCK);
            while (!FStop) {
                if (::write(FMaster, Block.constData(), size_t(Block.size())) >= 0)
                    continue;
                if (errno != EAGAIN)
                    break;
                pollfd Poll{FMaster, POLLOUT, 0};
                ::poll(&Poll, 1, 50);
            }
        });
    }
    ~Flood()
    {
        FStop = true;
        FThread.join();
        ::close(FSlave);
        ::close(FMaster);
    }
    QString SlavePath() const { return FSlavePath; }

private:
    int FMaster = -1, FSlave = -1;
    QString FSlavePath;
    std::atomic<bool> FStop = false;
    std::thread FThread;
};

double FrameRate(const QTemporaryDir &Dir, bool LogCapture, bool RawCapture)
{
    // A file of its own for each run: the dialog would ask before overwriting one, and nobody
    // answers that.
    static int Round = 0;
    ++Round;
    Flood Source;
    TFraSertavo Frame;
    Frame.show();
    Frame.Initialize(QString());
    Frame.CmbComPort->setEditText(Source.SlavePath());
    Frame.BtnConnect->click();
    if (!Frame.IsConnected()) {
        std::fprintf(stderr, "no connection to %s\n", qPrintable(Source.SlavePath()));
        std::exit(2);
    }
    if (LogCapture) {
        AnswerFileDialog(Dir.filePath(QStringLiteral("log%1.txt").arg(Round)));
        Frame.MnuLogCapture->trigger();
    }
    if (RawCapture) {
        AnswerFileDialog(Dir.filePath(QStringLiteral("raw%1.bin").arg(Round)));
        Frame.MnuRecvCapture->trigger();
    }
    RunEventLoop(500); // settle
    // The view keeps only its cap of the newest bytes; the count of what arrived goes on.
    const qint64 Before = Frame.ReceivedTotal();
    QElapsedTimer Clock;
    Clock.start();
    RunEventLoop(RunMs);
    const double Rate = double(Frame.ReceivedTotal() - Before) * 1000.0 / double(Clock.elapsed());
    Frame.BtnConnect->click();
    return Rate;
}

double CatRate(const QTemporaryDir &Dir)
{
    Flood Source;
    QProcess Cat;
    Cat.setStandardInputFile(Source.SlavePath());
    const QString Out = Dir.filePath(QStringLiteral("cat.out"));
    Cat.setStandardOutputFile(Out);
    Cat.start(QStringLiteral("cat"), {});
    Cat.waitForStarted();
    RunEventLoop(500);
    const qint64 Before = QFileInfo(Out).size();
    QElapsedTimer Clock;
    Clock.start();
    RunEventLoop(RunMs);
    const qint64 After = QFileInfo(Out).size();
    const double Rate = double(After - Before) * 1000.0 / double(Clock.elapsed());
    Cat.kill();
    Cat.waitForFinished();
    return Rate;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication App(argc, argv);
    QTemporaryDir Config;
    qputenv("SERTAVO_CONFIG_DIR", Config.path().toLocal8Bit());
    InitSettings(QStringLiteral("Software/Vorlix/Sertavo"), false, QString());
    QTemporaryDir Dir;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::printf("pty flood, %d s each, bytes per second\n", RunMs / 1000);
    std::printf("  cat into a file (reference) %12.0f\n", CatRate(Dir));
    std::printf("  frame, no capture           %12.0f\n", FrameRate(Dir, false, false));
    std::printf("  frame, log to file          %12.0f\n", FrameRate(Dir, true, false));
    std::printf("  frame, received to file     %12.0f\n", FrameRate(Dir, false, true));
    std::printf("  frame, both                 %12.0f\n", FrameRate(Dir, true, true));
    return 0;
}
