/*
 * Gathers file and folder facts for the program: its own location, a CRC-32 of a file's contents,
 * time and size, path case, and the temporary and data folders it may write to. Folder results
 * pass through WithSlash, so they end in "/". GetAppTempFolder tries its candidates in turn
 * through IsWritableFolder. IsWritableFolder proves each one by creating and removing a probe with
 * CreateUniqueTempFile, so that function must make real files rather than only pick names. The CRC
 * table is built once, on first use, and every call shares it.
 */
#include "settings/HxuFiles.h"

#include "platform/HxuSystemFacts.h"
#include "support/HxuStrings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <array>
#include <fcntl.h>
#include <unistd.h>

namespace {

// FileCrc32 reads in blocks of this size; a shorter block is taken as the end of the file, so no
// extra read follows it.
constexpr qint64 CrcBlockSize = 1048576;

// MSB-first table of the polynomial 0x04C11DB7 (the CRC-32/MPEG-2 table).
std::array<quint32, 256> MakeCrcTable()
{
    std::array<quint32, 256> Table{};
    for (quint32 I = 0; I < 256; ++I) {
        quint32 Reg = I << 24;
        for (int Bit = 0; Bit < 8; ++Bit)
            Reg = (Reg & 0x80000000u) ? (Reg << 1) ^ 0x04C11DB7u : Reg << 1;
        Table[I] = Reg;
    }
    return Table;
}

const std::array<quint32, 256> &CrcTable()
{
    static const std::array<quint32, 256> Table = MakeCrcTable();
    return Table;
}

QString WithSlash(const QString &Folder)
{
    return Folder.endsWith(QLatin1Char('/')) ? Folder : Folder + QLatin1Char('/');
}

// The stored spelling of Name in Folder: the same on case-sensitive file systems, otherwise the
// entry that matches without regard to case.
QString StoredName(const QString &Folder, const QString &Name)
{
    const QStringList Entries =
        QDir(Folder.isEmpty() ? QStringLiteral("/") : Folder)
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // An exact match wins first, so a case-sensitive file system that holds both spellings keeps
    // the given one.
    if (Entries.contains(Name))
        return Name;
    for (const QString &Entry : Entries)
        if (Entry.compare(Name, Qt::CaseInsensitive) == 0)
            return Entry;
    return Name;
}

} // namespace

QString ExeFileName()
{
    return HxuSystemFacts::ProgramFileName();
}

QString ExeFolder()
{
    // Computed on the first call and kept for the life of the process; later moves of the file are
    // not seen.
    static const QString Folder = WithSlash(NormalizePathCase(QFileInfo(ExeFileName()).absolutePath()));
    return Folder;
}

QString ExtractFileBaseName(const QString &FileName)
{
    // Both "/" and "\\" end the folder part; with neither, the maximum is -1 and mid(0) keeps the
    // whole name.
    const qsizetype Slash =
        qMax(FileName.lastIndexOf(QLatin1Char('/')), FileName.lastIndexOf(QLatin1Char('\\')));
    const QString Name = FileName.mid(Slash + 1);
    const qsizetype Dot = Name.lastIndexOf(QLatin1Char('.'));
    return Dot < 0 ? Name : Name.left(Dot);
}

quint32 Crc32Block(const QByteArray &Bytes, quint32 Prev)
{
    const auto &Table = CrcTable();
    // Each block starts again from all ones, and earlier blocks reach it only through Prev, fed in
    // after the data as four bytes, highest first. For the first block Prev is 0, which gives the
    // 32 appended zero bits; no final inversion follows.
    quint32 Reg = 0xFFFFFFFFu;
    for (const char Byte : Bytes)
        Reg = Table[Reg >> 24] ^ (Reg << 8) ^ uchar(Byte);
    for (int Shift = 24; Shift >= 0; Shift -= 8)
        Reg = Table[Reg >> 24] ^ (Reg << 8) ^ ((Prev >> Shift) & 0xFF);
    return Reg;
}

quint32 FileCrc32(const QString &FileName)
{
    QFile File(FileName);
    if (!File.open(QIODevice::ReadOnly))
        throw EFileError(QStringLiteral("Cannot open file \"%1\": %2").arg(FileName, File.errorString()));
    // An empty file never reaches Crc32Block and yields 0. A file of exactly 1 MiB makes one full
    // block, and then an empty read ends the loop.
    quint32 Crc = 0;
    for (;;) {
        const QByteArray Block = File.read(CrcBlockSize);
        if (File.error() != QFileDevice::NoError)
            throw EFileError(QStringLiteral("Cannot read file \"%1\": %2").arg(FileName, File.errorString()));
        if (Block.isEmpty())
            break;
        Crc = Crc32Block(Block, Crc);
        if (Block.size() < CrcBlockSize)
            break;
    }
    return Crc;
}

TDateTime GetFileDateTime(const QString &FileName)
{
    const QFileInfo Info(FileName);
    return Info.exists() ? QDateTimeToDateTime(Info.lastModified()) : 0;
}

qint64 GetFileSize64(const QString &FileName)
{
    const QFileInfo Info(FileName);
    return Info.exists() ? Info.size() : -1;
}

QString NormalizePathCase(const QString &Path)
{
    // For "/usr/Lib" the split gives "", "usr" and "Lib". The empty first part stays; each longer
    // part is then checked under the prefix built so far, first "/" and then "/usr/", and replaced
    // by its stored spelling.
    const QStringList Components = Path.split(QLatin1Char('/'));
    QString Result;
    for (qsizetype I = 0; I < Components.size(); ++I) {
        const QString &Component = Components[I];
        // Short components ("", ".", "..") are never looked up.
        if (Component.size() >= 3) {
            // The first part that does not exist stops the walk, and the whole input comes back as
            // given, not partly corrected.
            if (!QFileInfo::exists(Result + Component))
                return Path;
            Result += StoredName(Result, Component);
        } else {
            Result += Component;
        }
        if (I + 1 < Components.size())
            Result += QLatin1Char('/');
    }
    return Result;
}

QString GetTempFolder()
{
    const QString Temp = QDir::tempPath();
    return Temp.isEmpty() ? QString() : WithSlash(NormalizePathCase(Temp));
}

QString GetEnvFolder(const QString &VarName)
{
    const QString Value = qEnvironmentVariable(VarName.toLocal8Bit().constData());
    // Only an existing folder counts; an unset variable, a file or a missing path gives an empty
    // result.
    return !Value.isEmpty() && QFileInfo(Value).isDir() ? WithSlash(Value) : QString();
}

QString GetAppDataFolder()
{
    const QString Own = GetEnvFolder(QStringLiteral("XDG_DATA_HOME"));
    if (!Own.isEmpty())
        return Own;
    const QString Default = QDir::homePath() + QStringLiteral("/.local/share");
    return QFileInfo(Default).isDir() ? WithSlash(Default) : QString();
}

bool IsWritableFolder(const QString &Folder, QString &UsedFolder)
{
    UsedFolder.clear();
    if (Folder.isEmpty())
        return false;
    // UsedFolder is set before the checks below, so on a false result it still names the folder
    // that failed, except when Folder is empty.
    UsedFolder = WithSlash(Folder);
    if (!QFileInfo(UsedFolder).isDir() && !QDir().mkpath(UsedFolder))
        return false;
    const QString Probe =
        CreateUniqueTempFile(UsedFolder, QStringLiteral("VorlixWriteTest"), QStringLiteral(".tmp"));
    // True only when the probe was created and then removed again, so a folder where files can be
    // created but not deleted fails.
    return !Probe.isEmpty() && QFile::exists(Probe) && QFile::remove(Probe);
}

// A candidate under a missing home or data folder is skipped: as a relative path it would create
// folders in whatever the current directory happens to be.
QString GetAppTempFolder()
{
    const QString AppSub = QStringLiteral("Vorlix/Temp");
    // The temporary folder is tried as it is, without the Vorlix/Temp part the other two
    // candidates get; Base already ends in "/".
    QStringList Candidates{GetTempFolder()};
    for (const QString &Base : {GetEnvFolder(QStringLiteral("HOME")), GetAppDataFolder()})
        if (!Base.isEmpty())
            Candidates << Base + AppSub;
    QString Used;
    for (const QString &Candidate : Candidates)
        if (IsWritableFolder(Candidate, Used))
            return Used;
    return QString();
}

QString CreateUniqueTempFile(const QString &Folder, const QString &Prefix, const QString &Ext)
{
    QString Extension = Ext.trimmed();
    if (Extension.isEmpty())
        Extension = QStringLiteral(".tmp");
    if (!Extension.startsWith(QLatin1Char('.')))
        Extension.prepend(QLatin1Char('.'));

    const TCharset NotInNames =
        TCharset::Range(0, 31) + TCharset{'"', '*', '/', ':', ';', '<', '>', '?', '\\', '|'};
    // Control characters and characters not allowed in names are dropped. An underscore then
    // separates the prefix from the digits: "Log" becomes "Log_", and a prefix with nothing left
    // becomes "Temp_".
    QString Clean = RemoveChars(NormalizeBlanks(Prefix), NotInNames);
    if (Clean.isEmpty())
        Clean = QStringLiteral("Temp_");
    else if (!Clean.endsWith(QLatin1Char('_')))
        Clean += QLatin1Char('_');

    if (Folder.isEmpty() || !QFileInfo(Folder).isDir())
        return QString();
    const QString Base = WithSlash(Folder) + Clean;
    for (int Attempt = 0; Attempt < 100; ++Attempt) {
        // bounded gives 0 to 65534, written as four upper-case hex digits with leading zeros, so
        // 42 becomes "002A".
        const quint32 Random = QRandomGenerator::global()->bounded(65535u);
        const QString Name =
            Base + QStringLiteral("%1").arg(Random, 4, 16, QLatin1Char('0')).toUpper() + Extension;
        // O_EXCL makes the open fail when the name already exists, so a taken name costs one
        // attempt and no other file is reused. After 100 failed attempts the result is empty; the
        // file is readable and writable by its owner only.
        const int Fd =
            ::open(QFile::encodeName(Name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (Fd >= 0) {
            ::close(Fd);
            return Name;
        }
    }
    return QString();
}
