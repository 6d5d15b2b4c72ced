// Program start: the command line, the units' start-up in dependency order, the application
// object, the main window, the message loop.
#include "app/HxuApplication.h"
#include "app/HxuCommandLine.h"
#include "app/HxuStartConnection.h"
#include "app/Main.h"
#include "bridge/HxuBridgeCommand.h"
#include "channels/HxuChannel.h"
#include "channels/HxuSockets.h"
#include "exchange/HxuRunCommand.h"
#include "lang/HxuDmLang.h"
#include "platform/HxuHeapPolicy.h"
#include "settings/HxuMisc.h"
#include "ui/HxuVCL.h"

#include <QIcon>
#include <QTimer>
#include <cstdio>
#include <cstring>

namespace {

// The arguments are read before the application object exists, so that --help, --version and a
// wrong argument work without a display.
QStringList RawArguments(int argc, char **argv)
{
    QStringList Arguments;
    for (int Index = 0; Index < argc; ++Index)
        Arguments.append(QString::fromLocal8Bit(argv[Index]));
    return Arguments;
}

} // namespace

int main(int argc, char **argv)
{
    SetHeapPolicy();
    // Headless commands run before anything needs a display.
    if (argc > 1 && std::strcmp(argv[1], "bridge") == 0)
        return RunBridgeCommand(argc, argv);
    if (IsRunCommand(argc, argv))
        return RunCommandMain(argc, argv);
    const TCommandLine CommandLine = ParseCommandLine(RawArguments(argc, argv));
    if (CommandLine.Action != TCommandLine::caStart) {
        std::FILE *Out = CommandLine.Action == TCommandLine::caError ? stderr : stdout;
        std::fputs(CommandLine.Text.toLocal8Bit().constData(), Out);
        return CommandLine.ExitCode();
    }

    TSertavoApplication App(argc, argv);
    QCoreApplication::setApplicationName(QLatin1String(AppTitle));
    QGuiApplication::setDesktopFileName(QLatin1String(AppDesktopId));
    QApplication::setWindowIcon(AppIcon());
    DmLangHxu();
    TSertavoApplication::InstallDialogs();
    try {
        WinsockStartup();
    } catch (const EChannelError &Error) {
        MsgBox(Error.Message(), HxuWin::MB_ICONERROR | HxuWin::MB_OK);
        return 1;
    }
    int Result = 0;
    {
        TFrmMain FrmMain;
        SetApplicationMainForm(&FrmMain);
        FrmMain.show();
        // Connecting may block for a while: the window is drawn first.
        QTimer::singleShot(0, &FrmMain, [&FrmMain, &CommandLine] {
            OpenStartConnection(FrmMain.FraSertavo, CommandLine.Connection);
        });
        Result = App.exec();
    }
    WinsockCleanup();
    FreeDmLangHxu();
    return Result;
}
