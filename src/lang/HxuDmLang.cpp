/*
 * Holds the application's UI texts in German and English. An included list invokes HXU_NAMED_TEXT
 * once per named text, and it is expanded four ways: as a global QString, as a row added to
 * siLang, as a reassignment from siLang, and as a clear. The constructor creates the dispatcher
 * and siLang, fills the table, links them and loads the current strings. The module is made on
 * first use through DmLangHxu and torn down with FreeDmLangHxu. An external file, once set, is
 * loaded into both dispatchers and into each THxuLang that LinkToDispatcher passes.
 */
#include "lang/HxuDmLang.h"

#include <QFileInfo>
#include <QLocale>

// Each global starts as its German literal, so a read before the module exists still gets German.
#define HXU_NAMED_TEXT(name, de, en) QString name = QStringLiteral(de);
#include "lang/HxuDmLangTexts.inc"
#undef HXU_NAMED_TEXT

namespace {

TDmLangHxu *GDmLangHxu = nullptr;

// Each row ends with the primary and sublanguage ids that LocaleLanguage compares with
// WindowsLangIds' output. A row's position plus one is the index the lookups return.
const TLangTableRow LangTable[] = {
    {"Deutsch", "German", "Deutsch", "de-DE", 7, 1},
    {"Englisch", "English", "English", "en-US", 9, 1},
};
constexpr int LangTableCount = int(sizeof(LangTable) / sizeof(LangTable[0]));

// The part of a tag before the first "-": "DE-AT" gives "de", "de_CH" stays "de_ch".
QString LanguagePart(const QString &tag)
{
    return tag.section(QLatin1Char('-'), 0, 0).trimmed().toLower();
}

// The Windows primary and sublanguage ids of a locale, as far as the language table needs them.
void WindowsLangIds(const QLocale &locale, int &primary, int &sub)
{
    primary = 0;
    sub = 0;
    // Languages and territories not listed leave 0, which no table row uses, so they fall through
    // to the lookups' later loops.
    switch (locale.language()) {
    case QLocale::German:
        primary = 7;
        switch (locale.territory()) {
        case QLocale::Germany:
            sub = 1;
            break;
        case QLocale::Switzerland:
            sub = 2;
            break;
        case QLocale::Austria:
            sub = 3;
            break;
        case QLocale::Luxembourg:
            sub = 4;
            break;
        case QLocale::Liechtenstein:
            sub = 5;
            break;
        default:
            break;
        }
        break;
    case QLocale::English:
        primary = 9;
        switch (locale.territory()) {
        case QLocale::UnitedStates:
            sub = 1;
            break;
        case QLocale::UnitedKingdom:
            sub = 2;
            break;
        case QLocale::Australia:
            sub = 3;
            break;
        case QLocale::Canada:
            sub = 4;
            break;
        default:
            break;
        }
        break;
    default:
        break;
    }
}

} // namespace

TDmLangHxu::TDmLangHxu(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("DmLangHxu"));
    // Both the dispatcher and siLang get LanguageTags and are parented to this module, so they are
    // deleted with it.
    LangDisp = new THxuLangDispatcher(LanguageTags(), this);
    LangDisp->setObjectName(QStringLiteral("LangDisp"));
    siLang = new THxuLang(QStringLiteral("TDmLangHxu"), LanguageTags(), this);
    siLang->setObjectName(QStringLiteral("siLang"));
    FillStringTable();
    connect(LangDisp, &THxuLangDispatcher::LinkToDispatcher, this, &TDmLangHxu::LangDispLinkToDispatcher);
    connect(siLang, &THxuLang::ChangeLanguage, this, &TDmLangHxu::siLangChangeLanguage);
    // The signals are connected before siLang is linked, so any LinkToDispatcher the link emits
    // already reaches the handler.
    siLang->SetLangDispatcher(LangDisp);
    // Assigns every global text from siLang, so they follow its current language from construction
    // on.
    DatamoduleCreate();
}

TDmLangHxu::~TDmLangHxu()
{
    // The dispatcher goes first among the children; unlink so that siLang does not call back.
    siLang->SetLangDispatcher(nullptr);
}

QStringList TDmLangHxu::LanguageTags()
{
    return {QStringLiteral("de-DE"), QStringLiteral("en-US"), QStringLiteral("ru-RU")};
}

const TLangTableRow *TDmLangHxu::LanguageTable(int *count)
{
    if (count)
        *count = LangTableCount;
    return LangTable;
}

void TDmLangHxu::FillStringTable()
{
// Registers each named text under its own identifier, German first and English second, the same
// order as the caption rows below.
#define HXU_NAMED_TEXT(name, de, en)                                                                         \
    siLang->AddString(QStringLiteral(#name), {QStringLiteral(de), QStringLiteral(en)});
#include "lang/HxuDmLangTexts.inc"
#undef HXU_NAMED_TEXT

    // The library messages the remote-support launcher shows.
    siLang->AddString(QStringLiteral("IDS_29"), {QStringLiteral("Fernwartungs-Programm herunterladen?"),
                                                 QStringLiteral("Download Remote Support Program?")});
    siLang->AddString(QStringLiteral("IDS_30"),
                      {QStringLiteral("Das Programm für die Fernwartung konnte nicht gefunden werden."),
                       QStringLiteral("Unable to find the Remote Support application.")});
    siLang->AddString(
        QStringLiteral("IDS_33"),
        {QStringLiteral("Möchten Sie nun zur Support-Homepage von Vorlix, um das Programm herunterzuladen?"),
         QStringLiteral(
             "Do you want to go to the Vorlix support homepage so you can download this program?")});
    siLang->AddString(QStringLiteral("IDS_35"),
                      {QStringLiteral("Zum &Download|&Abbrechen"), QStringLiteral("&Download|&Cancel")});

    // Captions of the standard dialogs.
    const char *const dialogCaptions[][3] = {
        {"SMsgDlgWarning", "Warnung", "Warning"},
        {"SMsgDlgError", "Fehler", "Error"},
        {"SMsgDlgInformation", "Informationen", "Information"},
        {"SMsgDlgConfirm", "Bestätigen", "Confirm"},
        {"SMsgDlgYes", "&Ja", "&Yes"},
        {"SMsgDlgNo", "&Nein", "&No"},
        {"SMsgDlgOK", "OK", "OK"},
        {"SMsgDlgCancel", "Abbrechen", "Cancel"},
        {"SMsgDlgAbort", "&Abbrechen", "&Abort"},
        {"SMsgDlgRetry", "&Wiederholen", "&Retry"},
        {"SMsgDlgIgnore", "&Ignorieren", "&Ignore"},
        {"SMsgDlgAll", "&Alle", "&All"},
        {"SMsgDlgNoToAll", "&Alle Nein", "N&o to All"},
        {"SMsgDlgYesToAll", "A&lle Ja", "Yes to &All"},
        {"SMsgDlgHelp", "&Hilfe", "&Help"},
    };
    // Each row is key, German, English; converting from UTF-8 keeps the umlauts intact.
    for (const auto &row : dialogCaptions)
        siLang->AddString(QString::fromUtf8(row[0]), {QString::fromUtf8(row[1]), QString::fromUtf8(row[2])});
}

void TDmLangHxu::DatamoduleCreate()
{
    UpdateStrings();
}

void TDmLangHxu::siLangChangeLanguage()
{
    UpdateStrings();
}

void TDmLangHxu::UpdateStrings()
{
#define HXU_NAMED_TEXT(name, de, en) name = siLang->GetTextOrDefault(QStringLiteral(#name));
#include "lang/HxuDmLangTexts.inc"
#undef HXU_NAMED_TEXT
}

void TDmLangHxu::LangDispLinkToDispatcher(THxuLang *aSiLang)
{
    // Each THxuLang passed by LinkToDispatcher after the external file was set loads that file
    // too.
    if (!FExternalSilFile.isEmpty())
        aSiLang->LoadAllFromFile(FExternalSilFile);
}

int TDmLangHxu::LanguageIndex(const QString &langTag)
{
    // Matches the full tag ignoring case, then the language part alone, then falls back to
    // English. "EN-us" gives 2, "de-AT" gives 1 through "de", and "fr-FR" gives 2.
    for (int i = 0; i < LangTableCount; ++i)
        if (QString::compare(QLatin1String(LangTable[i].Tag), langTag, Qt::CaseInsensitive) == 0)
            return i + 1;
    const QString part = LanguagePart(langTag);
    for (int i = 0; i < LangTableCount; ++i)
        if (LanguagePart(QLatin1String(LangTable[i].Tag)) == part)
            return i + 1;
    return 2;
}

int TDmLangHxu::LocaleLanguage()
{
    UpdateStrings();
    int primary = 0;
    int sub = 0;
    WindowsLangIds(QLocale(), primary, sub);
    // Tries the exact id pair first, then the primary id alone. A Swiss German locale yields 7 and
    // 2, finds no exact row and matches German by primary id, giving 1; a French locale yields 0
    // and gets 2.
    for (int i = 0; i < LangTableCount; ++i)
        if (LangTable[i].PrimaryLangId == primary && LangTable[i].SubLangId == sub)
            return i + 1;
    for (int i = 0; i < LangTableCount; ++i)
        if (LangTable[i].PrimaryLangId == primary)
            return i + 1;
    return 2;
}

QString TDmLangHxu::CurLanguageTag() const
{
    const QStringList names = LangDisp->LangNames();
    // ActiveLanguage is taken as 1-based here; 0 or a value past the list gives an empty tag.
    const int index = LangDisp->ActiveLanguage() - 1;
    return index >= 0 && index < names.size() ? names.at(index) : QString();
}

void TDmLangHxu::SetAppLangDisp(THxuLangDispatcher *value)
{
    FAppLangDisp = value;
    // Loads the file at once when it was set before this dispatcher, so the two setters work in
    // either order.
    if (value && !FExternalSilFile.isEmpty())
        value->LoadAllFromFile(FExternalSilFile);
}

void TDmLangHxu::SetExternalSilFile(const QString &value)
{
    // An empty name or a path that is not a regular file forgets the file and returns without
    // reloading, so strings loaded from an earlier file stay.
    if (value.isEmpty() || !QFileInfo(value).isFile()) {
        FExternalSilFile.clear();
        return;
    }
    FExternalSilFile = value;
    LangDisp->LoadAllFromFile(value);
    if (FAppLangDisp)
        FAppLangDisp->LoadAllFromFile(value);
    UpdateStrings();
}

TDmLangHxu *DmLangHxu()
{
    // Made on first use; FreeDmLangHxu resets the pointer, so a later call creates a new module.
    if (!GDmLangHxu)
        GDmLangHxu = new TDmLangHxu;
    return GDmLangHxu;
}

void FreeDmLangHxu()
{
    delete GDmLangHxu;
    GDmLangHxu = nullptr;
// Clears every global text after deleting the module, so reads afterwards get empty strings rather
// than the last language.
#define HXU_NAMED_TEXT(name, de, en) name.clear();
#include "lang/HxuDmLangTexts.inc"
#undef HXU_NAMED_TEXT
}
