// A bridge between a pty and a TCP peer, measured from both ends: the program listens on a
// loopback port, starts the bridge command (with {PORT} and {LINK} replaced by the port and the
// pty link it is to create), takes its TCP connection, opens the pty at the link as an
// application would, and then
//   throughput: writes MB into each end at once and reads them at the other: MB/s each way;
//   latency:    writes 1000-byte blocks into each end at once, 100 every second (100 KB/s each
//               way), for SECONDS: the time each block takes to arrive, p50 and p99 per direction.
//   bridge_bench throughput <MB> <command...>
//   bridge_bench latency <seconds> <command...>
// The bridge is ended with SIGTERM afterwards. Plain POSIX: nothing of the program itself.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

// Prints What with the text of the current errno and ends the program with status 1, so a caller
// whose failure leaves errno unset sets it first, as the connect timeout below does with
// ETIMEDOUT.
[[noreturn]] void Fail(const char *What)
{
    std::fprintf(stderr, "bridge_bench: %s: %s\n", What, std::strerror(errno));
    std::exit(1);
}

// Replaces every occurrence of From, resuming the search just past each inserted To so that a To
// containing From is not rewritten again; "x{PORT}y{PORT}" with To "5000" becomes "x5000y5000".
std::string Replace(std::string Text, const std::string &From, const std::string &To)
{
    for (size_t At = Text.find(From); At != std::string::npos; At = Text.find(From, At + To.size()))
        Text.replace(At, From.size(), To);
    return Text;
}

// Everything Start hands to a measurement and Stop releases: the temporary folder holding the pty
// link, the child's pid, the accepted TCP socket and the opened pty; -1 marks one not yet
// obtained.
struct TBridgeProcess
{
    std::string Dir;
    pid_t Pid = -1;
    int Tcp = -1;
    int Pty = -1;
};

// The bind asks for port 0 on loopback, so the system picks the port; getsockname then reads it
// back for the {PORT} substitution.
TBridgeProcess Start(char **Command, int Count)
{
    const int Listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in Address{};
    Address.sin_family = AF_INET;
    Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t Length = sizeof Address;
    if (Listener < 0 || ::bind(Listener, reinterpret_cast<sockaddr *>(&Address), sizeof Address) != 0 ||
        ::listen(Listener, 1) != 0 ||
        ::getsockname(Listener, reinterpret_cast<sockaddr *>(&Address), &Length) != 0)
        Fail("listen");
    const std::string Port = std::to_string(ntohs(Address.sin_port));
    // mkdtemp fills in the six X in place, so the template must be a writable array.
    char Dir[] = "/tmp/bridge_bench.XXXXXX";
    if (!::mkdtemp(Dir))
        Fail("mkdtemp");
    const std::string Link = std::string(Dir) + "/tty";

    std::vector<std::string> Arguments;
    for (int Index = 0; Index < Count; ++Index)
        Arguments.push_back(Replace(Replace(Command[Index], "{PORT}", Port), "{LINK}", Link));
    TBridgeProcess B;
    B.Dir = Dir;
    B.Pid = ::fork();
    if (B.Pid < 0)
        Fail("fork");
    if (B.Pid == 0) {
        std::vector<char *> Argv;
        for (std::string &Argument : Arguments)
            Argv.push_back(Argument.data());
        Argv.push_back(nullptr);
        // the summary it prints on its way out would break the figure's line
        const int Null = ::open("/dev/null", O_WRONLY);
        ::dup2(Null, STDERR_FILENO);
        ::execvp(Argv[0], Argv.data());
        // Reached only when execvp fails; _Exit skips the copied parent's stdio flushes and exit
        // handlers, and 127 is the usual status for a command that could not be run.
        std::_Exit(127);
    }
    pollfd Wait{Listener, POLLIN, 0};
    // poll returns 1 once a connection is waiting; 0 means the 10000 ms passed without one.
    if (::poll(&Wait, 1, 10000) != 1) {
        errno = ETIMEDOUT;
        Fail("the bridge did not connect");
    }
    B.Tcp = ::accept4(Listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (B.Tcp < 0)
        Fail("accept");
    ::close(Listener);
    // Without TCP_NODELAY the 1000-byte blocks of the latency run could be held back to be merged,
    // which would add to every measured delay.
    const int One = 1;
    ::setsockopt(B.Tcp, IPPROTO_TCP, TCP_NODELAY, &One, sizeof One);
    // the pty is linked before the TCP side connects; it may still be being set up
    for (int Try = 0; Try < 100 && B.Pty < 0; ++Try) {
        // Up to 100 tries 20 ms apart, about 2 s in all, for the link to appear.
        B.Pty = ::open(Link.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (B.Pty < 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (B.Pty < 0)
        Fail("open the pty link");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // Raw mode passes bytes through unchanged (no echo, line editing or CR/NL translation), and
    // VMIN 1 with VTIME 0 makes a read return as soon as one byte is there.
    termios Tio{};
    ::tcgetattr(B.Pty, &Tio);
    ::cfmakeraw(&Tio);
    Tio.c_cc[VMIN] = 1;
    Tio.c_cc[VTIME] = 0;
    ::tcsetattr(B.Pty, TCSANOW, &Tio);
    return B;
}

// waitpid reaps the child after SIGTERM; the link is unlinked before rmdir because rmdir only
// removes an empty folder.
void Stop(TBridgeProcess &B)
{
    ::kill(B.Pid, SIGTERM);
    int Status = 0;
    ::waitpid(B.Pid, &Status, 0);
    ::close(B.Tcp);
    ::close(B.Pty);
    ::unlink((B.Dir + "/tty").c_str());
    ::rmdir(B.Dir.c_str());
}

// Retries a write interrupted by a signal; a write of zero bytes or any other error returns false
// with the rest unwritten.
bool WriteAll(int Fd, const char *Data, size_t Size)
{
    while (Size > 0) {
        const ssize_t Written = ::write(Fd, Data, Size);
        if (Written < 0 && errno == EINTR)
            continue;
        if (Written <= 0)
            return false;
        Data += Written;
        Size -= size_t(Written);
    }
    return true;
}

// Reads Size bytes; Arrived(total) is told after every read.
template <typename F> bool ReadAll(int Fd, size_t Size, F Arrived)
{
    // Each read asks for no more than is still due, so bytes past Size are never taken from the
    // descriptor.
    std::vector<char> Buffer(65536);
    size_t Total = 0;
    while (Total < Size) {
        const ssize_t Read = ::read(Fd, Buffer.data(), std::min(Buffer.size(), Size - Total));
        if (Read < 0 && errno == EINTR)
            continue;
        if (Read <= 0)
            return false;
        Total += size_t(Read);
        // Arrived gets the running total, not this read's count; Latency turns that total into
        // whole blocks.
        Arrived(Total);
    }
    return true;
}

int Throughput(size_t Megabytes, char **Command, int Count)
{
    TBridgeProcess B = Start(Command, Count);
    // The count is in MiB: 3 becomes 3145728 bytes, while the printed rates divide by 1e6.
    const size_t Size = Megabytes << 20;
    std::vector<char> Data(Size);
    for (size_t Index = 0; Index < Size; ++Index)
        Data[Index] = char(Index * 7 + Index / 251);
    double Seconds[2] = {0, 0};
    bool Ok[2] = {false, false};
    // Both readers measure from this one Begin, so their figures cover the same interval and the
    // slower direction sets the combined rate.
    const TClock::time_point Begin = TClock::now();
    std::thread Writers[2] = {std::thread([&] { WriteAll(B.Pty, Data.data(), Size); }),
                              std::thread([&] { WriteAll(B.Tcp, Data.data(), Size); })};
    std::thread Readers[2] = {std::thread([&] {
                                  Ok[0] = ReadAll(B.Tcp, Size, [](size_t) {});
                                  Seconds[0] = std::chrono::duration<double>(TClock::now() - Begin).count();
                              }),
                              std::thread([&] {
                                  Ok[1] = ReadAll(B.Pty, Size, [](size_t) {});
                                  Seconds[1] = std::chrono::duration<double>(TClock::now() - Begin).count();
                              })};
    for (auto &T : Readers)
        T.join();
    for (auto &T : Writers)
        T.join();
    Stop(B);
    if (!Ok[0] || !Ok[1]) {
        std::printf("failed: a stream ended early\n");
        return 1;
    }
    // With 64 MB each way (67108864 bytes) and the slower side at 2.0 s, the combined figure is
    // 33.6 MB/s.
    const double Both = std::max(Seconds[0], Seconds[1]);
    std::printf("%.1f MB/s each way at once (pty→TCP %.1f, TCP→pty %.1f; %zu MB each way in %.2f s)\n",
                double(Size) / Both / 1e6, double(Size) / Seconds[0] / 1e6, double(Size) / Seconds[1] / 1e6,
                Megabytes, Both);
    return 0;
}

// Nearest rank on a sorted copy: for 500 values and P 0.99 the index is 0.99 × 499 + 0.5 = 494.51,
// truncated to 494; an empty list gives 0.
double Percentile(std::vector<double> Values, double P)
{
    if (Values.empty())
        return 0;
    std::sort(Values.begin(), Values.end());
    const size_t Index = std::min(Values.size() - 1, size_t(P * double(Values.size() - 1) + 0.5));
    return Values[Index];
}

int Latency(int Seconds, char **Command, int Count)
{
    TBridgeProcess B = Start(Command, Count);
    constexpr size_t BlockBytes = 1000;
    constexpr auto Period = std::chrono::milliseconds(10); // 100 KB/s
    // 100 blocks a second: 10 s gives 1000 blocks each way.
    const size_t Blocks = size_t(Seconds) * 100;
    std::vector<TClock::time_point> Sent[2] = {std::vector<TClock::time_point>(Blocks),
                                               std::vector<TClock::time_point>(Blocks)};
    std::vector<double> Delays[2];
    std::atomic<size_t> SentCount[2] = {0, 0};
    const std::vector<char> Block(BlockBytes, 'L');
    const int From[2] = {B.Pty, B.Tcp}, To[2] = {B.Tcp, B.Pty};
    std::vector<std::thread> Threads;
    // Starting 50 ms ahead lets all four threads be running before the first deadline; each
    // deadline is Begin plus Index × 10 ms, so a late block does not push back the ones after it.
    const TClock::time_point Begin = TClock::now() + std::chrono::milliseconds(50);
    for (int Way = 0; Way < 2; ++Way) {
        Threads.emplace_back([&, Way] {
            for (size_t Index = 0; Index < Blocks; ++Index) {
                std::this_thread::sleep_until(Begin + Period * Index);
                // The timestamp is stored before the release store of the count and read only
                // after the matching acquire load, so the reader never sees a slot not yet
                // written; it is taken before the write, so the delay includes the write itself.
                Sent[Way][Index] = TClock::now();
                SentCount[Way].store(Index + 1, std::memory_order_release);
                WriteAll(From[Way], Block.data(), Block.size());
            }
        });
        Threads.emplace_back([&, Way] {
            size_t Done = 0;
            // After each read, every block now complete gets its delay: a total of 2500 bytes
            // closes blocks 0 and 1, and block 2 waits for 3000.
            ReadAll(To[Way], Blocks * BlockBytes, [&](size_t Total) {
                const TClock::time_point Now = TClock::now();
                // A block may arrive before its sender has published its count, which makes the
                // loop wait for a later read to record it.
                while (Done < Blocks && Total >= (Done + 1) * BlockBytes &&
                       SentCount[Way].load(std::memory_order_acquire) > Done) {
                    Delays[Way].push_back(
                        std::chrono::duration<double, std::milli>(Now - Sent[Way][Done]).count());
                    ++Done;
                }
            });
        });
    }
    for (auto &T : Threads)
        T.join();
    Stop(B);
    const char *Names[2] = {"pty→TCP", "TCP→pty"};
    for (int Way = 0; Way < 2; ++Way)
        std::printf("%s p50 %.3f ms, p99 %.3f ms (%zu blocks)%s", Names[Way], Percentile(Delays[Way], 0.5),
                    Percentile(Delays[Way], 0.99), Delays[Way].size(), Way == 0 ? "; " : "\n");
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: bridge_bench throughput <MB> <command...>\n"
                             "       bridge_bench latency <seconds> <command...>\n");
        return 2;
    }
    ::signal(SIGPIPE, SIG_IGN);
    const std::string Mode = argv[1];
    // strtol gives 0 for text that is not a number, which runs 0 MB or 0 seconds.
    const long Amount = std::strtol(argv[2], nullptr, 10);
    if (Mode == "throughput")
        return Throughput(size_t(Amount), argv + 3, argc - 3);
    if (Mode == "latency")
        return Latency(int(Amount), argv + 3, argc - 3);
    std::fprintf(stderr, "bridge_bench: unknown mode %s\n", Mode.c_str());
    return 2;
}
