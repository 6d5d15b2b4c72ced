#include "platform/HxuProfileFile.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QStringDecoder>

// Refused names are no error the user must see (the stores drop failed writes), but they can be
// looked at with QT_LOGGING_RULES="sertavo.profile.info=true".
Q_LOGGING_CATEGORY(lcProfile, "sertavo.profile", QtWarningMsg)

namespace {

const QByteArray Utf8Bom("\xEF\xBB\xBF");

// Names and values are UTF-8 inside the file; a U+FEFF at their start is text the user wrote, not a
// byte-order mark (the file's own mark is taken off before its lines are read).
QString Decode(const QByteArray &Bytes)
{
    QStringDecoder Decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return Decoder.decode(Bytes);
}

QString Fold(const QString &Name)
{
    return Name.toCaseFolded();
}

QByteArray TrimBytes(const QByteArray &Text)
{
    qsizetype From = 0;
    qsizetype To = Text.size();
    while (From < To && TProfileText::IsTrimmedChar(QLatin1Char(Text[From])))
        ++From;
    while (To > From && TProfileText::IsTrimmedChar(QLatin1Char(Text[To - 1])))
        --To;
    return Text.mid(From, To - From);
}

QString Unquote(const QString &Text)
{
    if (Text.size() >= 2 && Text.front() == Text.back() &&
        (Text.front() == QLatin1Char('"') || Text.front() == QLatin1Char('\'')))
        return Text.mid(1, Text.size() - 2);
    return Text;
}

} // namespace

bool TProfileText::IsTrimmedChar(QChar Ch)
{
    return Ch == QLatin1Char(' ') || (Ch >= QLatin1Char('\t') && Ch <= QLatin1Char('\r'));
}

TProfileText TProfileText::Parse(const QByteArray &Data)
{
    TProfileText Text;
    QByteArray Body = Data;
    if (Body.startsWith(Utf8Bom)) {
        Text.FBom = Utf8Bom;
        Body.remove(0, Utf8Bom.size());
    }
    bool FirstEnd = true;
    for (qsizetype Start = 0; Start < Body.size();) {
        const qsizetype Lf = Body.indexOf('\n', Start);
        const qsizetype Stop = Lf < 0 ? Body.size() : Lf;
        QByteArray Raw = Body.mid(Start, Stop - Start);
        QByteArray End = Lf < 0 ? QByteArray() : QByteArray("\n");
        if (Raw.endsWith('\r')) {
            Raw.chop(1);
            End.prepend('\r');
        }
        if (FirstEnd && End.endsWith('\n')) {
            Text.FLineEnd = End;
            FirstEnd = false;
        }
        TLine Line = ParseLine(Raw);
        Line.End = End;
        Text.FLines << Line;
        Start = Stop + 1;
    }
    return Text;
}

QByteArray TProfileText::Serialize() const
{
    QByteArray Data = FBom;
    for (const TLine &Line : FLines)
        Data += Line.Raw + Line.End;
    return Data;
}

TProfileText::TLine TProfileText::ParseLine(const QByteArray &Raw)
{
    TLine Line;
    Line.Raw = Raw;
    const QByteArray Trimmed = TrimBytes(Raw);
    // A section name runs to the last "]" of its line; "#" starts no comment.
    const qsizetype Close = Trimmed.lastIndexOf(']');
    if (Trimmed.startsWith('[') && Close > 0) {
        Line.Kind = TKind::Section;
        Line.Name = Decode(TrimBytes(Trimmed.mid(1, Close - 1)));
    } else if (!Trimmed.startsWith(';') && Trimmed.indexOf('=') > 0) {
        Line.Kind = TKind::Entry;
        Line.Name = Decode(TrimBytes(Trimmed.left(Trimmed.indexOf('='))));
    }
    Line.Fold = Fold(Line.Name);
    return Line;
}

TProfileText::TLine TProfileText::EntryLine(const QString &Key, const QString &Value)
{
    // A line break inside the value would end the entry and turn its rest into lines of their own.
    QString OneLine = Value;
    OneLine.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return ParseLine(Key.toUtf8() + '=' + OneLine.toUtf8());
}

// The name alone may read back and still not the line: key "[a" with value "b]" is "[a=b]", a
// section header.
bool TProfileText::ReadsAsEntry(const TLine &Line, const QString &Key)
{
    return Line.Kind == TKind::Entry && Line.Fold == Fold(Key.trimmed());
}

// Every write ends the last line, so that a line can follow it. Its bytes stay as they are: a CR it
// ends with (its text's, or half a line end) is kept and only the LF is added.
void TProfileText::EndLastLine()
{
    if (FLines.isEmpty() || FLines.last().End.endsWith('\n'))
        return;
    QByteArray &End = FLines.last().End;
    End = End.endsWith('\r') ? End + '\n' : FLineEnd;
}

bool TProfileText::IsWritableSection(const QString &Section)
{
    if (Section.contains(QLatin1Char('\r')) || Section.contains(QLatin1Char('\n')))
        return false;
    const TLine Header = ParseLine('[' + Section.trimmed().toUtf8() + ']');
    return Header.Kind == TKind::Section && Header.Fold == Fold(Section.trimmed());
}

// The written line must read back as this very key: that rules out "=", line breaks, a leading
// ";" (a comment) and anything that reads as a section header.
bool TProfileText::IsWritableKey(const QString &Key)
{
    const QString Trimmed = Key.trimmed();
    if (Trimmed.isEmpty() || Key.contains(QLatin1Char('=')) || Key.contains(QLatin1Char('\r')) ||
        Key.contains(QLatin1Char('\n')))
        return false;
    return ReadsAsEntry(ParseLine(Trimmed.toUtf8() + '='), Trimmed);
}

bool TProfileText::IsWritableEntry(const QString &Section, const QString &Key, const QString &Value)
{
    return IsWritableSection(Section) && IsWritableKey(Key) &&
           ReadsAsEntry(EntryLine(Key.trimmed(), Value), Key);
}

int TProfileText::FindSection(const QString &Section) const
{
    const QString Wanted = Fold(Section.trimmed());
    for (int I = 0; I < FLines.size(); ++I)
        if (FLines[I].Kind == TKind::Section && FLines[I].Fold == Wanted)
            return I;
    return -1;
}

// Index of the next section header after Header, or the number of lines.
int TProfileText::SectionEnd(int Header) const
{
    int I = Header + 1;
    while (I < FLines.size() && FLines[I].Kind != TKind::Section)
        ++I;
    return I;
}

int TProfileText::FindKey(int Header, const QString &Key) const
{
    const QString Wanted = Fold(Key.trimmed());
    const int End = SectionEnd(Header);
    for (int I = Header + 1; I < End; ++I)
        if (FLines[I].Kind == TKind::Entry && FLines[I].Fold == Wanted)
            return I;
    return -1;
}

std::optional<QString> TProfileText::RawValue(const QString &Section, const QString &Key) const
{
    const int Header = FindSection(Section);
    const int Index = Header < 0 ? -1 : FindKey(Header, Key);
    if (Index < 0)
        return std::nullopt;
    const QByteArray &Raw = FLines[Index].Raw;
    return Decode(TrimBytes(Raw.mid(Raw.indexOf('=') + 1)));
}

std::optional<QString> TProfileText::Value(const QString &Section, const QString &Key) const
{
    const auto Raw = RawValue(Section, Key);
    return Raw ? std::optional<QString>(Unquote(*Raw)) : std::nullopt;
}

QStringList TProfileText::SectionNames() const
{
    QStringList Names;
    for (const TLine &Line : FLines)
        if (Line.Kind == TKind::Section)
            Names << Line.Name;
    return Names;
}

QStringList TProfileText::Keys(const QString &Section) const
{
    QStringList Names;
    const int Header = FindSection(Section);
    if (Header < 0)
        return Names;
    const int End = SectionEnd(Header);
    for (int I = Header + 1; I < End; ++I)
        if (FLines[I].Kind == TKind::Entry)
            Names << FLines[I].Name;
    return Names;
}

bool TProfileText::SetValue(const QString &Section, const QString &Key, const QString &Value)
{
    if (!IsWritableEntry(Section, Key, Value))
        return false;
    const int Header = FindSection(Section);
    const int Index = Header < 0 ? -1 : FindKey(Header, Key);
    // The key keeps the spelling it has in the file.
    TLine Entry = EntryLine(Index < 0 ? Key.trimmed() : FLines[Index].Name, Value);
    if (!ReadsAsEntry(Entry, Key))
        return false;
    EndLastLine();
    if (Header < 0) {
        TLine Line = ParseLine('[' + Section.trimmed().toUtf8() + ']');
        Line.End = Entry.End = FLineEnd;
        FLines << Line << Entry;
        return true;
    }
    if (Index >= 0) {
        Entry.End = FLines[Index].End;
        FLines[Index] = Entry;
        return true;
    }
    // New keys go behind the section's last entry, not behind the comments that lead into the
    // next section.
    int After = Header;
    const int End = SectionEnd(Header);
    for (int I = Header + 1; I < End; ++I)
        if (FLines[I].Kind == TKind::Entry)
            After = I;
    Entry.End = FLineEnd;
    FLines.insert(After + 1, Entry);
    return true;
}

bool TProfileText::RemoveKey(const QString &Section, const QString &Key)
{
    const int Header = FindSection(Section);
    const int Index = Header < 0 ? -1 : FindKey(Header, Key);
    if (Index < 0)
        return false;
    FLines.removeAt(Index);
    return true;
}

bool TProfileText::RemoveSection(const QString &Section)
{
    const int Header = FindSection(Section);
    if (Header < 0)
        return false;
    FLines.remove(Header, SectionEnd(Header) - Header);
    return true;
}

TProfileFile::TProfileFile(const QString &FileName) : FFileName(FileName) {}

std::optional<TProfileText> TProfileFile::Load()
{
    QFile File(FFileName);
    if (!File.exists())
        return TProfileText();
    if (QFileInfo(FFileName).isDir() || !File.open(QIODevice::ReadOnly)) {
        if (!FWarned)
            qCWarning(lcProfile, "cannot read the profile %s; it counts as empty and is left as it is",
                      qUtf8Printable(FFileName));
        FWarned = true;
        return std::nullopt;
    }
    return TProfileText::Parse(File.readAll());
}

QString TProfileFile::ReadString(const QString &Section, const QString &Key, const QString &Default)
{
    const auto Text = Load();
    return Text ? Text->Value(Section, Key).value_or(Default) : Default;
}

QStringList TProfileFile::ReadSectionNames()
{
    const auto Text = Load();
    return Text ? Text->SectionNames() : QStringList();
}

QStringList TProfileFile::ReadSectionKeys(const QString &Section)
{
    const auto Text = Load();
    return Text ? Text->Keys(Section) : QStringList();
}

TProfileText TProfileFile::Read()
{
    return Load().value_or(TProfileText());
}

bool TProfileFile::WriteString(const QString &Section, const QString &Key, const QString &Value)
{
    if (!TProfileText::IsWritableEntry(Section, Key, Value)) {
        qCInfo(lcProfile,
               "refused to write key \"%s\" of section \"%s\" into %s: the file could not give "
               "it back",
               qUtf8Printable(Key), qUtf8Printable(Section), qUtf8Printable(FFileName));
        return false;
    }
    // The file holds UTF-8, which has no form for a lone surrogate: it would come back as "?".
    if (!Value.isValidUtf16()) {
        qCInfo(lcProfile, "refused to write key \"%s\" of section \"%s\" into %s: the value is no valid text",
               qUtf8Printable(Key), qUtf8Printable(Section), qUtf8Printable(FFileName));
        return false;
    }
    bool Set = false;
    return Edit([&](TProfileText &Text) { Set = Text.SetValue(Section, Key, Value); }) && Set;
}

bool TProfileFile::DeleteKey(const QString &Section, const QString &Key)
{
    return Edit([&](TProfileText &Text) { Text.RemoveKey(Section, Key); });
}

bool TProfileFile::EraseSection(const QString &Section)
{
    return Edit([&](TProfileText &Text) { Text.RemoveSection(Section); });
}

bool TProfileFile::Edit(const std::function<void(TProfileText &)> &Change)
{
    auto Text = Load();
    if (!Text)
        return false;
    const QByteArray Before = Text->Serialize();
    Change(*Text);
    const QByteArray After = Text->Serialize();
    if (After == Before)
        return true;
    // QSaveFile writes a new file beside the old one, syncs it and renames it over the old one;
    // the direct-write fallback stays off, so the old file is never half overwritten.
    QSaveFile File(FFileName);
    return File.open(QIODevice::WriteOnly) && File.write(After) == After.size() && File.commit();
}
