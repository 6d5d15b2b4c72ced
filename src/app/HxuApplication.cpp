#include "app/HxuApplication.h"

#include "platform/HxuTermSignals.h"
#include "ui/HxuAppException.h"
#include "ui/HxuVCL.h"

#include <QKeyEvent>
#include <QWidget>

TSertavoApplication::TSertavoApplication(int &Argc, char **Argv) : QApplication(Argc, Argv)
{
    auto *Signals = new TTerminationSignals(this);
    connect(Signals, &TTerminationSignals::Received, this, &TSertavoApplication::CloseOnSignal);
}

bool IsStrayAltKey(const QKeyEvent *Event)
{
    // Ctrl+Alt is AltGr on some keyboards and types characters of its own.
    const Qt::KeyboardModifiers Modifiers = Event->modifiers();
    if (!(Modifiers & Qt::AltModifier) || (Modifiers & (Qt::ControlModifier | Qt::MetaModifier)))
        return false;
    const QString Text = Event->text();
    return !Text.isEmpty() && Text.at(0).isPrint();
}

// The last resort for an exception that left one of the program's event handlers without a guard.
bool TSertavoApplication::notify(QObject *Receiver, QEvent *Event)
{
    try {
        // An Alt+letter that is an accelerator has become a shortcut before it gets here; what
        // remains is a slip of the finger, which Qt on X11 would type into the focused field.
        if (Event->type() == QEvent::KeyPress && IsStrayAltKey(static_cast<QKeyEvent *>(Event))) {
            Event->accept();
            return true;
        }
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

// Ending by a signal is a close of the main window: its placement is saved and the frame closes
// its connection on the way out. A dialog open at that moment is left with the loops.
void TSertavoApplication::CloseOnSignal()
{
    if (QWidget *Main = ApplicationMainForm())
        Main->close();
    exit(0);
}
