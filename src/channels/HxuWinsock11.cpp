/*
 * Builds the sockets error table from HxuWsaCodes.inc and looks up names and texts in it. The load
 * functions are empty stubs, since the interface is always present. The IPv4 address helpers
 * convert and resolve through HxuSocketCalls.
 */
#include "channels/HxuWinsock11.h"

#include "platform/HxuSocketCalls.h"

namespace {

struct TWinsockError
{
    int code;
    const char *name;
    const char *text; // null: the default text
};

// Each HXU_WSA_CODE line in the include becomes one row: the code constant, its name as text via
// #Name, and the description.
constexpr TWinsockError WinsockErrors[] = {
#define HXU_WSA_CODE(Name, Number, Text) {HxuSocketCalls::Name, #Name, Text},
#include "platform/HxuWsaCodes.inc"
};

const TWinsockError *FindWinsockError(int code)
{
    // Linear search; if a code appears twice, the first row wins.
    for (const TWinsockError &entry : WinsockErrors) {
        if (entry.code == code)
            return &entry;
    }
    return nullptr;
}

} // namespace

void LoadWinsock() {}

void UnloadWinsock() {}

bool WinsockLoaded()
{
    return true;
}

QString WinsockErrorName(int code)
{
    if (const TWinsockError *entry = FindWinsockError(code))
        return QString::fromLatin1(entry->name);
    // An unknown code 12345 gives "WinSock Error #12345".
    return QStringLiteral("WinSock Error #") + QString::number(code);
}

QString WinsockErrorText(int code)
{
    const TWinsockError *entry = FindWinsockError(code);
    // A known code whose text is null falls back to "Error #<code>", like an unknown one.
    if (entry && entry->text)
        return QString::fromLatin1(entry->text);
    return QStringLiteral("Error #") + QString::number(code);
}

QString InAddrToStr(quint32 addr)
{
    return HxuSocketCalls::SockAddrToDotted(addr);
}

QString ResolveHostAddr(const QString &host)
{
    const QByteArray name = host.toLocal8Bit();
    quint32 addr = HxuSocketCalls::SockDottedToAddr(name);
    if (addr == HxuSocketCalls::ADDR_NONE) {
        quint32 found = 0;
        // A host lookup that yields 0 counts as failure, and the address stays ADDR_NONE.
        if (HxuSocketCalls::SockLookupHost(name, &found) && found != 0)
            addr = found;
    }
    if (addr == HxuSocketCalls::ADDR_NONE)
        return QString();
    return InAddrToStr(addr);
}
