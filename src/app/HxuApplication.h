#pragma once

#include <QApplication>

class QKeyEvent;

// The program's application object. An exception that escapes an event handler (a failed send,
// for example) is shown by the top-level error display (ui/HxuAppException), and the program
// goes on with the next event. SIGTERM, SIGHUP and SIGINT close the main window.
class TSertavoApplication : public QApplication
{
    Q_OBJECT
public:
    TSertavoApplication(int &Argc, char **Argv);

    bool notify(QObject *Receiver, QEvent *Event) override;

    // Installs the program's message box, status popup and wait cursor as the library's hooks.
    static void InstallDialogs();

private:
    void CloseOnSignal();
};

// An Alt-modified key press carrying a printable character: it reaches a widget only when no
// accelerator took it, and then never types.
bool IsStrayAltKey(const QKeyEvent *Event);
