/*
 * Starts an external remote-support client with the configured proxy. StartRemoteSupportIn looks
 * for one of the two known client programs, first in the program folder and then in the desktop
 * folder. When neither folder has one, it offers to open the support page. The proxy comes from
 * the INI store and then the registry store, and a store replaces the earlier choice only with a
 * higher priority and a non-empty proxy. The client's row in RemoteSupportPrograms gives the
 * option spelling. RemoteSupportArguments turns it into an argument list for a start without a
 * shell, and RemoteSupportParameters into a single quoted command-line text.
 */
#include "ui/HxuRemoteSupport.h"

#include "lang/HxuDmLang.h"
#include "settings/HxuFiles.h"
#include "settings/HxuMisc.h"
#include "settings/HxuSettings.h"
#include "support/HxuStrings.h"
#include "ui/HxuCmpShell.h"
#include "ui/HxuVCL.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QWidget>

// Row order is the search order of FindRemoteSupportProgram and the index
// RemoteSupportProgramIndex returns. Row 0's options end in a blank; row 1's end in a colon.
const TRemoteSupportProgram RemoteSupportPrograms[2] = {
    {"TeamViewerQS.exe", "--ProxyIP ", " --ProxyUser ", " --ProxyPassword "},
    {"FastClient.exe", "/proxy:", " /proxyuser:", " /proxypass:"},
};

namespace {

// Adds one option of the argument-list form: "--ProxyIP " makes two words, "/proxy:" one.
void AppendOption(QStringList &Args, const char *Option, const QString &Value)
{
    const QString Opt = QString::fromLatin1(Option);
    const QString Trimmed = Opt.trimmed();
    if (Opt.endsWith(QLatin1Char(' ')))
        Args << Trimmed << Value;
    else
        Args << Trimmed + Value;
}

const TRemoteSupportProgram &ProgramRow(int Index)
{
    // Any index outside 0..1 falls back to row 0.
    return RemoteSupportPrograms[Index >= 0 && Index < 2 ? Index : 0];
}

QString ProxyEntry(const char *Name, const char *Default = nullptr)
{
    // Section and entry name are joined by CR, and the default follows after another CR when one
    // is given.
    QString Entry = QStringLiteral("Remote Support\r") + QString::fromLatin1(Name);
    if (Default)
        Entry += QLatin1Char('\r') + QString::fromLatin1(Default);
    return Entry;
}

// The support staff get to see the whole program, unless its window has a fixed size.
void MaximizeMainWindow()
{
    QWidget *Main = ApplicationMainForm();
    // Equal minimum and maximum sizes mean a fixed-size window, which is left as it is.
    if (!Main || Main->minimumSize() == Main->maximumSize())
        return;
    Main->setWindowState(Main->windowState() | Qt::WindowMaximized);
}

bool AskForDownload()
{
    THxuLang *Texts = DmLangHxu()->siLang;
    // The message joins two texts with a blank line between them. On the three-button box the
    // answer -1 counts as consent; on the OK/Cancel box, OK does.
    const QString Message = Texts->GetTextOrDefault(QStringLiteral("IDS_30")) + QStringLiteral("\r\n\r\n") +
                            Texts->GetTextOrDefault(QStringLiteral("IDS_33"));
    if (HasMsgBox3Proc())
        return MsgBox3(Texts->GetTextOrDefault(QStringLiteral("IDS_29")), Message,
                       Texts->GetTextOrDefault(QStringLiteral("IDS_35")), HxuWin::MB_ICONWARNING,
                       ApplicationMainForm()) == -1;
    return MsgBoxOwned(Message, HxuWin::MB_OKCANCEL | HxuWin::MB_ICONWARNING, ApplicationMainForm()) ==
           HxuWin::IDOK;
}

} // namespace

void StartRemoteSupport()
{
    StartRemoteSupportIn(ExeFolder(), UserDesktopFolder());
}

void StartRemoteSupportIn(const QString &ProgramFolder, const QString &DesktopFolder)
{
    // The program folder wins over the desktop; within one folder, the first table row whose file
    // exists wins.
    QString Program = FindRemoteSupportProgram(ProgramFolder);
    if (Program.isEmpty())
        Program = FindRemoteSupportProgram(DesktopFolder);
    if (Program.isEmpty()) {
        if (AskForDownload()) {
            MaximizeMainWindow();
            HxuShellOpen(StrVorlixSupportUrl);
        }
        return;
    }
    // Best starts at priority 0, so a store whose priority reads 0 or less never wins. The
    // registry, read second, displaces the INI choice only with a strictly higher priority, so a
    // tie keeps the INI values.
    TProxySettings Best;
    ReadProxySettings(IniSettings.get(), Best);
    ReadProxySettings(RegSettings.get(), Best);
    MaximizeMainWindow();
    // Started without a shell: the proxy values reach the client as they are and cannot add
    // commands. Whether the client starts is its own business, as with the shell's "open".
    QProcess::startDetached(Program, RemoteSupportArguments(RemoteSupportProgramIndex(Program), Best));
}

void ReadProxySettings(TSettings *Settings, TProxySettings &Best)
{
    if (!Settings)
        return;
    const QString Port = Settings->RdString(ProxyEntry("Proxy Server Port"));
    const QString Server = Settings->RdString(ProxyEntry("Proxy Server"));
    const QString Proxy = JoinNonEmpty(Server, Port, u":");
    const QString User = Settings->RdString(ProxyEntry("Proxy Server Username"));
    const QString Password = Settings->RdString(ProxyEntry("Proxy Server Password"));
    // The read passes 1 as the default for the priority entry.
    const int Priority = Settings->RdInteger(ProxyEntry("Proxy Server Priority", "1"));
    if (Priority > Best.Priority && !Proxy.isEmpty())
        Best = {Proxy, User, Password, Priority};
}

QString FindRemoteSupportProgram(const QString &Folder)
{
    if (Folder.isEmpty())
        return {};
    for (const TRemoteSupportProgram &Row : RemoteSupportPrograms) {
        // QDir::filePath joins the folder correctly whether or not it has a trailing slash.
        const QString Name = QDir(Folder).filePath(QString::fromLatin1(Row.FileName));
        if (QFileInfo(Name).isFile())
            return Name;
    }
    return {};
}

void QuoteIfNeeded(QString &Value)
{
    // Values without a quote or blank pass unchanged; a b becomes "a b" and x"y becomes "x""y".
    if (!Value.contains(QLatin1Char('"')) && !Value.contains(QLatin1Char(' ')))
        return;
    QString Inner = Value;
    Inner.replace(QLatin1String("\""), QLatin1String("\"\""));
    Value = QLatin1Char('"') + Inner + QLatin1Char('"');
}

int RemoteSupportProgramIndex(const QString &FileName)
{
    const QString Name = QFileInfo(FileName).fileName();
    // Only the name part is compared, ignoring case, so any folder or letter case matches; an
    // unknown name falls back to row 0.
    for (int I = 0; I < 2; ++I)
        if (Name.compare(QString::fromLatin1(RemoteSupportPrograms[I].FileName), Qt::CaseInsensitive) == 0)
            return I;
    return 0;
}

QString RemoteSupportParameters(int Index, const TProxySettings &Proxy)
{
    // Without a proxy there are no parameters at all, even when a user or password is stored.
    if (Proxy.Proxy.isEmpty())
        return {};
    const TRemoteSupportProgram &Row = ProgramRow(Index);
    QString Server = Proxy.Proxy, User = Proxy.User, Password = Proxy.Password;
    QuoteIfNeeded(Server);
    QuoteIfNeeded(User);
    QuoteIfNeeded(Password);
    // For example, row 1 with proxy h:8080 and user a b gives /proxy:h:8080 /proxyuser:"a b",
    // since the user and password options carry their own leading blank.
    QString Params = QString::fromLatin1(Row.ProxyOpt) + Server;
    if (!User.isEmpty())
        Params += QString::fromLatin1(Row.UserOpt) + User;
    if (!Password.isEmpty())
        Params += QString::fromLatin1(Row.PasswordOpt) + Password;
    return Params;
}

QStringList RemoteSupportArguments(int Index, const TProxySettings &Proxy)
{
    if (Proxy.Proxy.isEmpty())
        return {};
    const TRemoteSupportProgram &Row = ProgramRow(Index);
    QStringList Args;
    // Values go in unquoted, because each list item reaches the program as one argument.
    AppendOption(Args, Row.ProxyOpt, Proxy.Proxy);
    if (!Proxy.User.isEmpty())
        AppendOption(Args, Row.UserOpt, Proxy.User);
    if (!Proxy.Password.isEmpty())
        AppendOption(Args, Row.PasswordOpt, Proxy.Password);
    return Args;
}

QString UserDesktopFolder()
{
    const QString Folder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (Folder.isEmpty())
        return {};
    // The slash is added so callers get the same form whether or not the system's path already
    // ends in one.
    return Folder.endsWith(QLatin1Char('/')) ? Folder : Folder + QLatin1Char('/');
}
