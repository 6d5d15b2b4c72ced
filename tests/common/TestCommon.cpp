#include "TestCommon.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QThread>

namespace TestCommon {

bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

QString findProgram(const QString &name)
{
    return QStandardPaths::findExecutable(name);
}

QString x11SessionUnavailable()
{
    for (const char *Tool : {"xvfb-run", "Xvfb", "openbox", "xprop", "xdotool", "xwininfo", "import"})
        if (findProgram(QLatin1String(Tool)).isEmpty())
            return QStringLiteral("%1 is missing").arg(QLatin1String(Tool));
    return QString();
}

int runInX11Session(const QStringList &command, QByteArray &output, int timeoutMs)
{
    QProcess Session;
    QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
    Environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    Environment.remove(QStringLiteral("QT_SCALE_FACTOR"));
    Session.setProcessEnvironment(Environment);
    Session.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList Arguments = {QStringLiteral("-a"), QStringLiteral("-s"),
                             QStringLiteral("-screen 0 1280x1024x24 -dpi 96 -nolisten tcp"),
                             QStringLiteral(SERTAVO_TEST_COMMON_DIR "/x11-session.sh")};
    Arguments += command;
    Session.start(findProgram(QStringLiteral("xvfb-run")), Arguments);
    if (!Session.waitForFinished(timeoutMs)) {
        Session.kill();
        Session.waitForFinished();
        output = Session.readAllStandardOutput();
        return -1;
    }
    output = Session.readAllStandardOutput();
    return Session.exitStatus() == QProcess::NormalExit ? Session.exitCode() : -1;
}

} // namespace TestCommon
