/*
 * Keeps a registry-like tree of keys and typed values in SQLite. The keys table has one row per
 * key, by case-folded path, with its parent path and display name; the vals table has one row per
 * value, by key path and folded name. One key is open at a time (FKeyComponents, FKeyPath,
 * FKeyFold, FKeyOpen); value calls act on that key and fail while none is open. Each change is
 * built as a THiveWrite. It is either applied at once in its own immediate transaction or, with
 * write-behind on, posted to the queue, whose pending state reads consult before the database.
 * Apply runs a whole batch in one transaction.
 */
#include "platform/HxuRegistryHive.h"
#include "platform/HxuRegistryHiveQueue.h"
#include "platform/HxuRegistryHiveSql.h"

using namespace HiveSql;

namespace {

// Case folding maps names that differ only in case to one string; every path and folded-name
// column is compared in this form.
QString Fold(const QString &Name)
{
    return Name.toCaseFolded();
}

} // namespace

TRegistryHive::TRegistryHive(const QString &RootName) : FRootName(RootName) {}

TRegistryHive::~TRegistryHive()
{
    // The queue flushes what is pending before the connection goes.
    FQueue.reset();
    CloseDatabase();
}

void TRegistryHive::SetLazyWrite(bool Lazy)
{
    // The setting is kept so that a queue created later starts with it; the database is adjusted
    // only if it is open.
    FLazyWrite = Lazy;
    if (FQueue)
        FQueue->SetLazyWrite(Lazy);
    if (FDb)
        ApplySynchronous();
}

void TRegistryHive::SetWriteBehind(bool On)
{
    // Turning write-behind on twice keeps the existing queue and its pending writes; turning it
    // off destroys the queue.
    if (On && !FQueue)
        FQueue = std::make_unique<THiveWriteQueue>(FRootName, FLazyWrite);
    else if (!On)
        FQueue.reset();
}

bool TRegistryHive::Flush(int TimeoutMs)
{
    // Without a queue nothing is pending, so the flush succeeds.
    return !FQueue || FQueue->Flush(TimeoutMs);
}

QStringList TRegistryHive::KeyComponents(const QString &Key) const
{
    // Empty parts are dropped, so "Soft\\\\App\\" gives Soft and App and names the same key as
    // "Soft\\App".
    return Key.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
}

// The folded paths of the root and of every level down to Key, shortest first.
QStringList TRegistryHive::FoldedPath(const QString &Key) const
{
    // With root "HKCU" and key "Soft\\App" this gives "hkcu", "hkcu\\soft" and "hkcu\\soft\\app".
    QStringList Paths{Fold(FRootName)};
    for (const QString &Component : KeyComponents(Key))
        Paths << Paths.last() + QLatin1Char('\\') + Fold(Component);
    return Paths;
}

bool TRegistryHive::KeyRowExists(const QString &Folded)
{
    // The root always exists and has no row; EnsureKeyPath never inserts one for it.
    if (Folded == Fold(FRootName))
        return true;
    if (FQueue) {
        // A pending change wins over the database: a queued create counts as existing and a queued
        // delete as missing, whatever the rows say.
        const auto Pending = FQueue->KeyState(Folded);
        if (Pending != THiveWriteQueue::TPending::None)
            return Pending == THiveWriteQueue::TPending::Set;
    }
    TStatement Query(FDb, "SELECT 1 FROM keys WHERE path = ?1");
    return Query.Ok() && Query.Bind(1, Folded).Step() == SQLITE_ROW;
}

bool TRegistryHive::OpenKey(const QString &Key, bool CanCreate)
{
    // The previous key is closed first, so a failed open leaves no key open.
    CloseKey();
    if (!Open())
        return false;
    const QString Folded = FoldedPath(Key).last();
    const bool Exists = KeyRowExists(Folded);
    if (!CanCreate && !Exists)
        return false;
    FKeyComponents = KeyComponents(Key);
    // The kept path is normalized, with empty parts removed.
    FKeyPath = FKeyComponents.join(QLatin1Char('\\'));
    FKeyFold = Folded;
    FKeyOpen = true;
    // PendingWrite reads the fields set just above. The key stays open only if the create
    // succeeds, and with a queue, posting counts as success.
    if (CanCreate && !Exists)
        FKeyOpen = Write(PendingWrite(THiveWrite::CreateKey));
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

// Runs inside the write transaction: the key may have been deleted by another instance since it
// was opened, so every write recreates the path it needs.
bool TRegistryHive::EnsureKeyPath(const QStringList &Components)
{
    // INSERT OR IGNORE leaves existing rows alone, so a key keeps the case of the name it was
    // first created with.
    QString Parent = Fold(FRootName);
    for (const QString &Component : Components) {
        const QString Path = Parent + QLatin1Char('\\') + Fold(Component);
        TStatement Insert(FDb, "INSERT OR IGNORE INTO keys(path, parent, name) VALUES(?1, ?2, ?3)");
        if (!Insert.Ok() || !Insert.Bind(1, Path).Bind(2, Parent).Bind(3, Component).Run())
            return false;
        Parent = Path;
    }
    return true;
}

bool TRegistryHive::ApplyOne(const THiveWrite &Write)
{
    if (Write.Kind == THiveWrite::DeleteKey) {
        // Folded components never contain a "\" of their own, so this prefix is exactly the subtree.
        const QString Below = Write.KeyFold + QLatin1Char('\\');
        // Both deletes run in the caller's transaction, so a failure rolls back both. Deleting
        // "hkcu\\a" removes "hkcu\\a" and "hkcu\\a\\b" but not "hkcu\\ab", because the prefix ends
        // in "\\".
        TStatement Values(FDb, "DELETE FROM vals WHERE key = ?1 OR substr(key, 1, length(?2)) = ?2");
        TStatement Keys(FDb, "DELETE FROM keys WHERE path = ?1 OR substr(path, 1, length(?2)) = ?2");
        return Values.Ok() && Values.Bind(1, Write.KeyFold).Bind(2, Below).Run() && Keys.Ok() &&
               Keys.Bind(1, Write.KeyFold).Bind(2, Below).Run();
    }
    // Every kind except DeleteKey first recreates any missing ancestors of its key.
    if (!EnsureKeyPath(Write.Components))
        return false;
    if (Write.Kind == THiveWrite::CreateKey)
        return true;
    if (Write.Kind == THiveWrite::DeleteValue) {
        TStatement Delete(FDb, "DELETE FROM vals WHERE key = ?1 AND fold = ?2");
        return Delete.Ok() && Delete.Bind(1, Write.KeyFold).Bind(2, Write.NameFold).Run();
    }
    // The name keeps the case in which the value was first created, as in the registry.
    TStatement Upsert(FDb, "INSERT INTO vals(key, fold, name, type, data) VALUES(?1, ?2, ?3, ?4, ?5) "
                           "ON CONFLICT(key, fold) DO UPDATE SET type = excluded.type, data = excluded.data");
    if (!Upsert.Ok())
        return false;
    // Data is stored by type: a DWord as an integer parsed from its decimal text, Binary as a
    // blob, strings as text. Value turns each back into bytes.
    Upsert.Bind(1, Write.KeyFold).Bind(2, Write.NameFold).Bind(3, Write.Name).Bind(4, qint64(Write.Type));
    if (Write.Type == THiveValueType::DWord)
        Upsert.Bind(5, Write.Data.toLongLong());
    else if (Write.Type == THiveValueType::Binary)
        Upsert.BindBlob(5, Write.Data);
    else
        Upsert.BindText(5, Write.Data);
    return Upsert.Run();
}

int TRegistryHive::Transaction(const std::function<bool()> &Work)
{
    // IMMEDIATE takes the write lock at the start, so a busy database fails here, before any of
    // Work runs.
    int Code = Exec(FDb, "BEGIN IMMEDIATE");
    if (Code != SQLITE_OK)
        return Code;
    if (!Work())
        Code = sqlite3_extended_errcode(FDb);
    else
        Code = Exec(FDb, "COMMIT");
    // Both a failed Work and a failed COMMIT roll back.
    if (Code != SQLITE_OK)
        Exec(FDb, "ROLLBACK");
    return Code;
}

THiveResult TRegistryHive::Apply(const QList<THiveWrite> &Batch, int WaitMs, QString *Error)
{
    if (!Open() || FReadOnly) {
        if (Error)
            *Error =
                FReadOnly ? QStringLiteral("the hive is read-only") : QStringLiteral("cannot open the hive");
        // FOpenBusy marks a hive held by another program, which a caller may retry, apart from
        // other failures.
        return FOpenBusy ? THiveResult::Busy : THiveResult::Failed;
    }
    // The caller's wait applies only to this batch; the usual timeout is restored right after.
    sqlite3_busy_timeout(FDb, WaitMs);
    // The first write that fails stops the batch, and the whole batch rolls back.
    const int Code = Transaction([&] {
        for (const THiveWrite &Write : Batch)
            if (!ApplyOne(Write))
                return false;
        return true;
    });
    sqlite3_busy_timeout(FDb, BusyTimeoutMs);
    if (Code == SQLITE_OK)
        return THiveResult::Done;
    if (Error)
        *Error = QString::fromUtf8(sqlite3_errstr(Code));
    return IsBusy(Code) ? THiveResult::Busy : THiveResult::Failed;
}

// A hive that cannot be written drops every write; the user hears of it once a run.
bool TRegistryHive::Writable()
{
    if (!Open())
        return false;
    // The warning is given once per instance, but every write is still refused.
    if (FReadOnly && !FReadOnlyReported) {
        qCWarning(lcHive,
                  "the settings hive %s can be read but not written; settings changed "
                  "in this run are not kept",
                  qPrintable(HiveFileName()));
        FReadOnlyReported = true;
    }
    return !FReadOnly;
}

THiveWrite TRegistryHive::PendingWrite(THiveWrite::TKind Kind, const QString &Name) const
{
    THiveWrite Write;
    Write.Kind = Kind;
    Write.Components = FKeyComponents;
    Write.KeyFold = FKeyFold;
    Write.Name = Name;
    Write.NameFold = Fold(Name);
    return Write;
}

bool TRegistryHive::Write(const THiveWrite &Write)
{
    if (!Writable()) {
        // Only the busy case is reported here; a read-only hive has already been reported by
        // Writable.
        if (FOpenBusy)
            qCWarning(lcHive,
                      "cannot write %s\\%s to the settings hive %s: it is held by another "
                      "program",
                      qPrintable(Write.Components.join(QLatin1Char('\\'))), qPrintable(Write.Name),
                      qPrintable(HiveFileName()));
        return false;
    }
    if (FQueue) {
        // With a queue, posting counts as success; the database is written later by the queue.
        FQueue->Post(Write);
        return true;
    }
    const int Code = Transaction([&] { return ApplyOne(Write); });
    if (Code == SQLITE_OK)
        return true;
    qCWarning(lcHive, "cannot write %s\\%s to the settings hive %s: %s",
              qPrintable(Write.Components.join(QLatin1Char('\\'))), qPrintable(Write.Name),
              qPrintable(HiveFileName()), sqlite3_errstr(Code));
    return false;
}

bool TRegistryHive::DeleteKey(const QString &Key)
{
    // The root itself, with no parts, cannot be deleted, and deleting a missing key fails without
    // a write.
    if (!Open() || KeyComponents(Key).isEmpty())
        return false;
    const QString Folded = FoldedPath(Key).last();
    if (!KeyRowExists(Folded))
        return false;
    THiveWrite Delete;
    Delete.Kind = THiveWrite::DeleteKey;
    Delete.Components = KeyComponents(Key);
    Delete.KeyFold = Folded;
    if (!Write(Delete))
        return false;
    // If the open key is the deleted key or lies below it, it is closed so later value calls fail;
    // the "\\" keeps "a" from matching "ab".
    if (FKeyOpen && (FKeyFold == Folded || FKeyFold.startsWith(Folded + QLatin1Char('\\'))))
        CloseKey();
    return true;
}

std::optional<TRegistryHive::TStoredValue> TRegistryHive::Value(const QString &Name)
{
    if (!FKeyOpen || !Open())
        return std::nullopt;
    TStoredValue Stored;
    if (FQueue) {
        THiveWrite Pending;
        switch (FQueue->Lookup(FKeyFold, Fold(Name), &Pending)) {
        case THiveWriteQueue::TPending::Gone:
            return std::nullopt;
        case THiveWriteQueue::TPending::Set:
            Stored.Type = Pending.Type;
            Stored.Data = Pending.Data;
            return Stored;
        case THiveWriteQueue::TPending::None:
            break;
        }
    }
    TStatement Query(FDb, "SELECT type, data FROM vals WHERE key = ?1 AND fold = ?2");
    if (!Query.Ok() || Query.Bind(1, FKeyFold).Bind(2, Fold(Name)).Step() != SQLITE_ROW)
        return std::nullopt;
    Stored.Type = THiveValueType(Query.Int(0));
    // A DWord comes back as an integer and is turned into decimal text, the same form StoreValue
    // writes, so every caller can parse Data alike.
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
        // Size in UTF-16 bytes with a terminating null, as in the registry: "abc" gives (3 + 1) *
        // 2 = 8.
        return int(TStatement::DecodeUtf8(Stored->Data).size() + 1) * 2;
    default:
        return int(Stored->Data.size());
    }
}

std::optional<QString> TRegistryHive::ReadString(const QString &Name)
{
    const auto Stored = Value(Name);
    if (!Stored || (Stored->Type != THiveValueType::String && Stored->Type != THiveValueType::ExpandString))
        return std::nullopt;
    return TStatement::DecodeUtf8(Stored->Data);
}

std::optional<qint32> TRegistryHive::ReadInteger(const QString &Name)
{
    const auto Stored = Value(Name);
    if (!Stored || Stored->Type != THiveValueType::DWord)
        return std::nullopt;
    // The detour through quint32 keeps only the low 32 bits, so 4294967295 reads back as -1;
    // unparsable text gives 0.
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
    if (!FKeyOpen)
        return false;
    THiveWrite Set = PendingWrite(THiveWrite::SetValue, Name);
    Set.Type = Type;
    Set.Data = Data;
    return Write(Set);
}

// UTF-8 has no form for an unpaired surrogate; such a text would come back altered, so it is
// refused as the registry refuses a value it cannot store.
bool TRegistryHive::WriteString(const QString &Name, const QString &Value, THiveValueType Type)
{
    // The key path is checked too, because it is written along with the value.
    if (!Value.isValidUtf16() || !Name.isValidUtf16() || !FKeyPath.isValidUtf16()) {
        qCWarning(lcHive,
                  "cannot write %s\\%s to the settings hive: the text holds an unpaired "
                  "surrogate",
                  qPrintable(FKeyPath), qPrintable(Name));
        return false;
    }
    // Any type other than ExpandString is stored as String.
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
    // Looking the value up first means deleting a missing value returns false without a write.
    if (!FKeyOpen || !Value(Name))
        return false;
    return Write(PendingWrite(THiveWrite::DeleteValue, Name));
}

QStringList TRegistryHive::GetKeyNames()
{
    QStringList Names;
    if (!FKeyOpen || !Open())
        return Names;
    // Names are ordered by folded path; the queue then merges in pending creates and deletes.
    TStatement Query(FDb, "SELECT name FROM keys WHERE parent = ?1 ORDER BY path");
    if (Query.Ok() && Query.Bind(1, FKeyFold).Ok())
        while (Query.Step() == SQLITE_ROW)
            Names << Query.Text(0);
    return FQueue ? FQueue->KeyNames(FKeyFold, Names) : Names;
}

QStringList TRegistryHive::GetValueNames()
{
    QStringList Names;
    if (!FKeyOpen || !Open())
        return Names;
    // rowid order is the order of creation; the upsert updates the row in place, so changing a
    // value does not move its name.
    TStatement Query(FDb, "SELECT name FROM vals WHERE key = ?1 ORDER BY rowid");
    if (Query.Ok() && Query.Bind(1, FKeyFold).Ok())
        while (Query.Step() == SQLITE_ROW)
            Names << Query.Text(0);
    return FQueue ? FQueue->ValueNames(FKeyFold, Names) : Names;
}
