#pragma once

#include "lang/HxuLangTable.h"

#include <QObject>
#include <QPointer>
#include <QString>

// The named texts of the shared library: one global text per identifier, German until the language
// module's language changes.
#define HXU_NAMED_TEXT(name, de, en) extern QString name;
#include "lang/HxuDmLangTexts.inc"
#undef HXU_NAMED_TEXT

// One row of the fixed language table; the row number is the dispatcher's language number.
struct TLangTableRow
{
    const char *NameGerman;
    const char *NameEnglish;
    const char *NativeName;
    const char *Tag;
    int PrimaryLangId; // the Windows language ids the row was made for
    int SubLangId;
};

// The localisation centre: the dispatcher every translated form links to, and the translation
// component holding the library's shared string table.
class TDmLangHxu : public QObject
{
    Q_OBJECT
public:
    explicit TDmLangHxu(QObject *parent = nullptr);
    ~TDmLangHxu() override;

    THxuLang *siLang;
    THxuLangDispatcher *LangDisp;

    // The languages every translation component of the program declares, in dispatcher order.
    static QStringList LanguageTags();
    static const TLangTableRow *LanguageTable(int *count);

    static int LanguageIndex(const QString &langTag);
    int LocaleLanguage();
    QString CurLanguageTag() const;
    void UpdateStrings();

    THxuLangDispatcher *AppLangDisp() const { return FAppLangDisp; }
    void SetAppLangDisp(THxuLangDispatcher *value);
    QString ExternalSilFile() const { return FExternalSilFile; }
    void SetExternalSilFile(const QString &value);

private:
    void DatamoduleCreate();
    void siLangChangeLanguage();
    void LangDispLinkToDispatcher(THxuLang *aSiLang);
    void FillStringTable();

    QPointer<THxuLangDispatcher> FAppLangDisp;
    QString FExternalSilFile;
};

// The single module, created on first use so that every translated form finds the dispatcher.
TDmLangHxu *DmLangHxu();
// Frees the module at program end; the named texts are cleared then.
void FreeDmLangHxu();
