#pragma once

#include <QList>
#include <QPair>
#include <QString>

// What the system tells about a serial port beyond its name: the USB device behind it (from the
// kernel's device tree) and the stable names udev gives it.

// "manufacturer product, S/N serial" of the device behind the tty class entry `name`, from the
// first folder up its device path that names any of them; empty when none does.
QString SerialPortDescription(const QString &ttyClassDir, const QString &name);
// Each link of byIdDir (its full path) with the tty name it points to (ttyUSB0); empty when the
// folder does not exist, as when no USB adapter is plugged in.
QList<QPair<QString, QString>> SerialPortStableNames(const QString &byIdDir);
