#include "platform/HxuRegistryHive.h"
#include "settings/HxuSettings.h"
#include "settings/HxuWin32.h"

#include <QStringDecoder>

namespace {

const TCharset Backslash{'\\'};

// "/" and "\" both separate levels; the ends carry no separator.
QString CleanKeyPath(const QString &Path)
{
    QString Clean = Path;
    Clean.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return TrimSet(Clean, Backslash);
}

} // namespace

TRegistrySettings::TRegistrySettings(const QString &KeyPrefix, TRegistryHKey Root,
                                     TRegistryWin32Root Win32Root)
    : FRoot(Root), FWin32Root(IsWow64() ? Win32Root : rr6432)
{
    FRegistry = std::make_unique<TRegistryHive>(RootName(Root));
    FRegistry->SetLazyWrite(true);
    // Settings are written while the user works: a hive held by another program must not hold
    // the window, so the accessor commits behind it.
    FRegistry->SetWriteBehind(true);
    FKeyPrefix = CleanKeyPath(KeyPrefix);
    if (!FKeyPrefix.isEmpty())
        FKeyPrefix += QLatin1Char('\\');
    FKeyPrefix.prepend(QLatin1Char('\\'));
}

TRegistrySettings::~TRegistrySettings() = default;

QString TRegistrySettings::RootName(TRegistryHKey Root)
{
    static const char *const Names[] = {
        "HKEY_CLASSES_ROOT",     "HKEY_CURRENT_USER",   "HKEY_LOCAL_MACHINE", "HKEY_USERS",
        "HKEY_PERFORMANCE_DATA", "HKEY_CURRENT_CONFIG", "HKEY_DYN_DATA",
    };
    return QString::fromLatin1(Names[Root <= hkDynData ? Root : hkCurrentUser]);
}

QString TRegistrySettings::EntryKeyPath(const QString &Entry) const
{
    return FKeyPrefix + CleanKeyPath(EntrySection(Entry));
}

void TRegistrySettings::SetAutoFlush(bool Value)
{
    TSettings::SetAutoFlush(Value);
    FRegistry->SetLazyWrite(!Value);
}

// Writes are committed behind the caller; this waits (one busy time-out at most) until those made
// so far are in the hive, on the disk too with AutoFlush. Destroying the store does the same.
void TRegistrySettings::Flush()
{
    FRegistry->Flush();
}

QString TRegistrySettings::RdString(const QString &Entry)
{
    const QString Default = EntryDefault(Entry);
    QString Result = Default;
    if (FRegistry->OpenKey(EntryKeyPath(Entry), false))
        Result = FRegistry->ReadString(EntryName(Entry)).value_or(Default);
    // A value of another type under the name is replaced by the default text here.
    if (WriteBack() && Result == Default)
        WrString(Entry, Result);
    return Result;
}

qint32 TRegistrySettings::RdInteger(const QString &Entry)
{
    const qint32 Default = DefaultInteger(Entry);
    qint32 Result = Default;
    if (FRegistry->OpenKey(EntryKeyPath(Entry), false))
        Result = FRegistry->ReadInteger(EntryName(Entry)).value_or(Default);
    if (WriteBack() && Result == Default)
        WrInteger(Entry, Result);
    return Result;
}

// False when nothing usable is stored, so that the default applies.
bool TRegistrySettings::ReadList(const QString &Entry, QStringList &Strings)
{
    if (!FRegistry->OpenKey(EntryKeyPath(Entry), false))
        return false;
    const QString Name = EntryName(Entry);
    const int Size = FRegistry->GetDataSize(Name);
    if (Size < 0)
        return false;
    if (Size == 0) {
        // A stored empty list is a choice of the user, not a missing value.
        Strings.clear();
        return true;
    }
    const auto Bytes = FRegistry->ReadBinary(Name);
    if (!Bytes)
        return false;
    // A leading U+FEFF belongs to the first line; it is no byte-order mark here.
    QStringDecoder Decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    Strings = TextToLines(Decoder.decode(*Bytes));
    return true;
}

void TRegistrySettings::RdStrings(const QString &Entry, QStringList &Strings, const QString &Default)
{
    if (!ReadList(Entry, Strings))
        Strings = TextToLines(Default);
    if (WriteBack() && ListEqualsDefault(Strings, Default))
        WrStrings(Entry, Strings, WriteBackTrimOptions);
}

void TRegistrySettings::WrString(const QString &Entry, const QString &Value)
{
    if (FRegistry->OpenKey(EntryKeyPath(Entry), true))
        FRegistry->WriteString(EntryName(Entry), Value);
}

void TRegistrySettings::WrInteger(const QString &Entry, qint32 Value)
{
    if (FRegistry->OpenKey(EntryKeyPath(Entry), true))
        FRegistry->WriteInteger(EntryName(Entry), Value);
}

void TRegistrySettings::WrStrings(const QString &Entry, const QStringList &Strings, TTrimStringsOptions Tso)
{
    QStringList Tidy = Strings;
    TrimStrings(Tidy, Tso, TCharset{9, 32});
    const QString Text = LinesToText(Tidy);
    // UTF-8, the list's stored form, has no unpaired surrogates; the list would come back altered.
    if (!Text.isValidUtf16()) {
        qCWarning(lcHive,
                  "cannot write the list %s to the settings hive: it holds an unpaired "
                  "surrogate",
                  qPrintable(SettingsDisplayStr(Entry)));
        return;
    }
    if (FRegistry->OpenKey(EntryKeyPath(Entry), true))
        FRegistry->WriteBinary(EntryName(Entry), Text.toUtf8());
}

void TRegistrySettings::GetSubEntries(const QString &Entry, QStringList &Names)
{
    Names.clear();
    if (FRegistry->OpenKey(EntryKeyPath(Entry), false))
        Names = FRegistry->GetKeyNames() + FRegistry->GetValueNames();
}

void TRegistrySettings::DelEntry(const QString &Entry)
{
    if (FRegistry->OpenKey(EntryKeyPath(Entry), true))
        FRegistry->DeleteValue(EntryName(Entry));
}

// The section goes with its nested sections. An empty section would name the store's own key,
// that is every setting of the program; that is never meant, so it deletes nothing.
void TRegistrySettings::DelSection(const QString &Section)
{
    if (CleanKeyPath(EntrySection(Section)).isEmpty())
        return;
    const QString Path = EntryKeyPath(Section);
    if (FRegistry->OpenKey(Path, true))
        FRegistry->DeleteKey(Path);
}

QString TRegistrySettings::SettingsDisplayStr(const QString &Entry)
{
    return RootName(FRoot) + FKeyPrefix + EntrySection(Entry) + QStringLiteral(" \u2192 ") + EntryName(Entry);
}

bool TRegistrySettings::KeyExists(const QString &Key, TRegistryHKey Root)
{
    TRegistryHive Registry(RootName(Root));
    return Registry.KeyExists(QLatin1Char('\\') + CleanKeyPath(Key) + QLatin1Char('\\'));
}
