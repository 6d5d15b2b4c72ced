#pragma once

#include <QString>
#include <QStringList>

class TSettings;

// One remote-support client program of another vendor, with its proxy options. An option text that
// ends in a blank takes its value as the next word; any other option has the value appended.
struct TRemoteSupportProgram
{
    const char *FileName;
    const char *ProxyOpt;
    const char *UserOpt;
    const char *PasswordOpt;
};

extern const TRemoteSupportProgram RemoteSupportPrograms[2];

// The proxy chosen for the client; the store with the highest priority wins.
struct TProxySettings
{
    QString Proxy; // server:port, or whichever of the two is set
    QString User;
    QString Password; // plain text: never written to a log, shown, or put in a message
    int Priority = 0;
};

// Looks for a client program next to the program, then on the user's desktop, and starts it with
// the configured proxy; without one, offers to open the support page.
void StartRemoteSupport();
// The same with the two folders given (the program's folder and the desktop folder).
void StartRemoteSupportIn(const QString &ProgramFolder, const QString &DesktopFolder);

// The full name of the first known client program in Folder, or empty.
QString FindRemoteSupportProgram(const QString &Folder);
// Reads the proxy entries of one store and takes them over when they beat Best.
void ReadProxySettings(TSettings *Settings, TProxySettings &Best);
// Encloses Value in double quotes (doubling the quotes inside) when it holds a quote or a blank.
void QuoteIfNeeded(QString &Value);
// The row of RemoteSupportPrograms whose file name is the name part of FileName; 0 when none is.
int RemoteSupportProgramIndex(const QString &FileName);

// The client's parameters as one Windows command-line text, values quoted where needed.
QString RemoteSupportParameters(int Index, const TProxySettings &Proxy);
// The same parameters as an argument list for starting the program without a shell: each value
// is passed verbatim, so no proxy, user or password can change what is run.
QStringList RemoteSupportArguments(int Index, const TProxySettings &Proxy);

// The current user's desktop folder with a trailing "/", or empty when the system names none.
QString UserDesktopFolder();
