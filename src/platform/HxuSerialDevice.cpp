/*
 * Makes serial devices through an installable factory, falling back to the termios device, maps
 * stored device names to paths under /dev, and sorts the errno of a failed open into the channel's
 * three kinds of failure.
 */
#include "platform/HxuSerialDevice.h"

#include "platform/HxuSerialDeviceLinux.h"

#include <QRegularExpression>

#include <cerrno>

namespace {

// A function-local static, so the factory exists at its first use; it stays empty until
// SetSerialDeviceFactory installs one.
TSerialDeviceFactory &InstalledFactory()
{
    static TSerialDeviceFactory factory;
    return factory;
}

} // namespace

std::unique_ptr<TSerialDevice> CreateSerialDevice()
{
    // An empty std::function tests false, so the default, or an empty factory installed later,
    // falls through to the Linux device.
    if (const TSerialDeviceFactory &factory = InstalledFactory())
        return factory();
    return std::make_unique<TLinuxSerialDevice>();
}

void SetSerialDeviceFactory(TSerialDeviceFactory factory)
{
    InstalledFactory() = std::move(factory);
}

QString SerialDevicePath(const QString &name)
{
    if (name.startsWith(QLatin1Char('/')))
        return name;
    // Windows names ports case-insensitively; COM0 and COM with no number are no Windows port and
    // are looked for under /dev like any other name.
    static const QRegularExpression comName(QStringLiteral("^COM([0-9]+)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = comName.match(name);
    bool ok = false;
    // COM3 and com3 give 3, hence /dev/ttyS2; COM0 fails the test below and opens /dev/COM0, as
    // does a number too long for qlonglong, which leaves ok false.
    const qlonglong number = match.hasMatch() ? match.captured(1).toLongLong(&ok) : 0;
    if (ok && number >= 1)
        return QStringLiteral("/dev/ttyS%1").arg(number - 1);
    return QStringLiteral("/dev/") + name;
}

TSerialOpenFailure SerialOpenFailure(int errorCode)
{
    switch (errorCode) {
    case ENOENT:
        return TSerialOpenFailure::NotFound;
    case EACCES:
    case EBUSY:
        return TSerialOpenFailure::Occupied;
    default:
        return TSerialOpenFailure::Other;
    }
}
