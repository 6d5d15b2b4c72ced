/*
 * Checks that SerialPortNames picks the serial ports out of a tty class folder that is built
 * inside a temporary folder. TtyClassFixture creates each entry as a subfolder, with an optional
 * device link and an optional type file. Each test then passes the fixture's root to
 * SerialPortNames and checks the optional list it returns.
 */
#include "platform/HxuSerialPorts.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// A tty class folder laid out as the kernel lays it out: one folder an entry, a `device` link
// for those backed by hardware, a `type` file for serial_core ports.
class TtyClassFixture
{
public:
    explicit TtyClassFixture(QTemporaryDir &dir) : FRoot(dir.path()) {}

    // Creates the entry folder first, because the link and the type file go inside it. The device
    // link simply points back at the root folder. The type is written with a trailing newline only
    // when it is not null, so a call that leaves type at its default writes no type file at all.
    void add(const QString &name, bool hasDevice, const QByteArray &type = {})
    {
        QDir(FRoot).mkpath(name);
        const QString entry = FRoot + QLatin1Char('/') + name;
        if (hasDevice)
            QFile::link(FRoot, entry + QStringLiteral("/device"));
        if (!type.isNull()) {
            QFile file(entry + QStringLiteral("/type"));
            file.open(QIODevice::WriteOnly);
            file.write(type + '\n');
        }
    }

private:
    QString FRoot;
};

class TstHxuSerialPorts : public QObject
{
    Q_OBJECT

private slots:
    void listsDevicesWithHardware();
    void unreadableClassGivesNothing();
    void emptyClassGivesEmptyList();
};

void TstHxuSerialPorts::listsDevicesWithHardware()
{
    QTemporaryDir dir;
    TtyClassFixture tty(dir);
    tty.add(QStringLiteral("ttyS0"), true, "4");
    tty.add(QStringLiteral("ttyS1"), true, "0"); // 8250 slot without a UART
    tty.add(QStringLiteral("ttyUSB0"), true);
    tty.add(QStringLiteral("ttyACM3"), true);
    tty.add(QStringLiteral("tty1"), false);
    tty.add(QStringLiteral("ptmx"), false);
    tty.add(QStringLiteral("console"), false);

    // Only ttyS0, ttyUSB0 and ttyACM3 are expected. ttyS1 is dropped although it has a device
    // link, because its type is 0, and every entry without a link is dropped.
    const std::optional<QStringList> names = SerialPortNames(dir.path());
    QVERIFY(names.has_value());
    // Sorted before comparing, so the order in which the folder is read does not matter.
    QStringList sorted = *names;
    sorted.sort();
    QCOMPARE(sorted, QStringList({"ttyACM3", "ttyS0", "ttyUSB0"}));
}

void TstHxuSerialPorts::unreadableClassGivesNothing()
{
    QTemporaryDir dir;
    // A class folder that does not exist yields no value at all, unlike an empty folder, which
    // yields an empty list in the next test.
    QVERIFY(!SerialPortNames(dir.path() + QStringLiteral("/missing")).has_value());
}

void TstHxuSerialPorts::emptyClassGivesEmptyList()
{
    QTemporaryDir dir;
    const std::optional<QStringList> names = SerialPortNames(dir.path());
    QVERIFY(names.has_value());
    QVERIFY(names->isEmpty());
}

QTEST_GUILESS_MAIN(TstHxuSerialPorts)
#include "tst_hxuserialports.moc"
