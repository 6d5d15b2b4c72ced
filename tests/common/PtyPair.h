#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

// A pseudo-terminal pair: the program opens the slave by its path as a serial device, the test
// plays the other end of the line on the master.
class PtyPair
{
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair &) = delete;
    PtyPair &operator=(const PtyPair &) = delete;

    bool isValid() const { return FMaster >= 0; }
    QString slavePath() const { return FSlavePath; }
    int slaveFd() const { return FSlave; }
    int masterFd() const { return FMaster; }

    bool writeMaster(const QByteArray &bytes);
    // Everything the master receives until `count` bytes have come or `timeoutMs` passed.
    QByteArray readMaster(int count, int timeoutMs = 5000);
    // The other end of the line goes away.
    void closeMaster();

private:
    int FMaster = -1;
    int FSlave = -1;
    QString FSlavePath;
};

// Two ptys linked by socat, an independent program: bytes written to one arrive at the other.
class SocatPtyPair
{
public:
    SocatPtyPair() = default;
    ~SocatPtyPair();
    SocatPtyPair(const SocatPtyPair &) = delete;
    SocatPtyPair &operator=(const SocatPtyPair &) = delete;

    // False (with the reason in error()) when socat is missing or did not report its ptys.
    bool start();
    QString first() const { return FFirst; }
    QString second() const { return FSecond; }
    QString error() const { return FError; }

private:
    QProcess FSocat;
    QString FFirst;
    QString FSecond;
    QString FError;
};
