#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class THxuLangDispatcher;

// Translations read from an external translation file, by component name, identifier and language
// tag. The file is UTF-8 text of our own format:
//
//   ; comment
//   [TFrmMsgBox]                      <- name of the translation component (usually its form)
//   CBtnText_Cancel[en-US]=&Cancel
//   Caption[ru-RU]=Сообщение
//
// In texts, \n, \r, \t and \\ stand for line feed, carriage return, tab and backslash. Lines that fit
// none of these forms are skipped.
struct THxuLangFile
{
    QHash<QString, QHash<QString, QHash<QString, QString>>> Components;

    // False when the file cannot be read; the translations are then empty.
    bool Load(const QString &fileName);
    static QString UnescapeText(const QString &text);
    static QString EscapeText(const QString &text);
};

// The translation component of one form or module: a string table with one text per identifier and
// language, the active language, and a link to a dispatcher that switches all linked components.
// Language numbers count from 1 (the design language, whose texts stand in for empty ones).
class THxuLang : public QObject
{
    Q_OBJECT
public:
    THxuLang(const QString &name, const QStringList &languages, QObject *parent = nullptr);
    ~THxuLang() override;

    QString Name() const { return FName; }
    QStringList Languages() const { return FLanguages; }
    int Language() const { return FLanguage; }
    // Out-of-range numbers are ignored; ChangeLanguage fires only when the language really changes.
    void SetLanguage(int language);

    // `texts` holds one text per language, in the order of Languages(); missing ones are empty.
    void AddString(const QString &id, const QStringList &texts);
    void SetText(const QString &id, int language, const QString &text);
    QString GetText(const QString &id, int language) const;
    // The text in the active language, or the design language's text when that is empty.
    QString GetTextOrDefault(const QString &id) const;
    QStringList Identifiers() const { return FOrder; }

    // Takes over this component's translations (its section of the file); false when unreadable.
    bool LoadAllFromFile(const QString &fileName);
    void LoadAllFrom(const THxuLangFile &file);

    THxuLangDispatcher *LangDispatcher() const { return FDispatcher; }
    void SetLangDispatcher(THxuLangDispatcher *dispatcher);

signals:
    void ChangeLanguage();

private:
    friend class THxuLangDispatcher;
    QString FName;
    QStringList FLanguages;
    int FLanguage = 1;
    QHash<QString, QStringList> FTexts;
    QStringList FOrder;
    QPointer<THxuLangDispatcher> FDispatcher;
};

// Switches the language of every linked translation component at once.
class THxuLangDispatcher : public QObject
{
    Q_OBJECT
public:
    explicit THxuLangDispatcher(const QStringList &languages, QObject *parent = nullptr);
    ~THxuLangDispatcher() override;

    QStringList LangNames() const { return FLanguages; }
    int ActiveLanguage() const { return FActiveLanguage; }
    void SetActiveLanguage(int language);
    QList<THxuLang *> LinkedComponents() const;

    // Hands the file's translations to every linked component; false when unreadable.
    bool LoadAllFromFile(const QString &fileName);

signals:
    // A component has just linked itself; it already follows the active language.
    void LinkToDispatcher(THxuLang *component);

private:
    friend class THxuLang;
    void Link(THxuLang *component);
    void Unlink(THxuLang *component);

    QStringList FLanguages;
    int FActiveLanguage = 1;
    QList<THxuLang *> FLinked;
};
