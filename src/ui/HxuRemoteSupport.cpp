#include "ui/HxuRemoteSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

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
    return RemoteSupportPrograms[Index >= 0 && Index < 2 ? Index : 0];
}

} // namespace

QString FindRemoteSupportProgram(const QString &Folder)
{
    if (Folder.isEmpty())
        return {};
    for (const TRemoteSupportProgram &Row : RemoteSupportPrograms) {
        const QString Name = QDir(Folder).filePath(QString::fromLatin1(Row.FileName));
        if (QFileInfo(Name).isFile())
            return Name;
    }
    return {};
}

void QuoteIfNeeded(QString &Value)
{
    if (!Value.contains(QLatin1Char('"')) && !Value.contains(QLatin1Char(' ')))
        return;
    QString Inner = Value;
    Inner.replace(QLatin1String("\""), QLatin1String("\"\""));
    Value = QLatin1Char('"') + Inner + QLatin1Char('"');
}

int RemoteSupportProgramIndex(const QString &FileName)
{
    const QString Name = QFileInfo(FileName).fileName();
    for (int I = 0; I < 2; ++I)
        if (Name.compare(QString::fromLatin1(RemoteSupportPrograms[I].FileName), Qt::CaseInsensitive) == 0)
            return I;
    return 0;
}

QString RemoteSupportParameters(int Index, const TProxySettings &Proxy)
{
    if (Proxy.Proxy.isEmpty())
        return {};
    const TRemoteSupportProgram &Row = ProgramRow(Index);
    QString Server = Proxy.Proxy, User = Proxy.User, Password = Proxy.Password;
    QuoteIfNeeded(Server);
    QuoteIfNeeded(User);
    QuoteIfNeeded(Password);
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
    return Folder.endsWith(QLatin1Char('/')) ? Folder : Folder + QLatin1Char('/');
}
