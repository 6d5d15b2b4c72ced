#include "X11Session.h"

#include "TestCommon.h"

#include <QProcess>
#include <QProcessEnvironment>

namespace TestCommon {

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
    const bool Finished = Session.waitForFinished(timeoutMs);
    if (!Finished) {
        Session.kill();
        Session.waitForFinished();
    }
    output = Session.readAllStandardOutput();
    return Finished && Session.exitStatus() == QProcess::NormalExit ? Session.exitCode() : -1;
}

} // namespace TestCommon
