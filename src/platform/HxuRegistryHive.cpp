#include "platform/HxuRegistryHive.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Long enough for another instance to finish any single write; short enough that a hive held by
// a hung program does not freeze this one for long.
constexpr int BusyTimeoutMs = 5000;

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

// One prepared statement, finalized when it goes out of scope.
class TStatement
{
public:
    TStatement(sqlite3 *Db, const char *Sql)
    {
        if (Db && sqlite3_prepare_v2(Db, Sql, -1, &FStmt, nullptr) != SQLITE_OK)
            FStmt = nullptr;
    }
    ~TStatement() { sqlite3_finalize(FStmt); }
    TStatement(const TStatement &) = delete;
    TStatement &operator=(const TStatement &) = delete;

    bool Ok() const { return FStmt != nullptr; }
    TStatement &Bind(int Index, const QString &Text)
    {
        const QByteArray Utf8 = Text.toUtf8();
        sqlite3_bind_text(FStmt, Index, Utf8.constData(), int(Utf8.size()), SQLITE_TRANSIENT);
        return *this;
    }
    TStatement &Bind(int Index, qint64 Value)
    {
        sqlite3_bind_int64(FStmt, Index, Value);
        return *this;
    }
    TStatement &BindBlob(int Index, const QByteArray &Data)
    {
        // A zero-length blob must stay a blob, not NULL: it is the stored empty list.
        sqlite3_bind_blob(FStmt, Index, Data.isEmpty() ? "" : Data.constData(), int(Data.size()),
                          SQLITE_TRANSIENT);
        return *this;
    }
    int Step() { return FStmt ? sqlite3_step(FStmt) : SQLITE_ERROR; }
    bool Run() { return Step() == SQLITE_DONE; }
    QString Text(int Column) const
    {
        const auto *Chars = reinterpret_cast<const char *>(sqlite3_column_text(FStmt, Column));
        return QString::fromUtf8(Chars, sqlite3_column_bytes(FStmt, Column));
    }
    QByteArray Blob(int Column) const
    {
        const auto *Bytes = static_cast<const char *>(sqlite3_column_blob(FStmt, Column));
        return QByteArray(Bytes, sqlite3_column_bytes(FStmt, Column));
    }
    qint64 Int(int Column) const { return sqlite3_column_int64(FStmt, Column); }
    int Type(int Column) const { return sqlite3_column_type(FStmt, Column); }

private:
    sqlite3_stmt *FStmt = nullptr;
};

bool Exec(sqlite3 *Db, const char *Sql)
{
    return sqlite3_exec(Db, Sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool IsDamaged(int Code)
{
    const int Primary = Code & 0xff;
    return Primary == SQLITE_NOTADB || Primary == SQLITE_CORRUPT;
}

bool IsBusy(int Code)
{
    const int Primary = Code & 0xff;
    return Primary == SQLITE_BUSY || Primary == SQLITE_LOCKED;
}

QString Fold(const QString &Name)
{
    return Name.toCaseFolded();
}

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

// The hive holds what the user typed (hosts, ports); nobody else may read it.
bool EnsurePrivateFile(const QString &FileName)
{
    const QByteArray Native = QFile::encodeName(FileName);
    const int Fd = ::open(Native.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (Fd < 0)
        return false;
    struct stat St
    {
    };
    if (::fstat(Fd, &St) == 0 && (St.st_mode & 077) != 0)
        ::fchmod(Fd, St.st_mode & 0700);
    ::close(Fd);
    return true;
}

} // namespace

TRegistryHive::TRegistryHive(const QString &RootName) : FRootName(RootName) {}

TRegistryHive::~TRegistryHive()
{
    CloseDatabase();
}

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
    if (FDb)
        return true;
    if (FOpenFailed)
        return false;
    const QString FileName = HiveFileName();
    if (!EnsureFolder(HiveFolder()) || !EnsurePrivateFile(FileName)) {
        std::fprintf(stderr, "sertavo: cannot create the settings hive %s; settings are not kept\n",
                     qPrintable(FileName));
        FOpenFailed = true;
        return false;
    }
    return OpenDatabase(FileName);
}

// Opens the file and proves it is a usable hive. A file that is not one (truncated, garbage)
// must not cost the user the program: it is kept aside for inspection and a new hive begins.
bool TRegistryHive::OpenDatabase(const QString &FileName)
{
    for (int Attempt = 0; Attempt < 2; ++Attempt) {
        const QByteArray Native = QFile::encodeName(FileName);
        int Code = sqlite3_open_v2(Native.constData(), &FDb,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (Code == SQLITE_OK) {
            sqlite3_extended_result_codes(FDb, 1);
            sqlite3_busy_timeout(FDb, BusyTimeoutMs);
            Code = sqlite3_exec(FDb, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
        }
        if (Code == SQLITE_OK)
            Code = sqlite3_exec(FDb, SchemaSql, nullptr, nullptr, nullptr);
        if (Code == SQLITE_OK) {
            TStatement Check(FDb, "PRAGMA quick_check");
            Code = Check.Step();
            if (Code == SQLITE_ROW)
                Code = Check.Text(0) == QLatin1String("ok") ? SQLITE_OK : SQLITE_CORRUPT;
        }
        if (Code == SQLITE_OK) {
            ApplySynchronous();
            return true;
        }
        CloseDatabase();
        // A hive held busy by another instance is tried again with the next access; any other
        // failure would only repeat, so this accessor gives up on it once.
        if (IsBusy(Code))
            return false;
        if (!IsDamaged(Code) || Attempt > 0) {
            std::fprintf(stderr, "sertavo: cannot open the settings hive %s: %s\n", qPrintable(FileName),
                         sqlite3_errstr(Code));
            FOpenFailed = true;
            return false;
        }
        MoveAside(FileName);
        if (!EnsurePrivateFile(FileName))
            break;
    }
    FOpenFailed = true;
    return false;
}

void TRegistryHive::MoveAside(const QString &FileName)
{
    const QString Aside = FileName + QStringLiteral(".corrupt-") +
                          QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    const QByteArray From = QFile::encodeName(FileName);
    const QByteArray To = QFile::encodeName(Aside);
    ::rename(From.constData(), To.constData());
    // A journal left by the damaged file must never be replayed into the new hive.
    for (const char *Suffix : {"-wal", "-shm"})
        ::rename((From + Suffix).constData(), (To + Suffix).constData());
    std::fprintf(stderr,
                 "sertavo: the settings hive %s was not a readable database; moved it to %s and "
                 "started a new one\n",
                 qPrintable(FileName), qPrintable(Aside));
}

void TRegistryHive::CloseDatabase()
{
    if (FDb)
        sqlite3_close_v2(FDb);
    FDb = nullptr;
}

void TRegistryHive::SetLazyWrite(bool Lazy)
{
    FLazyWrite = Lazy;
    if (FDb)
        ApplySynchronous();
}

// In WAL mode NORMAL already survives a killed program; FULL also survives a power cut.
void TRegistryHive::ApplySynchronous()
{
    Exec(FDb, FLazyWrite ? "PRAGMA synchronous=NORMAL" : "PRAGMA synchronous=FULL");
}

QStringList TRegistryHive::KeyComponents(const QString &Key) const
{
    return Key.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
}

// The folded paths of the root and of every level down to Key, shortest first.
QStringList TRegistryHive::FoldedPath(const QString &Key) const
{
    QStringList Paths{Fold(FRootName)};
    for (const QString &Component : KeyComponents(Key))
        Paths << Paths.last() + QLatin1Char('\\') + Fold(Component);
    return Paths;
}

bool TRegistryHive::KeyRowExists(const QString &Folded)
{
    if (Folded == Fold(FRootName))
        return true;
    TStatement Query(FDb, "SELECT 1 FROM keys WHERE path = ?1");
    return Query.Ok() && Query.Bind(1, Folded).Step() == SQLITE_ROW;
}

bool TRegistryHive::OpenKey(const QString &Key, bool CanCreate)
{
    CloseKey();
    if (!Open())
        return false;
    const QString Folded = FoldedPath(Key).last();
    if (!CanCreate && !KeyRowExists(Folded))
        return false;
    FKeyComponents = KeyComponents(Key);
    FKeyPath = FKeyComponents.join(QLatin1Char('\\'));
    FKeyFold = Folded;
    FKeyOpen = true;
    if (CanCreate && !KeyRowExists(Folded))
        FKeyOpen = Transaction([this] { return EnsureKeyPath(); });
    return FKeyOpen;
}

void TRegistryHive::CloseKey()
{
    FKeyOpen = false;
    FKeyPath.clear();
    FKeyComponents.clear();
    FKeyFold.clear();
}

bool TRegistryHive::KeyExists(const QString &Key)
{
    return Open() && KeyRowExists(FoldedPath(Key).last());
}

// Runs inside the write transaction: the open key may have been deleted by another instance
// since it was opened, so every write recreates the path it needs.
bool TRegistryHive::EnsureKeyPath()
{
    QString Parent = Fold(FRootName);
    for (const QString &Component : FKeyComponents) {
        const QString Path = Parent + QLatin1Char('\\') + Fold(Component);
        TStatement Insert(FDb, "INSERT OR IGNORE INTO keys(path, parent, name) VALUES(?1, ?2, ?3)");
        if (!Insert.Ok() || !Insert.Bind(1, Path).Bind(2, Parent).Bind(3, Component).Run())
            return false;
        Parent = Path;
    }
    return true;
}

bool TRegistryHive::Transaction(const std::function<bool()> &Work)
{
    if (!Exec(FDb, "BEGIN IMMEDIATE"))
        return false;
    if (Work() && Exec(FDb, "COMMIT"))
        return true;
    Exec(FDb, "ROLLBACK");
    return false;
}

bool TRegistryHive::DeleteKey(const QString &Key)
{
    if (!Open() || KeyComponents(Key).isEmpty())
        return false;
    const QString Folded = FoldedPath(Key).last();
    // Folded components never contain a "\" of their own, so this prefix is exactly the subtree.
    const QString Below = Folded + QLatin1Char('\\');
    const bool Deleted = Transaction([&] {
        TStatement Values(FDb, "DELETE FROM vals WHERE key = ?1 OR substr(key, 1, length(?2)) = ?2");
        if (!Values.Ok() || !Values.Bind(1, Folded).Bind(2, Below).Run())
            return false;
        TStatement Keys(FDb, "DELETE FROM keys WHERE path = ?1 OR substr(path, 1, length(?2)) = ?2");
        return Keys.Ok() && Keys.Bind(1, Folded).Bind(2, Below).Run() && sqlite3_changes(FDb) > 0;
    });
    if (Deleted && FKeyOpen && (FKeyFold == Folded || FKeyFold.startsWith(Below)))
        CloseKey();
    return Deleted;
}

std::optional<TRegistryHive::TStoredValue> TRegistryHive::Value(const QString &Name)
{
    if (!FKeyOpen || !Open())
        return std::nullopt;
    TStatement Query(FDb, "SELECT type, data FROM vals WHERE key = ?1 AND fold = ?2");
    if (!Query.Ok() || Query.Bind(1, FKeyFold).Bind(2, Fold(Name)).Step() != SQLITE_ROW)
        return std::nullopt;
    TStoredValue Stored;
    Stored.Type = THiveValueType(Query.Int(0));
    Stored.Data = Stored.Type == THiveValueType::DWord ? QByteArray::number(Query.Int(1)) : Query.Blob(1);
    return Stored;
}

THiveValueType TRegistryHive::GetDataType(const QString &Name)
{
    const auto Stored = Value(Name);
    return Stored ? Stored->Type : THiveValueType::None;
}

int TRegistryHive::GetDataSize(const QString &Name)
{
    const auto Stored = Value(Name);
    if (!Stored)
        return -1;
    switch (Stored->Type) {
    case THiveValueType::DWord:
        return 4;
    case THiveValueType::String:
    case THiveValueType::ExpandString:
        return int(QString::fromUtf8(Stored->Data).size() + 1) * 2;
    default:
        return int(Stored->Data.size());
    }
}

std::optional<QString> TRegistryHive::ReadString(const QString &Name)
{
    const auto Stored = Value(Name);
    if (!Stored || (Stored->Type != THiveValueType::String && Stored->Type != THiveValueType::ExpandString))
        return std::nullopt;
    return QString::fromUtf8(Stored->Data);
}

std::optional<qint32> TRegistryHive::ReadInteger(const QString &Name)
{
    const auto Stored = Value(Name);
    if (!Stored || Stored->Type != THiveValueType::DWord)
        return std::nullopt;
    return qint32(quint32(Stored->Data.toLongLong()));
}

std::optional<QByteArray> TRegistryHive::ReadBinary(const QString &Name)
{
    const auto Stored = Value(Name);
    if (!Stored || Stored->Type != THiveValueType::Binary)
        return std::nullopt;
    return Stored->Data;
}

bool TRegistryHive::StoreValue(const QString &Name, THiveValueType Type, const QByteArray &Data)
{
    if (!FKeyOpen || !Open())
        return false;
    return Transaction([&] {
        if (!EnsureKeyPath())
            return false;
        // The name keeps the case in which the value was first created, as in the registry.
        TStatement Upsert(FDb,
                          "INSERT INTO vals(key, fold, name, type, data) VALUES(?1, ?2, ?3, ?4, ?5) "
                          "ON CONFLICT(key, fold) DO UPDATE SET type = excluded.type, data = excluded.data");
        if (!Upsert.Ok())
            return false;
        Upsert.Bind(1, FKeyFold).Bind(2, Fold(Name)).Bind(3, Name).Bind(4, qint64(Type));
        if (Type == THiveValueType::DWord)
            Upsert.Bind(5, Data.toLongLong());
        else if (Type == THiveValueType::Binary)
            Upsert.BindBlob(5, Data);
        else
            Upsert.Bind(5, QString::fromUtf8(Data));
        return Upsert.Run();
    });
}

bool TRegistryHive::WriteString(const QString &Name, const QString &Value, THiveValueType Type)
{
    if (Type != THiveValueType::ExpandString)
        Type = THiveValueType::String;
    return StoreValue(Name, Type, Value.toUtf8());
}

bool TRegistryHive::WriteInteger(const QString &Name, qint32 Value)
{
    return StoreValue(Name, THiveValueType::DWord, QByteArray::number(Value));
}

bool TRegistryHive::WriteBinary(const QString &Name, const QByteArray &Value)
{
    return StoreValue(Name, THiveValueType::Binary, Value);
}

bool TRegistryHive::DeleteValue(const QString &Name)
{
    if (!FKeyOpen || !Open())
        return false;
    TStatement Delete(FDb, "DELETE FROM vals WHERE key = ?1 AND fold = ?2");
    return Delete.Ok() && Delete.Bind(1, FKeyFold).Bind(2, Fold(Name)).Run() && sqlite3_changes(FDb) > 0;
}

QStringList TRegistryHive::GetKeyNames()
{
    QStringList Names;
    if (!FKeyOpen || !Open())
        return Names;
    TStatement Query(FDb, "SELECT name FROM keys WHERE parent = ?1 ORDER BY path");
    if (Query.Ok() && Query.Bind(1, FKeyFold).Ok())
        while (Query.Step() == SQLITE_ROW)
            Names << Query.Text(0);
    return Names;
}

QStringList TRegistryHive::GetValueNames()
{
    QStringList Names;
    if (!FKeyOpen || !Open())
        return Names;
    TStatement Query(FDb, "SELECT name FROM vals WHERE key = ?1 ORDER BY rowid");
    if (Query.Ok() && Query.Bind(1, FKeyFold).Ok())
        while (Query.Step() == SQLITE_ROW)
            Names << Query.Text(0);
    return Names;
}
