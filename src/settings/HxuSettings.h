#pragma once

// The settings stores: TSettings fixes the entry notation and the text form of every typed value;
// TRegistrySettings keeps the values in the registry hive, TIniSettings in a profile (INI) file.
//
// An entry text is "Section" CR "Name" CR "Default": the fields are taken with GetField, missing
// trailing fields are empty. Sections and names match without regard to case in both stores.

#include "support/HxuDateTime.h"
#include "support/HxuStrings.h"

#include <QString>
#include <QStringList>
#include <memory>

class TProfileFile;
class TRegistryHive;

enum TEncType : quint8
{
    etNone = 0,
    etHxuEncode = 1,
};

enum TRegistryHKey : quint8
{
    hkClassesRoot,
    hkCurrentUser,
    hkLocalMachine,
    hkUsers,
    hkPerformanceData,
    hrCurrentConfig,
    hkDynData,
};

enum TRegistryWin32Root : quint8
{
    rr6432 = 0,
    rr6464 = 1,
};

// The options with which a list that was read as its default is written back.
inline constexpr TTrimStringsOptions WriteBackTrimOptions =
    TTrimStringsOptions(toLeftIndent | toRight | toTop | toBottom | toEmptyLines);

class TSettings
{
public:
    TSettings() = default;
    virtual ~TSettings() = default;
    TSettings(const TSettings &) = delete;
    TSettings &operator=(const TSettings &) = delete;

    bool AutoFlush() const { return FAutoFlush; }
    virtual void SetAutoFlush(bool Value) { FAutoFlush = Value; }
    bool WriteBack() const { return FWriteBack; }
    void SetWriteBack(bool Value) { FWriteBack = Value; }
    QString FormSection() const { return FFormSection; }
    void SetFormSection(const QString &Value) { FFormSection = Value; }

    virtual void Flush() = 0;
    virtual QString RdString(const QString &Entry) = 0;
    virtual void RdStrings(const QString &Entry, QStringList &Strings, const QString &Default) = 0;
    virtual void WrString(const QString &Entry, const QString &Value) = 0;
    virtual void WrStrings(const QString &Entry, const QStringList &Strings, TTrimStringsOptions Tso) = 0;
    virtual void GetSubEntries(const QString &Entry, QStringList &Names) = 0;
    virtual void DelSection(const QString &Section);
    virtual void DelEntry(const QString &Entry);
    virtual qint32 RdInteger(const QString &Entry);
    virtual qint64 RdInt64(const QString &Entry);
    virtual bool RdBoolean(const QString &Entry);
    virtual TDateTime RdDate(const QString &Entry);
    virtual TDateTime RdDateTime(const QString &Entry);
    virtual double RdFloat(const QString &Entry);
    virtual QString RdPassword(const QString &Entry, const QString &Code, TEncType EncType);
    virtual TIntArray RdIntArray(const QString &Entry);
    virtual void WrInteger(const QString &Entry, qint32 Value);
    virtual void WrInt64(const QString &Entry, qint64 Value);
    virtual void WrBoolean(const QString &Entry, bool Value);
    virtual void WrDate(const QString &Entry, TDateTime Value);
    virtual void WrDateTime(const QString &Entry, TDateTime Value);
    virtual void WrFloat(const QString &Entry, double Value, bool EmptyOnZero = false);
    virtual void WrPassword(const QString &Entry, const QString &Code, const QString &Value,
                            TEncType EncType);
    virtual void WrIntArray(const QString &Entry, const TIntArray &Value);
    virtual QString SettingsDisplayStr(const QString &Entry);

    // The list as one text, every line followed by CR LF.
    QString RdStrings(const QString &Entry, const QString &Default);
    // Text split into lines at CR LF, CR or LF.
    void WrStrings(const QString &Entry, const QString &Text, TTrimStringsOptions Tso);

    static QString EntrySection(const QString &Entry);
    static QString EntryName(const QString &Entry);
    static QString EntryDefault(const QString &Entry);
    // The integer forms of the stores: decimal, or hexadecimal after "$" (also "0x" when
    // ConvertHexPrefix); false when Text is no integer of the width.
    static bool ParseInt32(const QString &Text, bool ConvertHexPrefix, qint32 &Value);
    static bool ParseInt64(const QString &Text, bool ConvertHexPrefix, qint64 &Value);
    // The default field as an integer; 0 when it is none.
    static qint32 DefaultInteger(const QString &Entry);
    // The list's text as the platform's string list gives it, and its split into lines.
    static QString LinesToText(const QStringList &Lines);
    static QStringList TextToLines(const QString &Text);
    // Whether a list that was read equals the default it was read with (write-back of lists).
    static bool ListEqualsDefault(const QStringList &Strings, const QString &Default);

private:
    bool FAutoFlush = false;
    bool FWriteBack = true;
    QString FFormSection = QStringLiteral("Forms");
};

class TRegistrySettings : public TSettings
{
public:
    explicit TRegistrySettings(const QString &KeyPrefix, TRegistryHKey Root = hkCurrentUser,
                               TRegistryWin32Root Win32Root = rr6432);
    ~TRegistrySettings() override;

    TRegistryHive *Registry() const { return FRegistry.get(); }
    TRegistryWin32Root Win32Root() const { return FWin32Root; }
    TRegistryHKey Root() const { return FRoot; }
    QString KeyPrefix() const { return FKeyPrefix; }
    void SetAutoFlush(bool Value) override;

    using TSettings::RdStrings;
    using TSettings::WrStrings;
    void Flush() override;
    QString RdString(const QString &Entry) override;
    void RdStrings(const QString &Entry, QStringList &Strings, const QString &Default) override;
    void WrString(const QString &Entry, const QString &Value) override;
    void WrStrings(const QString &Entry, const QStringList &Strings, TTrimStringsOptions Tso) override;
    void GetSubEntries(const QString &Entry, QStringList &Names) override;
    void DelSection(const QString &Section) override;
    void DelEntry(const QString &Entry) override;
    qint32 RdInteger(const QString &Entry) override;
    void WrInteger(const QString &Entry, qint32 Value) override;
    QString SettingsDisplayStr(const QString &Entry) override;

    static bool KeyExists(const QString &Key, TRegistryHKey Root);
    static QString RootName(TRegistryHKey Root);

private:
    QString EntryKeyPath(const QString &Entry) const;
    bool ReadList(const QString &Entry, QStringList &Strings);

    std::unique_ptr<TRegistryHive> FRegistry;
    QString FKeyPrefix;
    TRegistryHKey FRoot;
    TRegistryWin32Root FWin32Root;
};

class TIniSettings : public TSettings
{
public:
    TIniSettings(const QString &FileName, bool DoWriteBack);
    ~TIniSettings() override;

    QString Filename() const { return FFilename; }
    TProfileFile *IniFile() const { return FIniFile.get(); }

    using TSettings::RdStrings;
    using TSettings::WrStrings;
    void Flush() override;
    QString RdString(const QString &Entry) override;
    // Entry is the section name of the list as a whole.
    void RdStrings(const QString &Entry, QStringList &Strings, const QString &Default) override;
    void WrString(const QString &Entry, const QString &Value) override;
    void WrStrings(const QString &Entry, const QStringList &Strings, TTrimStringsOptions Tso) override;
    void GetSubEntries(const QString &Entry, QStringList &Names) override;
    void DelEntry(const QString &Entry) override;
    qint32 RdInteger(const QString &Entry) override;
    void WrInteger(const QString &Entry, qint32 Value) override;
    QString SettingsDisplayStr(const QString &Entry) override;

private:
    QString FFilename;
    std::unique_ptr<TProfileFile> FIniFile;
};
