/*
 * Tests the helpers that supply port and line-setting choices: sorting port names, listing ports
 * from a sysfs-style tty class directory, and the fixed parity, stop-bit and baud lists. Several
 * tests pre-fill the output list with a stale entry to show it is replaced rather than appended
 * to.
 */
#include "channels/HxuComPort.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TstHxuComPortList : public QObject
{
    Q_OBJECT

private slots:
    void ordering_data();
    void ordering();
    void portsFromTheTtyClass();
    void fallbackWithoutTheTtyClass();
    void emptyTtyClassGivesEmptyList();
    void parityList();
    void stopBitsList();
    void baudRateList();
};

// COMn names sort by number and come first, with COMX counting as 0. Lower-case com is not taken
// as COM, and all other names sort by text, ignoring case.
void TstHxuComPortList::ordering_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("ordered");
    QTest::newRow("COM by number") << QStringList{"COM10", "COM2", "COM1"}
                                   << QStringList{"COM1", "COM2", "COM10"};
    QTest::newRow("others after COM, COMX as 0")
        << QStringList{"CNCA0", "COM3", "COMX", "COM1"} << QStringList{"COMX", "COM1", "COM3", "CNCA0"};
    QTest::newRow("lower-case com is another name")
        << QStringList{"com2", "COM11", "ab"} << QStringList{"COM11", "ab", "com2"};
    QTest::newRow("linux names, case-insensitive") << QStringList{"ttyUSB0", "ttyS1", "ttyACM0", "TTYAMA0"}
                                                   << QStringList{"ttyACM0", "TTYAMA0", "ttyS1", "ttyUSB0"};
}

void TstHxuComPortList::ordering()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, ordered);
    QCOMPARE(SortComPortNames(names), ordered);
}

void TstHxuComPortList::portsFromTheTtyClass()
{
    QTemporaryDir dir;
    // Only entries with a device link are expected to be listed, so tty1 is left out. The result
    // is in text order, which puts ttyS10 before ttyS2.
    for (const char *name : {"ttyUSB1", "ttyS0", "ttyACM0", "ttyS10", "ttyS2"}) {
        QDir(dir.path()).mkpath(QString::fromLatin1(name));
        QVERIFY(QFile::link(dir.path(), dir.filePath(QString::fromLatin1(name) + QStringLiteral("/device"))));
    }
    QDir(dir.path()).mkpath(QStringLiteral("tty1"));
    QStringList list{QStringLiteral("stale")};
    GetComPortList(list, dir.path());
    QCOMPARE(list, QStringList({"ttyACM0", "ttyS0", "ttyS10", "ttyS2", "ttyUSB1"}));
}

// With no tty class directory, the list falls back to COM1 to COM16.
void TstHxuComPortList::fallbackWithoutTheTtyClass()
{
    QStringList list{QStringLiteral("stale")};
    GetComPortList(list, QStringLiteral("/nonexistent/sertavo/tty"));
    QStringList expected;
    for (int i = 1; i <= 16; ++i)
        expected << QStringLiteral("COM%1").arg(i);
    QCOMPARE(list, expected);
}

// An existing but empty directory gives no ports, not the fallback.
void TstHxuComPortList::emptyTtyClassGivesEmptyList()
{
    QTemporaryDir dir;
    QStringList list{QStringLiteral("stale")};
    GetComPortList(list, dir.path());
    QVERIFY(list.isEmpty());
}

// Each item's value equals its position, so it converts straight to TParity.
void TstHxuComPortList::parityList()
{
    TStringItems list{{QStringLiteral("stale"), 9}};
    GetParityList(list);
    QStringList texts;
    for (int i = 0; i < list.size(); ++i) {
        texts << list.at(i).Text;
        QCOMPARE(list.at(i).Value, i);
    }
    QCOMPARE(texts, QStringList({"None", "Odd", "Even", "Mark", "Space"}));
    QCOMPARE(TComPort::TParity(list.at(3).Value), TComPort::paMark);
}

void TstHxuComPortList::stopBitsList()
{
    TStringItems list;
    GetStopBitsList(list);
    QCOMPARE(list.size(), 3);
    QCOMPARE(list.at(0).Text, QStringLiteral("1"));
    // The middle entry's text uses the one-half character, and the values convert to TStopBits.
    QCOMPARE(list.at(1).Text, QStringLiteral("1\u00BD"));
    QCOMPARE(list.at(2).Text, QStringLiteral("2"));
    QCOMPARE(TComPort::TStopBits(list.at(1).Value), TComPort::sb15);
    QCOMPARE(TComPort::TStopBits(list.at(2).Value), TComPort::sb2);
    // the list's name is not the connect-string code
    QCOMPARE(StopBitsCode(TComPort::sb15), QStringLiteral("1.5"));
}

void TstHxuComPortList::baudRateList()
{
    QStringList list{QStringLiteral("stale")};
    GetBaudRateList(list);
    QCOMPARE(list, QStringList({"110", "300", "600", "1200", "2400", "4800", "9600", "19200", "38400",
                                "57600", "115200", "230400", "460800", "921600"}));
}

QTEST_GUILESS_MAIN(TstHxuComPortList)
#include "tst_hxucomportlist.moc"
