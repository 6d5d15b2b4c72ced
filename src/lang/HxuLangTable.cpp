/*
 * Parses the external translation file into nested tables, keeps each component's string table
 * with one row per identifier, and passes language switches and file loads from a dispatcher to
 * every linked component. A component links through SetLangDispatcher, and the dispatcher then
 * applies its active language to it at once. Unlinking happens on relinking or on the component's
 * destruction, and the dispatcher's destructor clears each linked component's back pointer. Texts
 * go from THxuLangFile::Load into LoadAllFrom, which turns language tags into 1-based numbers by
 * their position in the component's language list.
 */
#include "lang/HxuLangTable.h"

#include <QFile>
#include <QRegularExpression>

bool THxuLangFile::Load(const QString &fileName)
{
    // Cleared before opening, so a file that cannot be opened leaves the table empty.
    Components.clear();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Example: "Caption[ru-RU]=a=b" gives identifier "Caption", tag "ru-RU" and text "a=b". The
    // identifier holds no '[' or '=', and the text runs from the first "]=" to the line's end.
    static const QRegularExpression entry(QStringLiteral("^([^\\[=]+)\\[([^\\]]+)\\]=(.*)$"));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    QString section;
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char(';')))
            continue;
        if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'))) {
            section = trimmed.mid(1, trimmed.size() - 2).trimmed();
            continue;
        }
        // Matched against the untrimmed line, so the text keeps its own leading and trailing
        // blanks, while identifier and tag are trimmed below.
        const QRegularExpressionMatch m = entry.match(line);
        // Entries before the first section header are dropped. A repeated entry overwrites the
        // earlier one.
        if (section.isEmpty() || !m.hasMatch())
            continue;
        Components[section][m.captured(1).trimmed()][m.captured(2).trimmed()] = UnescapeText(m.captured(3));
    }
    return true;
}

QString THxuLangFile::UnescapeText(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A backslash as the last character is kept as it is.
        if (c != QLatin1Char('\\') || i + 1 == text.size()) {
            result += c;
            continue;
        }
        const QChar next = text.at(++i);
        switch (next.unicode()) {
        case 'n':
            result += QLatin1Char('\n');
            break;
        case 'r':
            result += QLatin1Char('\r');
            break;
        case 't':
            result += QLatin1Char('\t');
            break;
        default: // "\\" and any unknown escape keep the character itself
            result += next;
        }
    }
    return result;
}

QString THxuLangFile::EscapeText(const QString &text)
{
    QString result = text;
    // Backslashes are doubled first; done later, the backslashes added for \n, \r and \t would be
    // doubled too.
    result.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    result.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    result.replace(QLatin1Char('\r'), QLatin1String("\\r"));
    result.replace(QLatin1Char('\t'), QLatin1String("\\t"));
    return result;
}

THxuLang::THxuLang(const QString &name, const QStringList &languages, QObject *parent)
    : QObject(parent), FName(name), FLanguages(languages)
{}

THxuLang::~THxuLang()
{
    if (FDispatcher)
        FDispatcher->Unlink(this);
}

void THxuLang::SetLanguage(int language)
{
    // Returning on an equal language means ChangeLanguage fires only on a real change.
    if (language < 1 || language > FLanguages.size() || language == FLanguage)
        return;
    FLanguage = language;
    emit ChangeLanguage();
}

void THxuLang::AddString(const QString &id, const QStringList &texts)
{
    // FOrder keeps first-insertion order; replacing a row keeps the identifier's place.
    if (!FTexts.contains(id))
        FOrder.append(id);
    QStringList &row = FTexts[id];
    // Each row ends with exactly one entry per language: extra texts are cut and missing ones
    // padded empty. GetText and SetText index rows by this length.
    row = texts.mid(0, FLanguages.size());
    while (row.size() < FLanguages.size())
        row.append(QString());
}

void THxuLang::SetText(const QString &id, int language, const QString &text)
{
    if (language < 1 || language > FLanguages.size())
        return;
    if (!FTexts.contains(id))
        AddString(id, {});
    FTexts[id][language - 1] = text;
}

QString THxuLang::GetText(const QString &id, int language) const
{
    const auto it = FTexts.constFind(id);
    if (it == FTexts.cend() || language < 1 || language > it->size())
        return QString();
    return it->at(language - 1);
}

QString THxuLang::GetTextOrDefault(const QString &id) const
{
    const QString text = GetText(id, FLanguage);
    // Falls back to language 1 only when the active text is empty; an unknown identifier gives
    // empty from both lookups.
    return text.isEmpty() ? GetText(id, 1) : text;
}

bool THxuLang::LoadAllFromFile(const QString &fileName)
{
    THxuLangFile file;
    if (!file.Load(fileName))
        return false;
    LoadAllFrom(file);
    return true;
}

void THxuLang::LoadAllFrom(const THxuLangFile &file)
{
    const auto section = file.Components.constFind(FName);
    if (section == file.Components.cend())
        return;
    for (auto id = section->cbegin(); id != section->cend(); ++id)
        for (auto tr = id->cbegin(); tr != id->cend(); ++tr) {
            // A tag missing from the component's languages gives indexOf -1, so language 0, and is
            // skipped.
            const int language = FLanguages.indexOf(tr.key()) + 1;
            if (language > 0)
                SetText(id.key(), language, tr.value());
        }
    // Linked forms refresh their captions on this signal; new texts must reach them too.
    emit ChangeLanguage();
}

void THxuLang::SetLangDispatcher(THxuLangDispatcher *dispatcher)
{
    if (FDispatcher == dispatcher)
        return;
    if (FDispatcher)
        FDispatcher->Unlink(this);
    // Set before Link, so the component already reports its dispatcher while Link applies the
    // language and emits LinkToDispatcher.
    FDispatcher = dispatcher;
    if (dispatcher)
        dispatcher->Link(this);
}

THxuLangDispatcher::THxuLangDispatcher(const QStringList &languages, QObject *parent)
    : QObject(parent), FLanguages(languages)
{}

THxuLangDispatcher::~THxuLangDispatcher()
{
    for (THxuLang *component : std::as_const(FLinked))
        component->FDispatcher = nullptr;
}

void THxuLangDispatcher::SetActiveLanguage(int language)
{
    if (language < 1 || language > FLanguages.size())
        return;
    // Stored and pushed even when unchanged; components with that language already emit nothing.
    FActiveLanguage = language;
    // A copy: a component may unlink itself or others from within its change handler.
    const QList<THxuLang *> linked = FLinked;
    for (THxuLang *component : linked)
        if (FLinked.contains(component))
            component->SetLanguage(language);
}

QList<THxuLang *> THxuLangDispatcher::LinkedComponents() const
{
    return FLinked;
}

bool THxuLangDispatcher::LoadAllFromFile(const QString &fileName)
{
    THxuLangFile file;
    if (!file.Load(fileName))
        return false;
    const QList<THxuLang *> linked = FLinked;
    for (THxuLang *component : linked)
        if (FLinked.contains(component))
            component->LoadAllFrom(file);
    return true;
}

void THxuLangDispatcher::Link(THxuLang *component)
{
    if (FLinked.contains(component))
        return;
    FLinked.append(component);
    // A new component takes the active language at once; if it already has it, no ChangeLanguage
    // fires.
    component->SetLanguage(FActiveLanguage);
    emit LinkToDispatcher(component);
}

void THxuLangDispatcher::Unlink(THxuLang *component)
{
    FLinked.removeAll(component);
}
