// Profile (INI) text, as a user may write it by hand: reading and writing it back keeps every byte,
// and a value written reads back as the profile functions promise (trimmed, one pair of quotes
// taken away), also after the file is written out and read again, while every other value and
// every other line stays; a write is refused exactly for the names the file cannot give back.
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
    const QString Trimmed = FuzzDecode(Value.toUtf8().trimmed());
    if (Trimmed.size() >= 2 && Trimmed.front() == Trimmed.back() &&
        (Trimmed.front() == QLatin1Char('"') || Trimmed.front() == QLatin1Char('\'')))
        return Trimmed.mid(1, Trimmed.size() - 2);
    return Trimmed;
}

void CheckRewrite(const QByteArray &File)
{
    const QByteArray Again = TProfileText::Parse(File).Serialize();
    FUZZ_CHECK(Again == File, FuzzShow(File) + " -> " + FuzzShow(Again));
}

// A write ends the file's last line first (a CR it ends with gets an LF; else the end of the
// file's first line is added), so that a line can follow.
QByteArray WithLastLineEnded(const QByteArray &File)
{
    // A byte-order mark alone is no line.
    if (File.isEmpty() || File.endsWith('\n') || File == "\xEF\xBB\xBF")
        return File;
    if (File.endsWith('\r'))
        return File + '\n';
    const qsizetype Lf = File.indexOf('\n');
    return File + (Lf > 0 && File[Lf - 1] == '\r' ? "\r\n" : "\n");
}

// The lines (with any CR at their end) of Before that Written lacks: Written is Before with one
// stretch of lines replaced, and what the common head and tail of both leave of Before is counted.
qsizetype LinesChanged(const QByteArray &Before, const QByteArray &Written)
{
    // The file's byte-order mark is no part of its first line.
    const QByteArray Bom("\xEF\xBB\xBF");
    const qsizetype Skip = Before.startsWith(Bom) && Written.startsWith(Bom) ? Bom.size() : 0;
    const QList<QByteArray> Old = Before.mid(Skip).split('\n');
    const QList<QByteArray> New = Written.mid(Skip).split('\n');
    qsizetype Head = 0;
    while (Head < Old.size() && Head < New.size() && Old[Head] == New[Head])
        ++Head;
    qsizetype Tail = 0;
    while (Tail < Old.size() - Head && Tail < New.size() - Head &&
           Old[Old.size() - 1 - Tail] == New[New.size() - 1 - Tail])
        ++Tail;
    return Old.size() - Head - Tail;
}

void CheckWrite(TProfileText &Text, const QString &Section, const QString &Key, const QString &Value,
                bool Remove)
{
    const QList<TKnownValue> Before = AllValues(Text);
    const QByteArray Old = Text.Serialize();
    const bool Had = Text.Value(Section, Key).has_value();
    const QByteArray Detail =
        FuzzShow(Old) + " [" + FuzzShow(Section) + "] " + FuzzShow(Key) + "=" + FuzzShow(Value);
    if (Remove) {
        Text.RemoveKey(Section, Key);
    } else if (!Text.SetValue(Section, Key, Value)) {
        FUZZ_CHECK(FuzzKnown::IniWriteRefused(Section, Key, Value), Detail);
        FUZZ_CHECK(Text.Serialize() == Old, Detail);
        return;
    }
    FUZZ_CHECK(Remove || !FuzzKnown::IniWriteRefused(Section, Key, Value), Detail);
    const QByteArray Written = Text.Serialize();
    // Only the key's own line goes or changes, a new key adds lines: every other line is kept.
    FUZZ_CHECK(LinesChanged(Remove ? Old : WithLastLineEnded(Old), Written) <= (Had ? 1 : 0),
               Detail + "\n-> " + FuzzShow(Written));
    const TProfileText Reread = TProfileText::Parse(Written);
    FUZZ_CHECK(Reread.Serialize() == Written, Detail + "\n-> " + FuzzShow(Written));
    if (!Remove) {
        const QString Want = ReadsAs(Value);
        for (const auto &Read : {Text.Value(Section, Key), Reread.Value(Section, Key)})
            FUZZ_CHECK(Read && *Read == Want, Detail + "\n-> " + FuzzShow(Written));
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
        CheckWrite(Text, Section, Key, Value, Remove);
    }
    return 0;
}
