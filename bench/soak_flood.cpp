// A long receive flood into the tester frame (real widgets, offscreen) with both captures running.
// A writer process floods a pty pair with numbered lines, so that a lost, doubled or reordered
// byte shows; at the end the receive capture must equal what the writer sent, byte for byte, and
// the log capture's receive lines, put back together, the same. RSS is sampled every 10 s and must
// stay below the base measured before the flood plus twice the receive view's cap (the budget of
// two bytes held per byte kept in the view), and stay flat once the view is full. Modes:
//   soak_flood frame <seconds> [bytes per second, 0 = as fast as the frame takes it]
//       the rate is held so that the captures fill at most half of the free space in the temp folder
//   soak_flood cat <seconds>
//       the reference: `cat` copies the same kind of flood from a pty into a file
// Exit code 0 when everything arrived intact and memory held, 1 otherwise.
#include "BenchFrameRun.h"
#include "settings/HxuMisc.h"
#include "tester/HxuFraSertavo.h"
#include "tester/HxuRecvStore.h"
#include "ui/HxuCmpStandard.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QPushButton>
#include <QDir>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

// Line N: N in 12 digits, a space, 49 copies of a letter that follows N, CR LF.
constexpr qint64 LineSize = 64;

void AppendLine(QByteArray &Out, qint64 N)
{
    char Line[LineSize + 1];
    std::snprintf(Line, sizeof Line, "%012lld ", static_cast<long long>(N));
    std::memset(Line + 13, 'a' + int(N % 26), 49);
    Line[62] = '\r';
    Line[63] = '\n';
    Out.append(Line, LineSize);
}

// The bytes of the stream from Offset on, Length of them.
QByteArray StreamBytes(qint64 Offset, qint64 Length)
{
    QByteArray Lines;
    Lines.reserve(Length + 2 * LineSize);
    for (qint64 N = Offset / LineSize; Lines.size() < Length + Offset % LineSize; ++N)
        AppendLine(Lines, N);
    return Lines.mid(Offset % LineSize, Length);
}

// Where Data, which should start at stream offset Offset, first differs from the stream; -1 if
// it does not.
qint64 FirstMismatch(const QByteArray &Data, qint64 Offset)
{
    const QByteArray Expected = StreamBytes(Offset, Data.size());
    for (qsizetype i = 0; i < Data.size(); ++i)
        if (Data[i] != Expected[i])
            return Offset + i;
    return -1;
}

// A pty pair and a child process that writes the stream into its master once told to start. It
// is forked before any thread exists; the parent keeps the master open, so the far end never
// sees a hang-up.
class TWriter
{
public:
    TWriter(long Rate, int Seconds)
    {
        termios Raw{};
        cfmakeraw(&Raw);
        char Name[256] = {};
        int Slave = -1;
        if (::openpty(&FMaster, &Slave, Name, &Raw, nullptr) != 0 || ::pipe(FGo) != 0 || ::pipe(FDone) != 0) {
            std::perror("soak_flood");
            std::exit(2);
        }
        ::close(Slave);
        FSlavePath = Name;
        FPid = ::fork();
        if (FPid == 0)
            ::_exit(Child(Rate, Seconds));
        ::close(FGo[0]);
        ::close(FDone[1]);
    }
    ~TWriter()
    {
        ::kill(FPid, SIGTERM);
        ::waitpid(FPid, nullptr, 0);
        ::close(FMaster);
    }
    const char *SlavePath() const { return FSlavePath.constData(); }
    void Start() { (void)!::write(FGo[1], "g", 1); }
    // The bytes written once the writer has finished; -1 while it still writes.
    qint64 Written()
    {
        pollfd Poll{FDone[0], POLLIN, 0};
        if (FWritten < 0 && ::poll(&Poll, 1, 0) == 1 &&
            ::read(FDone[0], &FWritten, sizeof FWritten) != sizeof FWritten)
            FWritten = 0;
        return FWritten;
    }

private:
    int Child(long Rate, int Seconds)
    {
        char Go;
        if (::read(FGo[0], &Go, 1) != 1)
            return 1;
        // A block is a hundredth of the rate, written every 10 ms; unpaced, 1024 lines at a time.
        const qint64 BlockLines = Rate > 0 ? qMax<qint64>(1, Rate / 100 / LineSize) : 1024;
        const auto Start = std::chrono::steady_clock::now();
        const auto End = Start + std::chrono::seconds(Seconds);
        qint64 Written = 0, N = 0;
        QByteArray Block;
        for (int i = 0; std::chrono::steady_clock::now() < End; ++i) {
            if (Rate > 0)
                std::this_thread::sleep_until(Start + std::chrono::milliseconds(10 * i));
            Block.clear();
            for (qint64 k = 0; k < BlockLines; ++k)
                AppendLine(Block, N++);
            for (qsizetype At = 0; At < Block.size();) {
                const ssize_t Done = ::write(FMaster, Block.constData() + At, size_t(Block.size() - At));
                if (Done <= 0)
                    return std::perror("writer"), 1;
                At += Done;
                Written += Done;
            }
        }
        return ::write(FDone[1], &Written, sizeof Written) == sizeof Written ? 0 : 1;
    }

    int FMaster = -1, FGo[2] = {-1, -1}, FDone[2] = {-1, -1};
    pid_t FPid = -1;
    QByteArray FSlavePath;
    qint64 FWritten = -1;
};

// Compares a file with the first Expected bytes of the stream, a megabyte at a time.
bool CheckFile(const QString &FileName, qint64 Expected, const char *What)
{
    QFile File(FileName);
    if (!File.open(QIODevice::ReadOnly))
        return std::printf("   %s: cannot open %s\n", What, qPrintable(FileName)), false;
    if (File.size() != Expected)
        std::printf("   %s: %lld bytes, the writer sent %lld\n", What, static_cast<long long>(File.size()),
                    static_cast<long long>(Expected));
    for (qint64 Offset = 0; !File.atEnd(); Offset += 1 << 20) {
        const qint64 Bad = FirstMismatch(File.read(1 << 20), Offset);
        if (Bad >= 0)
            return std::printf("   %s: first wrong byte at %lld (line %lld)\n", What,
                               static_cast<long long>(Bad), static_cast<long long>(Bad / LineSize)),
                   false;
    }
    return File.size() == Expected;
}

int CatReference(int Seconds)
{
    TWriter Writer(0, Seconds);
    QTemporaryDir Dir;
    const QString Out = Dir.filePath(QStringLiteral("cat.out"));
    const pid_t Cat = ::fork();
    if (Cat == 0) {
        const int In = ::open(Writer.SlavePath(), O_RDONLY | O_NOCTTY);
        const int File = ::open(qPrintable(Out), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(In, 0);
        ::dup2(File, 1);
        ::execlp("cat", "cat", static_cast<char *>(nullptr));
        ::_exit(127);
    }
    ::usleep(300 * 1000);
    Writer.Start();
    QElapsedTimer Clock;
    Clock.start();
    while (Writer.Written() < 0)
        ::usleep(100 * 1000);
    const double Wall = Clock.elapsed() / 1000.0;
    ::usleep(1000 * 1000);
    ::kill(Cat, SIGTERM);
    ::waitpid(Cat, nullptr, 0);
    const qint64 Written = Writer.Written();
    const bool Intact = CheckFile(Out, Written, "cat's file");
    std::printf("cat of the pty (reference): %lld bytes in %.1f s, %.2f MB/s, file %s\n",
                static_cast<long long>(Written), Wall, Written / 1e6 / Wall,
                Intact ? "intact" : "NOT intact");
    return Intact ? 0 : 1;
}

// A warning would wait for a click nobody gives; it is printed, and it fails the soak.
bool Warned = false;

int NoMessageBox(const QString &Text, int, QObject *)
{
    std::printf("   message: %s\n", qPrintable(Text));
    Warned = true;
    return 1;
}

// The bytes one receive line of the log shows: after the time and ": ", a control character is
// "^" and a letter, everything else (ASCII here) stands as it is.
void AppendShown(QByteArray &Out, QByteArrayView Line)
{
    const qsizetype Text = Line.indexOf(": ");
    Line = Line.sliced(Text < 0 ? 2 : Text + 2);
    if (Line.endsWith('\n'))
        Line.chop(1);
    for (qsizetype i = 0; i < Line.size(); ++i)
        Out += Line[i] == '^' && i + 1 < Line.size() ? char(Line[++i] - 64) : Line[i];
}

// The receive lines of the log capture, put back together, against the stream the writer sent.
bool CheckLog(const QString &FileName, qint64 Expected, qint64 &Lines)
{
    QFile File(FileName);
    if (!File.open(QIODevice::ReadOnly))
        return std::printf("   log capture: cannot open %s\n", qPrintable(FileName)), false;
    QByteArray Shown;
    qint64 Offset = 0;
    Lines = 0;
    while (!File.atEnd() || !Shown.isEmpty()) {
        if (!File.atEnd()) {
            const QByteArray Line = File.readLine();
            if (Line.startsWith("R ")) {
                ++Lines;
                AppendShown(Shown, Line);
            }
            if (Shown.size() < (1 << 20) && !File.atEnd())
                continue;
        }
        const qint64 Bad = FirstMismatch(Shown, Offset);
        if (Bad >= 0)
            return std::printf("   log capture: first wrong byte at %lld (line %lld of the stream)\n",
                               static_cast<long long>(Bad), static_cast<long long>(Bad / LineSize)),
                   false;
        Offset += Shown.size();
        Shown.clear();
    }
    if (Offset != Expected)
        std::printf("   log capture: shows %lld bytes, the writer sent %lld\n",
                    static_cast<long long>(Offset), static_cast<long long>(Expected));
    return Offset == Expected;
}

bool StartCapture(QAction *Item, const QString &FileName)
{
    AnswerFileDialog(FileName);
    Item->trigger();
    return Item->isChecked();
}

struct TRss
{
    QList<long> Series;
    // The samples from this one on came when the view had been filled four times over, its
    // buffers at their full size.
    qsizetype Capped = -1;
};

// Runs until the writer has finished and the frame has taken all it sent, or nothing more came
// for 30 s; the RSS series meanwhile, one sample every 10 s.
qint64 Flood(TFraSertavo &Frame, TWriter &Writer, TRss &Rss)
{
    QElapsedTimer Clock;
    Clock.start();
    QTimer Sampler;
    QObject::connect(&Sampler, &QTimer::timeout, [&] {
        Rss.Series += RssKb();
        if (Rss.Capped < 0 && Frame.ReceivedTotal() > 4 * TRecvStore::DefaultCap)
            Rss.Capped = Rss.Series.size() - 1;
        std::printf("   %5.0f s  RSS %7ld KB  received %9.1f MB\n", Clock.elapsed() / 1000.0,
                    Rss.Series.last(), Frame.ReceivedTotal() / 1e6);
    });
    Sampler.start(10000);
    Writer.Start();
    while (Writer.Written() < 0)
        RunEventLoop(200);
    qint64 Before = -1;
    QElapsedTimer Quiet;
    Quiet.start();
    while (Frame.ReceivedTotal() < Writer.Written() && Quiet.elapsed() < 30000) {
        if (Before != Frame.ReceivedTotal())
            Quiet.restart();
        Before = Frame.ReceivedTotal();
        RunEventLoop(100);
    }
    Rss.Series += RssKb();
    return Clock.elapsed();
}

// Nothing but the receive view and the log pane grows with the bytes received. The view holds its
// cap of bytes and an index of its lines, the log pane its lines, the connection's mailboxes what
// the window has not yet taken (at most their bounds: the view's and the capture's): RSS stays
// below the base plus twice the view's cap plus those bounds. Once the view is full it
// stays flat: the floor of the later half of those samples lies no more than 5 MB above the floor
// of the earlier half. A leak lifts the floor; a backlog while the window is late (a capture keeps
// every byte) is a peak that goes again.
bool MemoryHeld(const TRss &Rss, long BaseKb, long CapKb)
{
    const long MaxKb = *std::max_element(Rss.Series.cbegin(), Rss.Series.cend());
    // The frame's view mailbox holds up to 32 MB, its capture mailbox up to 64 MB.
    constexpr long MailboxesKb = (32 + 64) * 1024;
    const long LimitKb = BaseKb + 2 * CapKb + MailboxesKb;
    std::printf("   RSS max %ld KB: %s base + twice the view cap + the mailboxes (%ld KB); base + view cap %ld KB\n", MaxKb,
                MaxKb <= LimitKb ? "within" : "ABOVE", LimitKb, BaseKb + CapKb);
    bool Flat = true;
    const qsizetype Full = Rss.Series.size() - Rss.Capped;
    if (Rss.Capped >= 0 && Full >= 2) {
        const auto Middle = Rss.Series.cbegin() + Rss.Capped + Full / 2;
        const long EarlyKb = *std::min_element(Rss.Series.cbegin() + Rss.Capped, Middle);
        const long LateKb = *std::min_element(Middle, Rss.Series.cend());
        Flat = LateKb - EarlyKb <= 5 * 1024;
        std::printf("   once the view was full: RSS floor %ld KB, in the later half %ld KB: %s\n", EarlyKb,
                    LateKb, Flat ? "flat" : "GROWING");
    }
    return MaxKb <= LimitKb && Flat;
}

int RunFrame(TWriter &Writer, int Seconds, long Rate)
{
    QTemporaryDir Dir;
    const QString LogFile = Dir.filePath(QStringLiteral("log.txt"));
    const QString RawFile = Dir.filePath(QStringLiteral("raw.bin"));
    TFraSertavo Frame;
    ShowBenchFrame(Frame, NoMessageBox);
    Frame.CmbComPort->setEditText(QString::fromLocal8Bit(Writer.SlavePath()));
    Frame.CmbBaudRate->setEditText(QStringLiteral("921600"));
    Frame.BtnConnect->click();
    if (!Frame.IsConnected() || !StartCapture(Frame.MnuLogCapture, LogFile) ||
        !StartCapture(Frame.MnuRecvCapture, RawFile))
        return std::printf("   no connection to %s or no capture\n", Writer.SlavePath()), 1;
    RunEventLoop(1000);
    const long BaseKb = RssKb();
    const long CapKb = long(TRecvStore::DefaultCap / 1024);
    std::printf("   %d s, %s; RSS before the flood %ld KB, view cap %ld KB\n", Seconds,
                Rate > 0 ? qPrintable(QStringLiteral("%1 bytes/s").arg(Rate)) : "as fast as it is taken",
                BaseKb, CapKb);
    const double Cpu0 = CpuSeconds();
    TRss Rss;
    const double Wall = Flood(Frame, Writer, Rss) / 1000.0;
    const double Cpu = CpuSeconds() - Cpu0;
    const qint64 Received = Frame.ReceivedTotal();
    Frame.MnuRecvCapture->trigger();
    Frame.MnuLogCapture->trigger();
    Frame.BtnConnect->click();
    const qint64 Written = Writer.Written();
    std::printf("   written %lld, received %lld bytes in %.1f s: %.2f MB/s, %.3f CPU s/MB\n",
                static_cast<long long>(Written), static_cast<long long>(Received), Wall,
                Received / 1e6 / Wall, Cpu / qMax(Received / 1e6, 1e-9));
    const bool Bounded = MemoryHeld(Rss, BaseKb, CapKb);
    const bool Raw = CheckFile(RawFile, Written, "receive capture");
    std::printf("   receive capture: %s\n", Raw ? "equals what the writer sent" : "DIFFERS");
    qint64 LogLines = 0;
    const bool Log = CheckLog(LogFile, Written, LogLines);
    std::printf("   log capture: %lld receive lines, %s\n", static_cast<long long>(LogLines),
                Log ? "they show what the writer sent" : "WRONG");
    const bool Passed = Raw && Log && Received == Written && Bounded && !Warned;
    std::printf("   soak %s\n", Passed ? "passed" : "FAILED");
    return Passed ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const QByteArray Mode = argc > 2 ? argv[1] : "";
    if (Mode == "cat")
        return CatReference(std::atoi(argv[2]));
    if (Mode != "frame") {
        std::fprintf(stderr, "usage: see the head of bench/soak_flood.cpp\n");
        return 2;
    }
    const int Seconds = std::atoi(argv[2]);
    long Rate = argc > 3 ? std::atol(argv[3]) : 0;
    // Both captures together take some 2.4 bytes of disk per byte received (a log line shows a
    // 64-byte line in about 85): at full speed for ten minutes that is more than this machine may
    // have free. The flood uses at most half of what is free; a ceiling far above what the frame
    // takes (a short run) is no ceiling.
    const QStorageInfo Disk(QDir::tempPath());
    const long DiskRate = long(double(Disk.bytesAvailable()) / 2 / 2.4 / qMax(Seconds, 1));
    if (DiskRate < 200'000'000 && (Rate == 0 || Rate > DiskRate)) {
        Rate = DiskRate;
        std::printf("   rate held to %.1f MB/s by the %.1f GB free in %s\n", Rate / 1e6,
                    Disk.bytesAvailable() / 1e9, qPrintable(QDir::tempPath()));
    }
    TWriter Writer(Rate, Seconds); // forked before Qt starts any thread
    TBenchProfile Profile;
    QApplication App(argc, argv);
    Profile.Open();
    return RunFrame(Writer, Seconds, Rate);
}
