/*
 * Produces the lists a user picks serial settings from: the ports found on the system, the parity
 * and stop-bit choices with their TComPort values, and the standard baud rates. Port names come
 * from SerialPortNames and are put in order by SortComPortNames. GetComPortItems builds on
 * GetComPortList, adding a description to each port and an item for each stable alias that points
 * to it.
 */
#include "channels/HxuComPort.h"

#include "platform/HxuSerialPortInfo.h"
#include "platform/HxuSerialPorts.h"

#include <algorithm>

QStringList SortComPortNames(const QStringList &Names)
{
    // COM ports sort by number ahead of every other name: a key of ten digits, a TAB, the name.
    QStringList work;
    work.reserve(Names.size());
    for (const QString &name : Names) {
        if (!name.startsWith(QLatin1String("COM"))) {
            work.append(name);
            continue;
        }
        bool ok = false;
        // A COM name with no number after the prefix, such as "COMX", gets the key 0 and sorts
        // ahead of every numbered COM name.
        const qint64 number = QStringView(name).mid(3).toLongLong(&ok);
        // Zero-padding makes text order follow number order: COM2 gets "0000000002" and COM10 gets
        // "0000000010", so COM2 sorts first.
        work.append(IntToStrPad0(ok ? number : 0, 10) + QLatin1Char('\t') + name);
    }
    std::sort(work.begin(), work.end(), [](const QString &a, const QString &b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    for (QString &entry : work) {
        // Only entries that were given a key are turned back into their plain name; other names
        // were stored unchanged.
        if (entry.contains(QLatin1Char('\t')))
            entry = SplitAtFirst(entry, u"\t", 2);
    }
    return work;
}

void GetComPortList(QStringList &List, const QString &TtyClassDir)
{
    List.clear();
    const std::optional<QStringList> names = SerialPortNames(TtyClassDir);
    // When the system's list cannot be read, a fixed COM1..COM16 list is offered instead of an
    // empty one.
    if (!names) {
        for (int i = 1; i <= 16; ++i)
            List.append(QStringLiteral("COM%1").arg(i));
        return;
    }
    List = SortComPortNames(*names);
}

QList<TComPortItem> GetComPortItems(const QString &TtyClassDir, const QString &ByIdDir)
{
    QStringList names;
    GetComPortList(names, TtyClassDir);
    const QList<QPair<QString, QString>> stableNames = SerialPortStableNames(ByIdDir);
    QList<TComPortItem> items;
    for (const QString &name : names) {
        const QString description = SerialPortDescription(TtyClassDir, name);
        items.append({name, description});
        // Each alias is placed right after the port it leads to, labelled like "description
        // (ttyUSB0)", or with just the port name when there is no description.
        for (const auto &[stableName, target] : stableNames) {
            if (target == name)
                items.append({stableName, description.isEmpty() ? name
                                                                : description + QStringLiteral(" (") + name +
                                                                      QLatin1Char(')')});
        }
    }
    return items;
}

void GetParityList(TStringItems &List)
{
    List = {{QStringLiteral("None"), TComPort::paNone},
            {QStringLiteral("Odd"), TComPort::paOdd},
            {QStringLiteral("Even"), TComPort::paEven},
            {QStringLiteral("Mark"), TComPort::paMark},
            {QStringLiteral("Space"), TComPort::paSpace}};
}

void GetStopBitsList(TStringItems &List)
{
    List = {{QStringLiteral("1"), TComPort::sb1},
            {QStringLiteral("1\u00BD"), TComPort::sb15},
            {QStringLiteral("2"), TComPort::sb2}};
}

void GetBaudRateList(QStringList &List)
{
    static const int Rates[] = {110,   300,   600,   1200,   2400,   4800,   9600,
                                19200, 38400, 57600, 115200, 230400, 460800, 921600};
    List.clear();
    for (const int rate : Rates)
        List.append(QString::number(rate));
}
