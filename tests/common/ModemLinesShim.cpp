// A preload library for servers under test (ser2net) that serve a pty as if it were a serial port.
//
// A pty has no modem lines: TIOCMGET, TIOCMSET, TIOCMBIS and TIOCMBIC fail on it with ENOTTY, and
// a server then answers no DTR/RTS request and reports no modem state. Loaded with LD_PRELOAD, this
// library answers those four requests for a terminal that refuses them, from a state file named by
// the environment variable SERTAVO_MODEM_LINES_FILE: the lines as a decimal TIOCM_* bit mask. The
// server sets the output lines (DTR, RTS) in it; the test sets the input lines (CTS, DSR, CD, RI)
// and reads the output lines (ModemLinesFile.h). Both sides hold an flock on the file while they
// change it. Every other request, and every descriptor the system serves itself, passes through.
//
// No Qt and no C++ runtime beyond the C library: the library is loaded into a foreign program.

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

using TIoctl = int (*)(int, unsigned long, ...);

TIoctl realIoctl()
{
    static TIoctl next = reinterpret_cast<TIoctl>(dlsym(RTLD_NEXT, "ioctl"));
    return next;
}

bool isModemRequest(unsigned long request)
{
    return request == TIOCMGET || request == TIOCMSET || request == TIOCMBIS || request == TIOCMBIC;
}

int readLines(int fd)
{
    char text[32] = {};
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    return n > 0 ? std::atoi(text) : 0;
}

void writeLines(int fd, int lines)
{
    char text[32];
    const int n = std::snprintf(text, sizeof text, "%d\n", lines);
    if (::ftruncate(fd, 0) == 0 && ::pwrite(fd, text, size_t(n), 0) != n)
        errno = EIO;
}

// The request on the state file, under its lock. The server may only change the output lines.
int emulate(unsigned long request, int *argument)
{
    const char *path = std::getenv("SERTAVO_MODEM_LINES_FILE");
    if (!path || !*path || !argument) {
        errno = ENOTTY;
        return -1;
    }
    const int fd = ::open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    ::flock(fd, LOCK_EX);
    const int outputs = TIOCM_DTR | TIOCM_RTS;
    const int lines = readLines(fd);
    int changed = lines;
    if (request == TIOCMGET)
        *argument = lines;
    else if (request == TIOCMSET)
        changed = (lines & ~outputs) | (*argument & outputs);
    else if (request == TIOCMBIS)
        changed = lines | (*argument & outputs);
    else
        changed = lines & ~(*argument & outputs);
    if (changed != lines)
        writeLines(fd, changed);
    ::flock(fd, LOCK_UN);
    ::close(fd);
    return 0;
}

} // namespace

extern "C" __attribute__((visibility("default"))) int ioctl(int fd, unsigned long request, ...)
{
    va_list arguments;
    va_start(arguments, request);
    void *argument = va_arg(arguments, void *);
    va_end(arguments);
    const TIoctl next = realIoctl();
    if (!next) {
        errno = ENOSYS;
        return -1;
    }
    const int result = next(fd, request, argument);
    if (result == 0 || !isModemRequest(request))
        return result;
    const int error = errno;
    if ((error != ENOTTY && error != EINVAL) || !::isatty(fd)) {
        errno = error;
        return result;
    }
    return emulate(request, static_cast<int *>(argument));
}
