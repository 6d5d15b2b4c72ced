// Program start: the units' start-up in dependency order, the application object, the main
// window, the message loop.
#include "app/Main.h"
#include "app/HxuApplication.h"
#include "channels/HxuChannel.h"
#include "channels/HxuSockets.h"
#include "lang/HxuDmLang.h"
#include "settings/HxuMisc.h"
#include "ui/HxuVCL.h"

int main(int argc, char **argv)
{
    TSertavoApplication App(argc, argv);
    QCoreApplication::setApplicationName(QLatin1String(AppTitle));
    DmLangHxu();
    TSertavoApplication::InstallDialogs();
    try {
        WinsockStartup();
    } catch (const EChannelError &Error) {
        MsgBox(Error.Message(), MB_ICONERROR | MB_OK);
        return 1;
    }
    int Result = 0;
    {
        TFrmMain FrmMain;
        SetApplicationMainForm(&FrmMain);
        FrmMain.show();
        Result = App.exec();
    }
    WinsockCleanup();
    FreeDmLangHxu();
    return Result;
}
