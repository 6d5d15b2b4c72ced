/*
 * Test helpers: a polling wait that keeps the Qt event loop running, and a PATH lookup.
 */
#include "TestCommon.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QStandardPaths>
#include <QThread>

namespace TestCommon {

bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        // After the deadline, done is asked once more, so a condition met during the last round
        // still counts.
        if (deadline.hasExpired())
            return done();
        // Events are processed so that the signals and queued calls the condition waits for can
        // arrive.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

QString findProgram(const QString &name)
{
    return QStandardPaths::findExecutable(name);
}

} // namespace TestCommon
