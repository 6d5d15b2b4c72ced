/*
 * Reads what sysfs tells about a serial port. SerialPortDescription resolves the tty's device link
 * and climbs toward the root, reading manufacturer, product and serial at each level until one is
 * set. SerialPortStableNames resolves each link of a by-id folder to the tty it names. Both rely
 * on canonical paths, which come out empty for links that lead nowhere.
 */
#include "platform/HxuSerialPortInfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// A USB tty sits a few levels below the USB device that carries the strings (interface, port).
constexpr int MaxLevelsUp = 6;

QString ReadAttribute(const QString &dir, const char *name)
{
    QFile file(dir + QLatin1Char('/') + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // At most 256 bytes are read; trimming drops the newline that ends an attribute.
    return QString::fromUtf8(file.read(256)).trimmed();
}

} // namespace

QString SerialPortDescription(const QString &ttyClassDir, const QString &name)
{
    QString dir =
        QFileInfo(ttyClassDir + QLatin1Char('/') + name + QStringLiteral("/device")).canonicalFilePath();
    // Stops after six levels, at the root, or at once when the device link did not resolve.
    for (int level = 0; level < MaxLevelsUp && !dir.isEmpty() && dir != QLatin1String("/"); ++level) {
        const QString manufacturer = ReadAttribute(dir, "manufacturer");
        const QString product = ReadAttribute(dir, "product");
        const QString serial = ReadAttribute(dir, "serial");
        if (!manufacturer.isEmpty() || !product.isEmpty() || !serial.isEmpty()) {
            // Manufacturer empty, product "X" and serial "123" give "X, S/N 123"; a serial alone
            // gives "S/N 123".
            QString text = (manufacturer + QLatin1Char(' ') + product).trimmed();
            if (!serial.isEmpty())
                text += (text.isEmpty() ? QString() : QStringLiteral(", ")) + QStringLiteral("S/N ") + serial;
            return text;
        }
        dir = QFileInfo(dir).path();
    }
    return QString();
}

QList<QPair<QString, QString>> SerialPortStableNames(const QString &byIdDir)
{
    QList<QPair<QString, QString>> names;
    const QDir dir(byIdDir);
    for (const QFileInfo &link :
         dir.entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString target = link.canonicalFilePath();
        // A dangling link has no canonical path and is left out; a resolved one is paired with its
        // target's file name, such as ttyUSB0.
        if (!target.isEmpty())
            names.append({link.absoluteFilePath(), QFileInfo(target).fileName()});
    }
    return names;
}
