// Profile (INI) text, as a user may write it by hand: reading and writing it back keeps every byte,
// and a value written reads back as the profile functions promise (trimmed, one pair of quotes
// taken away), also after the file is written out and read again, while every other value stays.
#include "FuzzInput.h"
#include "FuzzKnownQuirks.h"
#include "platform/HxuProfileFile.h"

#include <QList>

namespace {

struct TKnownValue
{
    QString Section;
    QString Key;
    std::optional<QString> Value;
};

QList<TKnownValue> AllValues(const TProfileText &Text)
{
    QList<TKnownValue> Values;
    for (const QString &Section : Text.SectionNames())
        for (const QString &Key : Text.Keys(Section))
            Values.append({Section, Key, Text.Value(Section, Key)});
    return Values;
}

bool SameName(const QString &A, const QString &B)
{
    return A.trimmed().toCaseFolded() == B.trimmed().toCaseFolded();
}

// What the profile functions read of a written value: no line breaks (a value is one line), no
// blanks around it, one pair of enclosing quotes removed.
QString ReadsAs(QString Value)
{
    Value.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QString Trimmed = QString::fromUtf8(Value.toUtf8().trimmed());
    if (Trimmed.size() >= 2 && Trimmed.front() == Trimmed.back() &&
        (Trimmed.front() == QLatin1Char('"') || Trimmed.front() == QLatin1Char('\'')))
        return Trimmed.mid(1, Trimmed.size() - 2);
    return Trimmed;
}

void CheckRewrite(const QByteArray &File)
{
    const QByteArray Again = TProfileText::Parse(File).Serialize();
    FUZZ_CHECK(Again == File || FuzzKnown::LineEndCrsChanged(File, Again),
               FuzzShow(File) + " -> " + FuzzShow(Again));
}

void CheckWrite(TProfileText &Text, const QString &Section, const QString &Key, const QString &Value,
                bool Remove)
{
    const QList<TKnownValue> Before = AllValues(Text);
    const QByteArray Detail =
        FuzzShow(Text.Serialize()) + " [" + FuzzShow(Section) + "] " + FuzzShow(Key) + "=" + FuzzShow(Value);
    if (Remove)
        Text.RemoveKey(Section, Key);
    else
        Text.SetValue(Section, Key, Value);
    const QByteArray Written = Text.Serialize();
    const TProfileText Reread = TProfileText::Parse(Written);
    const QByteArray Again = Reread.Serialize();
    FUZZ_CHECK(Again == Written || FuzzKnown::LineEndCrsChanged(Written, Again),
               Detail + "\n-> " + FuzzShow(Written));
    if (!Remove) {
        const QString Want = ReadsAs(Value);
        for (const auto &Read : {Text.Value(Section, Key), Reread.Value(Section, Key)})
            FUZZ_CHECK(Read && (*Read == Want || FuzzKnown::LeadingBomDropped(Want, *Read)),
                       Detail + "\n-> " + FuzzShow(Written));
    }
    for (const TKnownValue &Known : Before) {
        if (SameName(Known.Section, Section) && SameName(Known.Key, Key))
            continue;
        FUZZ_CHECK(Reread.Value(Known.Section, Known.Key) == Known.Value,
                   Detail + "\nlost [" + FuzzShow(Known.Section) + "] " + FuzzShow(Known.Key) + "\n-> " +
                       FuzzShow(Written));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    TFuzzInput In(Data, Size);
    const QByteArray File = In.Piece();
    CheckRewrite(File);
    TProfileText Text = TProfileText::Parse(File);
    for (int Step = 0; Step < 8 && !In.AtEnd(); ++Step) {
        const bool Remove = In.Byte() % 4 == 0;
        const QString Section = In.Text();
        const QString Key = In.Text();
        const QString Value = In.Text();
        if (FuzzKnown::IniNameCorrupts(Section, Key) || FuzzKnown::IniKeyUnreadable(Key) ||
            FuzzKnown::NameBeginsWithBom(Section, Key))
            continue;
        CheckWrite(Text, Section, Key, Value, Remove);
    }
    return 0;
}
