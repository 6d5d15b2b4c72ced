#pragma once

#include "support/HxuDateTime.h"

#include <QByteArray>
#include <QString>
#include <stdexcept>

// Folders, temporary files and file facts. Folder results end with "/".

// Raised by FileCrc32 for a file that cannot be opened or read; carries a message for the user.
class EFileError : public std::runtime_error
{
public:
    explicit EFileError(const QString &Message) : std::runtime_error(Message.toStdString()) {}
};

// The program file's full name and its folder.
QString ExeFileName();
QString ExeFolder();

// The name without folder and without its last extension ("Tool" for "/opt/Tool.exe").
QString ExtractFileBaseName(const QString &FileName);
// CRC-32 (polynomial 0x04C11DB7, MSB first, 32 zero bits appended, preset all ones) over blocks of
// 1 MiB, each block carrying the previous block's result in as its last four bytes.
quint32 FileCrc32(const QString &FileName);
quint32 Crc32Block(const QByteArray &Bytes, quint32 Prev);
// Last-write time in local time; 0 when the file is not found.
TDateTime GetFileDateTime(const QString &FileName);
// Size in bytes; -1 when the file cannot be examined.
qint64 GetFileSize64(const QString &FileName);
// Every existing component in the case the file system stores it (it differs from the given one
// only on case-insensitive file systems). A path that does not exist comes back unchanged.
QString NormalizePathCase(const QString &Path);

QString GetTempFolder();
// The folder named by an environment variable when it exists; empty otherwise.
QString GetEnvFolder(const QString &VarName);
// The user's application-data folder: $XDG_DATA_HOME, default ~/.local/share; empty when missing.
QString GetAppDataFolder();
// Creates Folder when needed and proves that a file can be created and deleted in it.
bool IsWritableFolder(const QString &Folder, QString &UsedFolder);
// The first writable of: the temporary folder, the home folder's Vorlix/Temp, the application-data
// folder's Vorlix/Temp. Empty when none is writable.
QString GetAppTempFolder();
// A new empty file named Folder + Prefix + four hex digits + Ext; empty on failure.
QString CreateUniqueTempFile(const QString &Folder, const QString &Prefix = QString(),
                             const QString &Ext = QString());
