#include "app/HxuApplication.h"

#include "settings/HxuMisc.h"
#include "ui/HxuAppException.h"

#include <QGuiApplication>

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
    RegisterWaitCursorProcs([] { QGuiApplication::setOverrideCursor(Qt::WaitCursor); },
                            [] { QGuiApplication::restoreOverrideCursor(); });
}
