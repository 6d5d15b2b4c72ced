#pragma once

#include <QApplication>

// The program's application object. An exception that escapes an event handler (a failed send,
// for example) is shown by the top-level error display (ui/HxuAppException), and the program
// goes on with the next event.
class TSertavoApplication : public QApplication
{
    Q_OBJECT
public:
    TSertavoApplication(int &Argc, char **Argv);

    bool notify(QObject *Receiver, QEvent *Event) override;

    // Installs the program's message box, status popup and wait cursor as the library's hooks.
    static void InstallDialogs();
};
