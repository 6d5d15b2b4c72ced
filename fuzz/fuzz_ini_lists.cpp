// The INI settings store on a real file that a user may have edited by hand: a list of lines and a
// single value written by the store read back as they were written.
#include "FuzzInput.h"
#include "FuzzKnownQuirks.h"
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
    // The list's keys are numbers: only a line break in the section name is refused.
    if (!FuzzKnown::HasLineBreak(ListSection)) {
        Store.WrStrings(ListSection, Lines, {});
        QStringList Read;
        Store.RdStrings(ListSection, Read, QString());
        FUZZ_CHECK(Read == Lines, FuzzShow(ListSection) + ShowLines(Lines) + "\nread" + ShowLines(Read));
    }

    // A single value reads back trimmed and without one pair of enclosing quotes, by design of the
    // profile functions; an integer reads back exactly.
    const QString Section = In.Text();
    const QString Key = In.Text();
    const qint32 Number = In.Number<qint32>();
    if (FuzzKnown::IniWriteRefused(Section, Key, QString::number(Number)))
        return 0;
    const QString Entry = Section + QLatin1Char('\r') + Key;
    Store.WrInteger(Entry, Number);
    FUZZ_CHECK(Store.RdInteger(Entry) == Number, FuzzShow(Entry));
    const QStringList Sections = Store.IniFile()->ReadSectionNames();
    Store.DelEntry(Entry);
    FUZZ_CHECK(Store.RdString(Entry + QStringLiteral("\rgone")) == QLatin1String("gone"), FuzzShow(Entry));
    FUZZ_CHECK(Store.IniFile()->ReadSectionNames() == Sections, FuzzShow(Entry));
    return 0;
}
