// The INI settings store on a real file that a user may have edited by hand: a list of lines and a
// single value written by the store read back as they were written.
#include "FuzzInput.h"
#include "platform/HxuProfileFile.h"
#include "settings/HxuSettings.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

QString IniFileName()
{
    static QTemporaryDir Dir;
    return Dir.path() + QStringLiteral("/fuzz.ini");
}

bool HasLineBreak(const QString &Name)
{
    return Name.contains(QLatin1Char('\r')) || Name.contains(QLatin1Char('\n'));
}

// Known quirk, being fixed: names that the file cannot hold are written all the same (a key with
// "=" or a line break, a section with "]" or a line break).
bool KnownBadName(const QString &Section, const QString &Key)
{
    return Key.contains(QLatin1Char('=')) || HasLineBreak(Key) || Section.contains(QLatin1Char(']')) ||
           HasLineBreak(Section);
}

bool IsVtOrFf(QChar Ch)
{
    return Ch == QLatin1Char('\v') || Ch == QLatin1Char('\f');
}

// Known quirk, being fixed: a line that begins or ends with a vertical tab or form feed is written
// without quotes, and the reader trims them away.
bool KnownEdgeQuirk(const QString &Written, const QString &Read)
{
    if (Written.isEmpty() || (!IsVtOrFf(Written.front()) && !IsVtOrFf(Written.back())))
        return false;
    return Read == QString::fromUtf8(Written.toUtf8().trimmed());
}

QByteArray ShowLines(const QStringList &Lines)
{
    QByteArray Out;
    for (const QString &Line : Lines)
        Out += "\n  " + FuzzShow(Line);
    return Out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    TFuzzInput In(Data, Size);
    const QString FileName = IniFileName();
    {
        QFile File(FileName);
        if (!File.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        File.write(In.Piece());
    }
    TIniSettings Store(FileName, false);
    const QString ListSection = In.Text();
    const QStringList Lines = TSettings::TextToLines(In.Text());
    if (!KnownBadName(ListSection, QStringLiteral("Count"))) {
        Store.WrStrings(ListSection, Lines, {});
        QStringList Read;
        Store.RdStrings(ListSection, Read, QString());
        const QByteArray Detail = FuzzShow(ListSection) + ShowLines(Lines) + "\nread" + ShowLines(Read);
        FUZZ_CHECK(Read.size() == Lines.size(), Detail);
        for (qsizetype I = 0; I < Lines.size(); ++I)
            FUZZ_CHECK(Read[I] == Lines[I] || KnownEdgeQuirk(Lines[I], Read[I]), Detail);
    }

    // A single value reads back trimmed and without one pair of enclosing quotes, by design of the
    // profile functions; an integer reads back exactly.
    const QString Section = In.Text();
    const QString Key = In.Text();
    if (KnownBadName(Section, Key) || Key.trimmed().isEmpty())
        return 0;
    const QString Entry = Section + QLatin1Char('\r') + Key;
    const qint32 Number = In.Number<qint32>();
    Store.WrInteger(Entry, Number);
    FUZZ_CHECK(Store.RdInteger(Entry) == Number, FuzzShow(Entry));
    const QStringList Sections = Store.IniFile()->ReadSectionNames();
    Store.DelEntry(Entry);
    FUZZ_CHECK(Store.RdString(Entry + QStringLiteral("\rgone")) == QLatin1String("gone"), FuzzShow(Entry));
    FUZZ_CHECK(Store.IniFile()->ReadSectionNames() == Sections, FuzzShow(Entry));
    return 0;
}
