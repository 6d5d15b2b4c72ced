#include "platform/HxuProfileFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdio>

namespace {

const QByteArray Utf8Bom("\xEF\xBB\xBF");

QString Fold(const QString &Name)
{
    return Name.toCaseFolded();
}

QString Unquote(const QString &Text)
{
    if (Text.size() >= 2 && Text.front() == Text.back() &&
        (Text.front() == QLatin1Char('"') || Text.front() == QLatin1Char('\'')))
        return Text.mid(1, Text.size() - 2);
    return Text;
}

} // namespace

TProfileText TProfileText::Parse(const QByteArray &Data)
{
    TProfileText Text;
    QByteArray Body = Data;
    if (Body.startsWith(Utf8Bom)) {
        Text.FBom = Utf8Bom;
        Body.remove(0, Utf8Bom.size());
    }
    if (Body.isEmpty())
        return Text;
    Text.FEndsWithLineEnd = Body.endsWith('\n');
    if (Text.FEndsWithLineEnd)
        Body.chop(1);
    const QList<QByteArray> Lines = Body.split('\n');
    if (Lines.first().endsWith('\r'))
        Text.FLineEnd = "\r\n";
    for (QByteArray Raw : Lines) {
        if (Raw.endsWith('\r'))
            Raw.chop(1);
        Text.FLines << ParseLine(Raw);
    }
    return Text;
}

QByteArray TProfileText::Serialize() const
{
    QByteArray Data = FBom;
    for (const TLine &Line : FLines)
        Data += Line.Raw + FLineEnd;
    if (!FEndsWithLineEnd && !FLines.isEmpty())
        Data.chop(FLineEnd.size());
    return Data;
}

TProfileText::TLine TProfileText::ParseLine(const QByteArray &Raw)
{
    TLine Line;
    Line.Raw = Raw;
    const QByteArray Trimmed = Raw.trimmed();
    const qsizetype Close = Trimmed.indexOf(']');
    if (Trimmed.startsWith('[') && Close > 0) {
        Line.Kind = TKind::Section;
        Line.Name = QString::fromUtf8(Trimmed.mid(1, Close - 1).trimmed());
    } else if (!Trimmed.startsWith(';') && !Trimmed.startsWith('#') && Trimmed.indexOf('=') > 0) {
        Line.Kind = TKind::Entry;
        Line.Name = QString::fromUtf8(Trimmed.left(Trimmed.indexOf('=')).trimmed());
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
    return QString::fromUtf8(Raw.mid(Raw.indexOf('=') + 1).trimmed());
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

void TProfileText::SetValue(const QString &Section, const QString &Key, const QString &Value)
{
    FEndsWithLineEnd = true;
    const int Header = FindSection(Section);
    if (Header < 0) {
        FLines << ParseLine('[' + Section.trimmed().toUtf8() + ']');
        FLines << EntryLine(Key.trimmed(), Value);
        return;
    }
    const int Index = FindKey(Header, Key);
    if (Index >= 0) {
        FLines[Index] = EntryLine(FLines[Index].Name, Value);
        return;
    }
    // New keys go behind the section's last entry, not behind the comments that lead into the
    // next section.
    int After = Header;
    const int End = SectionEnd(Header);
    for (int I = Header + 1; I < End; ++I)
        if (FLines[I].Kind == TKind::Entry)
            After = I;
    FLines.insert(After + 1, EntryLine(Key.trimmed(), Value));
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
            std::fprintf(stderr,
                         "sertavo: cannot read the profile %s; it counts as empty and is left as it is\n",
                         qPrintable(FFileName));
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
    return Edit([&](TProfileText &Text) { Text.SetValue(Section, Key, Value); });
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
