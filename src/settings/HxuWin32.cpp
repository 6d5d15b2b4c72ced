/*
 * Answers questions about the machine and the process from HxuSystemFacts, the environment and the
 * compiled-in version, falling back to a fixed text or another answer where the system gives
 * nothing.
 */
#include "settings/HxuWin32.h"

#include "platform/HxuSystemFacts.h"
#include "support/HxuVersion.h"

#include <QFileInfo>

QString SysErrorText(int Code)
{
    const QString Text = HxuSystemFacts::ErrorText(Code);
    return Text.isEmpty() ? QStringLiteral("Error Code: ") + QString::number(Code) : Text;
}

QString GetPcName()
{
    return HxuSystemFacts::HostName();
}

QString GetClientPcName()
{
    const QString Client = qEnvironmentVariable("CLIENTNAME");
    return Client.isEmpty() ? GetPcName() : Client;
}

QString GetPcUserName()
{
    return HxuSystemFacts::UserName();
}

bool IsWow64()
{
    return false;
}

QString GetFileVersionStr(const QString &FileName)
{
    const QString Program = HxuSystemFacts::ProgramFileName();
    if (FileName.isEmpty())
        return HxuProgramVersion();
    const QFileInfo Asked(FileName);
    // The asked path is resolved to its canonical form before it is compared with the program
    // file's name; a file that does not exist, or any other file, gets an empty string.
    if (!Program.isEmpty() && Asked.exists() && Asked.canonicalFilePath() == Program)
        return HxuProgramVersion();
    return QString();
}

int GetAnsiCodePage()
{
    // Qt 6 converts local 8-bit text as UTF-8 on every Unix system, whatever the locale says.
    return 65001;
}
