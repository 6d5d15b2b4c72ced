#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

struct sqlite3;

// Value types, numbered as the Windows registry numbers them (REG_SZ, REG_EXPAND_SZ, ...).
enum class THiveValueType : int
{
    None = 0,
    String = 1,
    ExpandString = 2,
    Binary = 3,
    DWord = 4,
};

// The registry of one user, kept in one SQLite file: keys below named roots
// ("HKEY_CURRENT_USER"), typed values in each key. Key paths are absolute below the root, their
// components separated by "\". Keys and value names compare without regard to case, also beyond
// ASCII; the case in which a key or value was created is kept for enumeration.
//
// An accessor works like the registry accessor of the Windows store: OpenKey selects the key the
// value operations address. Every write is one committed transaction; two programs can write at
// the same time (WAL journal, busy time-out). Failures are reported by the results only.
class TRegistryHive
{
public:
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

    bool Open();
    bool OpenDatabase(const QString &FileName);
    void CloseDatabase();
    void MoveAside(const QString &FileName);
    void ApplySynchronous();
    QStringList FoldedPath(const QString &Key) const;
    QStringList KeyComponents(const QString &Key) const;
    bool KeyRowExists(const QString &Folded);
    bool EnsureKeyPath();
    bool Transaction(const std::function<bool()> &Work);
    std::optional<TStoredValue> Value(const QString &Name);
    bool StoreValue(const QString &Name, THiveValueType Type, const QByteArray &Data);

    sqlite3 *FDb = nullptr;
    bool FOpenFailed = false;
    bool FLazyWrite = true;
    QString FRootName;
    bool FKeyOpen = false;
    QString FKeyPath;           // as given, components joined by "\"
    QStringList FKeyComponents; // in the caller's case, for creation
    QString FKeyFold;           // folded full path including the root
};
