#include "platform/HxuSerialPorts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// serial_core reports port type 0 (PORT_UNKNOWN) for the legacy ttyS slots the 8250 driver
// reserves whether or not a UART answers there.
bool IsPlaceholderPort(const QString &entryDir)
{
    QFile type(entryDir + QStringLiteral("/type"));
    if (!type.open(QIODevice::ReadOnly))
        return false;
    return type.readAll().trimmed() == "0";
}

} // namespace

std::optional<QStringList> SerialPortNames(const QString &ttyClassDir)
{
    QDir dir(ttyClassDir);
    if (!dir.exists() || !dir.isReadable())
        return std::nullopt;
    QStringList names;
    const QStringList entries = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System);
    for (const QString &entry : entries) {
        const QString entryDir = dir.filePath(entry);
        // consoles, ptys and virtual terminals have no device behind them
        if (!QFileInfo::exists(entryDir + QStringLiteral("/device")))
            continue;
        if (IsPlaceholderPort(entryDir))
            continue;
        names.append(entry);
    }
    return names;
}
