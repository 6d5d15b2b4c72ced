#include "platform/HxuSystemFacts.h"

#include <QFile>
#include <QFileInfo>

#include <climits>
#include <cstring>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace HxuSystemFacts {

QString ProgramFileName()
{
    // Works before (and without) an application object, unlike applicationFilePath().
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

QString HostName()
{
    char Name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(Name, sizeof Name - 1) != 0)
        return QString();
    return QString::fromLocal8Bit(Name);
}

QString UserName()
{
    long Size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> Buffer(Size > 0 ? size_t(Size) : 16384);
    struct passwd Entry
    {
    };
    struct passwd *Found = nullptr;
    if (::getpwuid_r(::geteuid(), &Entry, Buffer.data(), Buffer.size(), &Found) != 0 || !Found)
        return QString();
    return QString::fromLocal8Bit(Found->pw_name);
}

QString ErrorText(int Code)
{
    // strerror would invent "Unknown error N"; the caller has its own text for that case.
    const char *Text = ::strerrordesc_np(Code);
    return Text ? QString::fromLocal8Bit(Text) : QString();
}

} // namespace HxuSystemFacts
