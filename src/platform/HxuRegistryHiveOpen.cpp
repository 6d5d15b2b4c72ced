// Finding, opening and, where needed, creating or replacing the hive file.
#include "platform/HxuRegistryHive.h"
#include "platform/HxuRegistryHiveSql.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QUrl>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcHive, "sertavo.settings", QtInfoMsg)

using namespace HiveSql;

namespace {

const char *const SchemaSql = "CREATE TABLE IF NOT EXISTS keys("
                              "  path TEXT PRIMARY KEY," // folded, root\a\b
                              "  parent TEXT NOT NULL,"  // folded path of the parent
                              "  name TEXT NOT NULL"     // last component as created
                              ") WITHOUT ROWID;"
                              "CREATE INDEX IF NOT EXISTS keys_parent ON keys(parent);"
                              "CREATE TABLE IF NOT EXISTS vals("
                              "  key TEXT NOT NULL,"  // folded key path
                              "  fold TEXT NOT NULL," // folded value name
                              "  name TEXT NOT NULL,"
                              "  type INTEGER NOT NULL,"
                              "  data,"
                              "  UNIQUE(key, fold));";

const QStringList KeysColumns{QStringLiteral("path"), QStringLiteral("parent"), QStringLiteral("name")};
const QStringList ValsColumns{QStringLiteral("key"), QStringLiteral("fold"), QStringLiteral("name"),
                              QStringLiteral("type"), QStringLiteral("data")};

// Creates the hive folder for this user only; an existing folder is left as it is.
bool EnsureFolder(const QString &Folder)
{
    if (QFileInfo(Folder).isDir())
        return true;
    const QString Parent = QFileInfo(Folder).absolutePath();
    if (!QDir().mkpath(Parent))
        return false;
    const QByteArray Native = QFile::encodeName(Folder);
    return ::mkdir(Native.constData(), 0700) == 0 || QFileInfo(Folder).isDir();
}

// The hive holds what the user typed (hosts, ports); nobody else may read it. False when the file
// cannot be written (missing and not creatable, or readable only).
//
// An existing hive is never opened here: closing any descriptor of a file drops every POSIX lock
// this process holds on it, and so the locks of SQLite connections to the hive that are open
// already (the write-behind thread has one of its own).
bool EnsurePrivateFile(const QString &FileName)
{
    const QByteArray Native = QFile::encodeName(FileName);
    const int Fd = ::open(Native.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (Fd >= 0) {
        ::close(Fd);
        return true;
    }
    if (errno != EEXIST)
        return false;
    struct stat St
    {
    };
    if (::stat(Native.constData(), &St) == 0 && (St.st_mode & 077) != 0)
        ::chmod(Native.constData(), St.st_mode & 0700);
    return ::access(Native.constData(), R_OK | W_OK) == 0;
}

bool FolderWritable(const QString &Folder)
{
    return ::access(QFile::encodeName(Folder).constData(), W_OK | X_OK) == 0;
}

// Runs Step until it is not refused as busy, or the deadline has passed. SQLite's busy handler
// does not cover every case (a journal-mode change, a read that must become a write), and a hive
// being created by a second program must be waited for, never skipped.
int WhileBusy(const QDeadlineTimer &Deadline, const std::function<int()> &Step)
{
    for (;;) {
        const int Code = Step();
        if (!IsBusy(Code) || Deadline.hasExpired())
            return Code;
        QThread::msleep(10);
    }
}

} // namespace

QString TRegistryHive::HiveFolder()
{
    const QString Own = qEnvironmentVariable("SERTAVO_CONFIG_DIR");
    if (!Own.isEmpty())
        return QDir::cleanPath(Own);
    QString Config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (Config.isEmpty() || QDir::isRelativePath(Config))
        Config = QDir::homePath() + QStringLiteral("/.config");
    return QDir::cleanPath(Config + QStringLiteral("/sertavo"));
}

QString TRegistryHive::HiveFileName()
{
    return HiveFolder() + QStringLiteral("/registry.sqlite");
}

bool TRegistryHive::Open()
{
    FOpenBusy = false;
    if (FDb)
        return true;
    if (FOpenFailed)
        return false;
    const QString FileName = HiveFileName();
    const QString Folder = HiveFolder();
    const bool Private = EnsureFolder(Folder) && EnsurePrivateFile(FileName);
    if (!Private && !QFileInfo::exists(FileName)) {
        qCWarning(lcHive, "cannot create the settings hive %s; settings are not kept", qPrintable(FileName));
        FOpenFailed = true;
        return false;
    }
    // Without a writable folder SQLite cannot make the journal files beside the hive, so a hive
    // there can only be read, whatever the file's own mode says.
    const bool Writable = Private && FolderWritable(Folder);
    return Writable ? OpenDatabase(FileName) : OpenReadOnly(FileName, FolderWritable(Folder));
}

// Opens the file and proves it is a usable hive. A file that is not one (truncated, garbage,
// another program's database) must not cost the user the program: it is kept aside for
// inspection and a new hive begins.
bool TRegistryHive::OpenDatabase(const QString &FileName)
{
    const QDeadlineTimer Deadline(BusyTimeoutMs);
    for (int Attempt = 0; Attempt < 2; ++Attempt) {
        const QByteArray Native = QFile::encodeName(FileName);
        int Code = sqlite3_open_v2(Native.constData(), &FDb,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (Code == SQLITE_OK)
            Code = PrepareDatabase(Deadline);
        if (Code == SQLITE_OK) {
            ApplySynchronous();
            return true;
        }
        CloseDatabase();
        if (IsBusy(Code)) {
            // Another program holds the hive longer than a write may wait; the next access tries
            // again, and the write in hand says that it failed.
            FOpenBusy = true;
            return false;
        }
        if (!IsDamaged(Code) || Attempt > 0) {
            qCWarning(lcHive, "cannot open the settings hive %s: %s", qPrintable(FileName),
                      sqlite3_errstr(Code));
            FOpenFailed = true;
            return false;
        }
        MoveAside(FileName, Code);
        if (!EnsurePrivateFile(FileName))
            break;
    }
    FOpenFailed = true;
    return false;
}

int TRegistryHive::PrepareDatabase(const QDeadlineTimer &Deadline)
{
    sqlite3_extended_result_codes(FDb, 1);
    sqlite3_busy_timeout(FDb, BusyTimeoutMs);
    int Code = WhileBusy(Deadline, [this] { return Exec(FDb, "PRAGMA journal_mode=WAL"); });
    TSchema Schema = TSchema::Foreign;
    if (Code == SQLITE_OK)
        Code = WhileBusy(Deadline, [&] { return CheckedSchema(Schema); });
    if (Code == SQLITE_OK && Schema == TSchema::Incomplete)
        Code = WhileBusy(Deadline, [this] { return CreateSchema(); });
    if (Code == SQLITE_OK && Schema == TSchema::Foreign)
        Code = SQLITE_NOTADB;
    if (Code == SQLITE_OK) {
        TStatement Check(FDb, "PRAGMA quick_check");
        Code = WhileBusy(Deadline, [&] { return Check.Step(); });
        if (Code == SQLITE_ROW)
            Code = Check.Text(0) == QLatin1String("ok") ? SQLITE_OK : SQLITE_CORRUPT;
    }
    return Code;
}

// Ours when both tables exist with our columns; Incomplete when no other table exists and ours
// are missing (a fresh file, or one whose creator has not finished); anything else is Foreign.
int TRegistryHive::CheckedSchema(TSchema &Schema)
{
    TStatement Tables(FDb, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%'");
    if (!Tables.Ok())
        return sqlite3_errcode(FDb);
    int Found = 0;
    bool Foreign = false;
    int Code;
    while ((Code = Tables.Step()) == SQLITE_ROW) {
        const QString Table = Tables.Text(0);
        const QStringList *Expected = Table == QLatin1String("keys")   ? &KeysColumns
                                      : Table == QLatin1String("vals") ? &ValsColumns
                                                                       : nullptr;
        QStringList Columns;
        if (Expected) {
            TStatement Info(FDb, "SELECT name FROM pragma_table_info(?1)");
            Info.Bind(1, Table);
            while (Info.Ok() && Info.Step() == SQLITE_ROW)
                Columns << Info.Text(0);
        }
        if (Expected && Columns == *Expected)
            ++Found;
        else
            Foreign = true;
    }
    if (Code != SQLITE_DONE)
        return Code;
    Schema = Foreign ? TSchema::Foreign : Found == 2 ? TSchema::Ours : TSchema::Incomplete;
    return SQLITE_OK;
}

// The second of two programs creating the hive at once waits for the first and then finds the
// tables made: the check is repeated under the write lock.
int TRegistryHive::CreateSchema()
{
    int Code = Exec(FDb, "BEGIN IMMEDIATE");
    if (Code != SQLITE_OK)
        return Code;
    TSchema Schema = TSchema::Foreign;
    Code = CheckedSchema(Schema);
    if (Code == SQLITE_OK && Schema == TSchema::Incomplete)
        Code = Exec(FDb, SchemaSql);
    if (Code == SQLITE_OK && Schema == TSchema::Foreign)
        Code = SQLITE_NOTADB;
    if (Code == SQLITE_OK)
        Code = Exec(FDb, "COMMIT");
    if (Code != SQLITE_OK)
        Exec(FDb, "ROLLBACK");
    return Code;
}

// A hive that may be read but not written. Where the folder is writable SQLite makes its
// shared-memory file and reads the journal too; in a read-only folder nothing can change the
// hive, so it is read as an unchanging file, without that file and without locks.
bool TRegistryHive::OpenReadOnly(const QString &FileName, bool FolderWritable)
{
    FReadOnly = true;
    for (const char *Mode : {"mode=ro", "immutable=1"}) {
        if (!FolderWritable && qstrcmp(Mode, "mode=ro") == 0)
            continue;
        QUrl Url = QUrl::fromLocalFile(FileName);
        Url.setQuery(QString::fromLatin1(Mode));
        int Code = sqlite3_open_v2(Url.toEncoded().constData(), &FDb,
                                   SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
        TSchema Schema = TSchema::Foreign;
        if (Code == SQLITE_OK) {
            sqlite3_extended_result_codes(FDb, 1);
            sqlite3_busy_timeout(FDb, BusyTimeoutMs);
            Code = CheckedSchema(Schema);
        }
        if (Code == SQLITE_OK && Schema == TSchema::Ours)
            return true;
        CloseDatabase();
        if (Code == SQLITE_OK) {
            // Nothing to read, and nothing may be replaced: the defaults apply.
            if (Schema == TSchema::Foreign)
                qCWarning(lcHive,
                          "the settings hive %s is no settings database and cannot be "
                          "replaced; settings are not kept",
                          qPrintable(FileName));
            break;
        }
    }
    FOpenFailed = true;
    return false;
}

void TRegistryHive::MoveAside(const QString &FileName, int Code)
{
    const QString Aside = FileName + QStringLiteral(".corrupt-") +
                          QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    const QByteArray From = QFile::encodeName(FileName);
    const QByteArray To = QFile::encodeName(Aside);
    ::rename(From.constData(), To.constData());
    // A journal left by the damaged file must never be replayed into the new hive.
    for (const char *Suffix : {"-wal", "-shm"})
        ::rename((From + Suffix).constData(), (To + Suffix).constData());
    qCWarning(lcHive,
              "the settings hive %s was not a readable settings database (%s); moved it to %s and "
              "started a new one",
              qPrintable(FileName), sqlite3_errstr(Code), qPrintable(Aside));
}

void TRegistryHive::CloseDatabase()
{
    if (FDb)
        sqlite3_close_v2(FDb);
    FDb = nullptr;
}

// In WAL mode NORMAL already survives a killed program; FULL also survives a power cut.
void TRegistryHive::ApplySynchronous()
{
    if (!FReadOnly)
        Exec(FDb, FLazyWrite ? "PRAGMA synchronous=NORMAL" : "PRAGMA synchronous=FULL");
}
