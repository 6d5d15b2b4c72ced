#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QLoggingCategory>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

struct sqlite3;
class THiveWriteQueue;

Q_DECLARE_LOGGING_CATEGORY(lcHive)

// Value types, numbered as the Windows registry numbers them (REG_SZ, REG_EXPAND_SZ, ...).
enum class THiveValueType : int
{
    None = 0,
    String = 1,
    ExpandString = 2,
    Binary = 3,
    DWord = 4,
};

// One change of the hive, as the write-behind queue keeps it until it is committed.
struct THiveWrite
{
    enum TKind
    {
        SetValue,
        DeleteValue,
        CreateKey,
        DeleteKey,
    };
    TKind Kind = SetValue;
    QStringList Components; // the key's path below the root, in the caller's case
    QString KeyFold;        // folded full path including the root
    QString Name;
    QString NameFold;
    THiveValueType Type = THiveValueType::None;
    QByteArray Data;
};

enum class THiveResult
{
    Done,
    Busy, // another program holds the hive; trying again later may succeed
    Failed,
};

// The registry of one user, kept in one SQLite file: keys below named roots
// ("HKEY_CURRENT_USER"), typed values in each key. Key paths are absolute below the root, their
// components separated by "\". Keys and value names compare without regard to case, also beyond
// ASCII; the case in which a key or value was created is kept for enumeration.
//
// An accessor works like the registry accessor of the Windows store: OpenKey selects the key the
// value operations address. Every write is one committed transaction; two programs can write at
// the same time (WAL journal, busy time-out). A hive that can be read but not written is opened
// read-only: reads are served, writes fail (said once on standard error).
//
// With write-behind on, writes return at once: they are kept in memory, the accessor's reads see
// them, and a thread of the accessor's own commits them in order (see THiveWriteQueue). A write
// is then durable once Flush() has returned true or the accessor is gone.
class TRegistryHive
{
public:
    // How long a write waits for a hive that another program holds.
    static constexpr int BusyTimeoutMs = 5000;

    explicit TRegistryHive(const QString &RootName = QStringLiteral("HKEY_CURRENT_USER"));
    ~TRegistryHive();
    TRegistryHive(const TRegistryHive &) = delete;
    TRegistryHive &operator=(const TRegistryHive &) = delete;

    // SERTAVO_CONFIG_DIR when set, else $XDG_CONFIG_HOME (default ~/.config) + "/sertavo".
    static QString HiveFolder();
    static QString HiveFileName();

    QString RootName() const { return FRootName; }

    // With lazy writing off, each commit reaches the disk before the write returns.
    void SetLazyWrite(bool Lazy);
    bool LazyWrite() const { return FLazyWrite; }

    void SetWriteBehind(bool On);
    bool WriteBehind() const { return FQueue != nullptr; }
    // Waits until every write handed over so far is committed (or has finally failed); false
    // when some are still pending after TimeoutMs.
    bool Flush(int TimeoutMs = BusyTimeoutMs);
    // True once the hive was found readable only.
    bool ReadOnly() const { return FReadOnly; }
    // Commits Batch in one transaction, waiting at most WaitMs for a busy hive; the text of a
    // failure goes to Error. The write-behind thread's way in.
    THiveResult Apply(const QList<THiveWrite> &Batch, int WaitMs, QString *Error = nullptr);

    // Selects Key for the value operations. Without CanCreate the key must exist; with it,
    // missing keys are created by the first write.
    bool OpenKey(const QString &Key, bool CanCreate);
    void CloseKey();
    QString CurrentPath() const { return FKeyOpen ? FKeyPath : QString(); }
    bool KeyExists(const QString &Key);
    // Deletes the key with its values and all its subkeys.
    bool DeleteKey(const QString &Key);

    // Of the open key:
    THiveValueType GetDataType(const QString &Name);
    // Size in bytes as the registry counts it (strings in UTF-16 with their terminating zero);
    // -1 when there is no such value.
    int GetDataSize(const QString &Name);
    std::optional<QString> ReadString(const QString &Name);
    std::optional<qint32> ReadInteger(const QString &Name);
    std::optional<QByteArray> ReadBinary(const QString &Name);
    bool WriteString(const QString &Name, const QString &Value, THiveValueType Type = THiveValueType::String);
    bool WriteInteger(const QString &Name, qint32 Value);
    bool WriteBinary(const QString &Name, const QByteArray &Value);
    bool DeleteValue(const QString &Name);
    QStringList GetKeyNames();
    QStringList GetValueNames();

private:
    struct TStoredValue
    {
        THiveValueType Type = THiveValueType::None;
        QByteArray Data;
    };

    enum class TSchema
    {
        Ours,
        Incomplete, // none or part of our tables: ours to create
        Foreign,
    };

    // Opening and recovery (HxuRegistryHiveOpen.cpp).
    bool Open();
    bool OpenDatabase(const QString &FileName);
    bool OpenReadOnly(const QString &FileName, bool FolderWritable);
    int PrepareDatabase(const QDeadlineTimer &Deadline);
    int CheckedSchema(TSchema &Schema);
    int CreateSchema();
    void MoveAside(const QString &FileName, int Code);
    void CloseDatabase();
    void ApplySynchronous();

    QStringList FoldedPath(const QString &Key) const;
    QStringList KeyComponents(const QString &Key) const;
    bool KeyRowExists(const QString &Folded);
    bool EnsureKeyPath(const QStringList &Components);
    bool ApplyOne(const THiveWrite &Write);
    int Transaction(const std::function<bool()> &Work);
    bool Writable();
    THiveWrite PendingWrite(THiveWrite::TKind Kind, const QString &Name = QString()) const;
    bool Write(const THiveWrite &Write);
    std::optional<TStoredValue> Value(const QString &Name);
    bool StoreValue(const QString &Name, THiveValueType Type, const QByteArray &Data);

    sqlite3 *FDb = nullptr;
    bool FOpenFailed = false;
    bool FOpenBusy = false; // the last Open gave up on a hive held by another program
    bool FReadOnly = false;
    bool FReadOnlyReported = false;
    bool FLazyWrite = true;
    std::unique_ptr<THiveWriteQueue> FQueue;
    QString FRootName;
    bool FKeyOpen = false;
    QString FKeyPath;           // as given, components joined by "\"
    QStringList FKeyComponents; // in the caller's case, for creation
    QString FKeyFold;           // folded full path including the root
};
