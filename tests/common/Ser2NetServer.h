#pragma once

#include "PtyPair.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>

// A real RFC 2217 server for the tests: ser2net, serving the slave of a pty pair on a loopback
// port, with the modem-line preload library (ModemLinesShim.cpp) so that it serves a pty at all
// and its DTR, RTS and input lines can be watched and set. The test plays the serial device on
// the pty's master.
class Ser2NetServer
{
public:
    Ser2NetServer() = default;
    ~Ser2NetServer();
    Ser2NetServer(const Ser2NetServer &) = delete;
    Ser2NetServer &operator=(const Ser2NetServer &) = delete;

    // Starts ser2net and waits until it listens. False, with the reason in error(), when it could
    // not be started. Ipv6 listens on ::1 instead of 127.0.0.1.
    bool start(bool ipv6 = false);
    // Ends the server (its connections break off).
    void stop();

    quint16 port() const { return FPort; }
    QString error() const { return FError; }
    PtyPair &pty() { return FPty; }

    // The TIOCM_* lines as the preload library keeps them: the server sets DTR and RTS, the test
    // sets TIOCM_CTS, TIOCM_DSR, TIOCM_CAR and TIOCM_RNG.
    int modemLines() const;
    void setInputLines(int lines);

private:
    bool listening() const;

    PtyPair FPty;
    QTemporaryDir FDir;
    QProcess FProcess;
    quint16 FPort = 0;
    bool FIpv6 = false;
    QString FError;
};
