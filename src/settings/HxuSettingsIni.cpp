#include "platform/HxuProfileFile.h"
#include "platform/HxuRegistryHive.h"
#include "settings/HxuSettings.h"

namespace {

const QString CountKey = QStringLiteral("Count");

// A hand-edited Count must not make a read build millions of empty lines.
constexpr qint32 MaxListLines = 100000;

// The profile functions trim values and take one pair of quotes away. Lines that would lose
// something that way are stored in single quotes, quotes inside doubled.
bool NeedsQuotes(const QString &Line)
{
    if (Line.isEmpty())
        return false;
    return TProfileText::IsTrimmedChar(Line.front()) || TProfileText::IsTrimmedChar(Line.back()) ||
           Line.front() == QLatin1Char('\'') || Line.front() == QLatin1Char('"');
}

QString QuoteLine(const QString &Line)
{
    if (!NeedsQuotes(Line))
        return Line;
    QString Doubled = Line;
    Doubled.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + Doubled + QLatin1Char('\'');
}

QString UnquoteLine(const QString &Raw)
{
    if (Raw.size() >= 2 && Raw.front() == QLatin1Char('\'') && Raw.back() == QLatin1Char('\''))
        return Raw.mid(1, Raw.size() - 2).replace(QLatin1String("''"), QLatin1String("'"));
    if (Raw.size() >= 2 && Raw.front() == QLatin1Char('"') && Raw.back() == QLatin1Char('"'))
        return Raw.mid(1, Raw.size() - 2);
    return Raw;
}

qint32 ListCount(const TProfileText &Text, const QString &Section)
{
    qint32 Count = 0;
    if (!TSettings::ParseInt32(Text.Value(Section, CountKey).value_or(QString()), true, Count))
        return 0;
    return qBound(0, Count, MaxListLines);
}

} // namespace

TIniSettings::TIniSettings(const QString &FileName, bool DoWriteBack)
    : FFilename(FileName), FIniFile(std::make_unique<TProfileFile>(FileName))
{
    SetWriteBack(DoWriteBack);
}

TIniSettings::~TIniSettings() = default;

// Each write replaces the file at once; there is no cache to push.
void TIniSettings::Flush() {}

QString TIniSettings::RdString(const QString &Entry)
{
    const QString Default = EntryDefault(Entry);
    const QString Result = FIniFile->ReadString(EntrySection(Entry), EntryName(Entry), Default);
    if (WriteBack() && Result == Default)
        WrString(Entry, Result);
    return Result;
}

qint32 TIniSettings::RdInteger(const QString &Entry)
{
    const qint32 Default = DefaultInteger(Entry);
    qint32 Result = Default;
    if (!ParseInt32(FIniFile->ReadString(EntrySection(Entry), EntryName(Entry), QString()), true, Result))
        Result = Default;
    if (WriteBack() && Result == Default)
        WrInteger(Entry, Result);
    return Result;
}

void TIniSettings::WrString(const QString &Entry, const QString &Value)
{
    // The caller has no result to look at; a change that did not reach the file is said here.
    const QString Section = EntrySection(Entry);
    const QString Name = EntryName(Entry);
    if (!FIniFile->WriteString(Section, Name, Value))
        qCWarning(lcHive, "cannot write [%s] %s to the settings file %s", qUtf8Printable(Section),
                  qUtf8Printable(Name), qUtf8Printable(FIniFile->FileName()));
    if (AutoFlush())
        Flush();
}

void TIniSettings::WrInteger(const QString &Entry, qint32 Value)
{
    WrString(Entry, QString::number(Value));
}

void TIniSettings::RdStrings(const QString &Entry, QStringList &Strings, const QString &Default)
{
    const TProfileText Text = FIniFile->Read();
    const qint32 Count = ListCount(Text, Entry);
    Strings.clear();
    for (qint32 K = 1; K <= Count; ++K)
        Strings << UnquoteLine(Text.RawValue(Entry, QString::number(K)).value_or(QString()));
    if (!Default.isEmpty() && Strings.isEmpty())
        Strings = TextToLines(Default);
    if (WriteBack() && ListEqualsDefault(Strings, Default))
        WrStrings(Entry, Strings, WriteBackTrimOptions);
}

// The whole list is one replacement of the file: a crash leaves the old list or the new one.
void TIniSettings::WrStrings(const QString &Entry, const QStringList &Strings, TTrimStringsOptions Tso)
{
    // The list's section is the entry text whole; a name the file could not give back is refused
    // before anything is written.
    if (!TProfileText::IsWritableSection(Entry))
        return;
    QStringList Tidy = Strings;
    TrimStrings(Tidy, Tso, TCharset{9, 32});
    FIniFile->Edit([&](TProfileText &Text) {
        const qint32 Old = ListCount(Text, Entry);
        for (qsizetype K = 0; K < Tidy.size(); ++K)
            Text.SetValue(Entry, QString::number(K + 1), QuoteLine(Tidy[K]));
        Text.SetValue(Entry, CountKey, QString::number(Tidy.size()));
        for (qint32 K = qint32(Tidy.size()) + 1; K <= Old; ++K)
            Text.RemoveKey(Entry, QString::number(K));
    });
    if (AutoFlush())
        Flush();
}

void TIniSettings::GetSubEntries(const QString &Entry, QStringList &Names)
{
    const QString Section = EntrySection(Entry).trimmed();
    Names = Section.isEmpty() ? FIniFile->ReadSectionNames() : FIniFile->ReadSectionKeys(Section);
}

void TIniSettings::DelEntry(const QString &Entry)
{
    FIniFile->DeleteKey(EntrySection(Entry), EntryName(Entry));
}

QString TIniSettings::SettingsDisplayStr(const QString &Entry)
{
    return QLatin1Char('[') + EntrySection(Entry) + QStringLiteral("] ") + EntryName(Entry);
}
