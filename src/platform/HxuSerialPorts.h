#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The serial devices the kernel knows: the entries of its tty class (normally /sys/class/tty)
// that stand for a device, without the 8250 placeholders that have no UART behind them. Unsorted.
// Nothing when the class folder cannot be read.
std::optional<QStringList> SerialPortNames(const QString &ttyClassDir = QStringLiteral("/sys/class/tty"));
