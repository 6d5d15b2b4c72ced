#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace TestCommon {

// Why a test cannot run on an X server with a window manager here (a missing tool), or empty.
QString x11SessionUnavailable();

// Runs `command` on a fresh Xvfb server (`screen` pixels, 96 dpi) with openbox as window manager;
// the Qt programs it starts use that display. Returns the exit code (-1 when it did not finish
// in time) and fills `output` with what it printed on standard output.
int runInX11Session(const QStringList &command, QByteArray &output, int timeoutMs = 120000,
                    const QString &screen = QStringLiteral("1280x1024"));

} // namespace TestCommon
