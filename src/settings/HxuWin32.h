#pragma once

#include <QString>

// Facts about the machine and the process.

// The system's text for an error code (errno here); "Error Code: " and the number when the system
// has none.
QString SysErrorText(int Code);
// The computer's name; empty on failure.
QString GetPcName();
// CLIENTNAME (set for remote-desktop sessions to the client computer's name), else GetPcName().
QString GetClientPcName();
// The name of the user the process runs as; empty on failure.
QString GetPcUserName();
// Only one registry view exists here.
bool IsWow64();
// major.minor.release.build of a file's version. Only the program file has one: its compiled-in
// version ("1.3.1.<build>"); an empty FileName means the program file. Empty for other files.
QString GetFileVersionStr(const QString &FileName = QString());
// The Windows number of the character set that text is converted to and from bytes with (the
// "ANSI code page"); 65001 for UTF-8.
int GetAnsiCodePage();
