#include "app/HxuApplication.h"

#include "ui/HxuAppException.h"
#include "ui/HxuVCL.h"

TSertavoApplication::TSertavoApplication(int &Argc, char **Argv) : QApplication(Argc, Argv) {}

// The last resort for an exception that left one of the program's event handlers without a guard.
bool TSertavoApplication::notify(QObject *Receiver, QEvent *Event)
{
    try {
        return QApplication::notify(Receiver, Event);
    } catch (...) {
        HandleException();
    }
    return false;
}

void TSertavoApplication::InstallDialogs()
{
    InstallUiHooks();
}
