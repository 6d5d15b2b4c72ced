#include "X11Session.h"

#include "TestCommon.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <signal.h>
#include <unistd.h>

namespace TestCommon {

QString x11SessionUnavailable()
{
    for (const char *Tool : {"xvfb-run", "Xvfb", "openbox", "xprop", "xdotool", "xwininfo", "import"})
        if (findProgram(QLatin1String(Tool)).isEmpty())
            return QStringLiteral("%1 is missing").arg(QLatin1String(Tool));
    return QString();
}

int runInX11Session(const QStringList &command, QByteArray &output, int timeoutMs, const QString &screen)
{
    QProcess Session;
    QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
    Environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    Environment.remove(QStringLiteral("QT_SCALE_FACTOR"));
    Session.setProcessEnvironment(Environment);
    Session.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // A group of its own, so that after a hang xvfb-run, the X server, the window manager and
    // whatever the command started all go, and none of them keeps the test's standard error
    // open for ever.
    Session.setChildProcessModifier([] { ::setsid(); });
    QStringList Arguments = {QStringLiteral("-a"), QStringLiteral("-s"),
                             QStringLiteral("-screen 0 %1x24 -dpi 96 -nolisten tcp").arg(screen),
                             QStringLiteral(SERTAVO_TEST_COMMON_DIR "/x11-session.sh")};
    Arguments += command;
    Session.start(findProgram(QStringLiteral("xvfb-run")), Arguments);
    const pid_t Group = Session.waitForStarted() ? pid_t(Session.processId()) : 0;
    const bool Finished = Session.waitForFinished(timeoutMs);
    if (!Finished) {
        if (Group > 0)
            ::kill(-Group, SIGKILL);
        Session.kill();
        Session.waitForFinished();
    }
    output = Session.readAllStandardOutput();
    return Finished && Session.exitStatus() == QProcess::NormalExit ? Session.exitCode() : -1;
}

} // namespace TestCommon
