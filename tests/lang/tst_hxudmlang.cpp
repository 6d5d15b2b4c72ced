/*
 * Tests the language module TDmLangHxu. They check how language tags and the default locale map to
 * column indices, and that the module starts in German. They check that switching the dispatcher's
 * active language updates the global named strings and every linked THxuLang form. They also cover
 * how an external translation file reaches the module, later forms and a host dispatcher, plus
 * text escaping and freeing the global module. init gives each test a fresh module, and cleanup
 * restores the C locale so no test sees another's language or locale.
 */
#include "lang/HxuDmLang.h"

#include <QLocale>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

class TstHxuDmLang : public QObject
{
    Q_OBJECT
private:
    // Recreated by init and released by cleanup, so each test starts from the module's initial
    // German state.
    std::unique_ptr<TDmLangHxu> dm;
    // Lives as long as the test object; every file written by writeFile lands here and is removed
    // with it.
    QTemporaryDir dir;

    // Returns the full path, or an empty string when the file cannot be opened for writing. QFile
    // closes on scope exit, so the content is on disk before the caller uses the path.
    QString writeFile(const QString &name, const QByteArray &content)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return QString();
        f.write(content);
        return path;
    }

private slots:
    void init() { dm = std::make_unique<TDmLangHxu>(); }
    void cleanup()
    {
        dm.reset();
        // LocaleLanguage reads the default locale, so the value set by localeLanguage rows must
        // not leak into later tests.
        QLocale::setDefault(QLocale::c());
    }

    // Rows expect 1 for German and 2 otherwise. Unknown and empty tags also give 2. "de_CH" is not
    // split at the underscore, so it counts as unknown. " de -CH" has blanks around the language,
    // which are dropped and leave "de", giving 1.
    void languageIndex_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<int>("index");
        QTest::newRow("exact, any case") << "EN-us" << 2;
        QTest::newRow("language only") << "de" << 1;
        QTest::newRow("other country") << "DE-AT" << 1;
        QTest::newRow("underscore is no separator") << "de_CH" << 2;
        QTest::newRow("unknown language") << "ru-RU" << 2;
        QTest::newRow("empty") << "" << 2;
        QTest::newRow("blanks around the language") << " de -CH" << 1;
    }
    void languageIndex()
    {
        QFETCH(QString, tag);
        QFETCH(int, index);
        QCOMPARE(TDmLangHxu::LanguageIndex(tag), index);
    }

    // Only German locales give 1; every other row, English included, gives 2.
    void localeLanguage_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<int>("index");
        QTest::newRow("German in Germany") << "de_DE" << 1;
        QTest::newRow("German in Austria") << "de_AT" << 1;
        QTest::newRow("English in the UK") << "en_GB" << 2;
        QTest::newRow("French") << "fr_FR" << 2;
        QTest::newRow("Russian") << "ru_RU" << 2;
    }
    void localeLanguage()
    {
        QFETCH(QString, locale);
        QFETCH(int, index);
        QLocale::setDefault(QLocale(locale));
        QCOMPARE(dm->LocaleLanguage(), index);
    }

    // At start the active column is German ("de-DE"), and both the named globals and the module's
    // own siLang texts hold their German values.
    void startsInGerman()
    {
        QCOMPARE(dm->CurLanguageTag(), QStringLiteral("de-DE"));
        QCOMPARE(StrRemoteSupport, QStringLiteral("Fernwartung"));
        QCOMPARE(StrXofY, QStringLiteral("((1)) von ((2))"));
        QCOMPARE(StrMonth_1, QStringLiteral("Januar"));
        QVERIFY(StrVorlixSupportUrl.contains(QStringLiteral(".example/")));
        QCOMPARE(dm->siLang->GetTextOrDefault(QStringLiteral("IDS_35")),
                 QStringLiteral("Zum &Download|&Abbrechen"));
    }

    void switchingTheDispatcherSwitchesNamedTextsAndLinkedForms()
    {
        // Texts are given in the column order of LanguageTags: German first, English second.
        THxuLang form(QStringLiteral("TFrmSample"), TDmLangHxu::LanguageTags());
        form.AddString(QStringLiteral("Caption"), {QStringLiteral("Beispiel"), QStringLiteral("Sample")});
        form.SetLangDispatcher(dm->LangDisp);
        // The spy starts after linking, so the count of 1 covers only the switch to English, not
        // the link itself.
        QSignalSpy changed(&form, &THxuLang::ChangeLanguage);

        dm->LangDisp->SetActiveLanguage(2);
        QCOMPARE(dm->CurLanguageTag(), QStringLiteral("en-US"));
        QCOMPARE(StrRemoteSupport, QStringLiteral("Remote Support"));
        QCOMPARE(StrSunday_Short, QStringLiteral("Sun"));
        QCOMPARE(form.GetTextOrDefault(QStringLiteral("Caption")), QStringLiteral("Sample"));
        QCOMPARE(changed.count(), 1);

        // The Russian column is empty: every text falls back to German.
        dm->LangDisp->SetActiveLanguage(3);
        QCOMPARE(dm->CurLanguageTag(), QStringLiteral("ru-RU"));
        QCOMPARE(StrRemoteSupport, QStringLiteral("Fernwartung"));
        QCOMPARE(form.GetTextOrDefault(QStringLiteral("Caption")), QStringLiteral("Beispiel"));
    }

    // The form links after the switch to English, so SetLangDispatcher must apply the dispatcher's
    // current language at once, or the caption would still be German.
    void aNewlyLinkedFormFollowsTheActiveLanguage()
    {
        dm->LangDisp->SetActiveLanguage(2);
        THxuLang form(QStringLiteral("TFrmSample"), TDmLangHxu::LanguageTags());
        form.AddString(QStringLiteral("Caption"), {QStringLiteral("Beispiel"), QStringLiteral("Sample")});
        form.SetLangDispatcher(dm->LangDisp);
        QCOMPARE(form.GetTextOrDefault(QStringLiteral("Caption")), QStringLiteral("Sample"));
    }

    // A path that does not exist, or names a folder, leaves ExternalSilFile empty and every text
    // unchanged.
    void missingExternalFileChangesNothing()
    {
        dm->SetExternalSilFile(dir.filePath(QStringLiteral("nothing.lang")));
        QVERIFY(dm->ExternalSilFile().isEmpty());
        QCOMPARE(StrRemoteSupport, QStringLiteral("Fernwartung"));
        dm->SetExternalSilFile(dir.path()); // a folder is no file either
        QVERIFY(dm->ExternalSilFile().isEmpty());
    }

    void externalFileReachesModuleLaterFormsAndHostDispatcher()
    {
        const QString path =
            writeFile(QStringLiteral("sertavo.lang"), "; translations\n"
                                                      "[TDmLangHxu]\n"
                                                      "StrRemoteSupport[ru-RU]=\xd0\xa2\xd0\xb5\xd1\x85\n"
                                                      "StrOk[en-US]=Okay\n"
                                                      "this line is not an entry\n"
                                                      "StrCancel[xx-XX]=ignored language\n"
                                                      "[TFrmSample]\r\n"
                                                      "Caption[ru-RU]=Line\\none\\ttab\\\\\r\n");
        THxuLangDispatcher host(TDmLangHxu::LanguageTags());
        THxuLang hostForm(QStringLiteral("TFrmSample"), TDmLangHxu::LanguageTags());
        hostForm.SetLangDispatcher(&host);
        // The host is attached before loading, so the load must pass the [TFrmSample] section on
        // to the host's forms.
        dm->SetAppLangDisp(&host);

        dm->SetExternalSilFile(path);
        QCOMPARE(dm->ExternalSilFile(), path);
        // GetText with index 3 reads the Russian column directly, whatever language is active.
        QCOMPARE(hostForm.GetText(QStringLiteral("Caption"), 3), QStringLiteral("Line\none\ttab\\"));

        dm->LangDisp->SetActiveLanguage(3);
        QCOMPARE(StrRemoteSupport, QString::fromUtf8("\xd0\xa2\xd0\xb5\xd1\x85"));
        // StrCancel's only entry was for the ignored xx-XX tag, so Russian still falls back to
        // German.
        QCOMPARE(StrCancel, QStringLiteral("Abbrechen"));
        dm->LangDisp->SetActiveLanguage(2);
        QCOMPARE(StrOk, QStringLiteral("Okay"));

        // A form created after the file was loaded gets its translations when it links.
        THxuLang later(QStringLiteral("TFrmSample"), TDmLangHxu::LanguageTags());
        later.SetLangDispatcher(dm->LangDisp);
        QCOMPARE(later.GetText(QStringLiteral("Caption"), 3), QStringLiteral("Line\none\ttab\\"));

        // A host dispatcher set afterwards receives the file at once.
        THxuLangDispatcher host2(TDmLangHxu::LanguageTags());
        THxuLang host2Form(QStringLiteral("TFrmSample"), TDmLangHxu::LanguageTags());
        host2Form.SetLangDispatcher(&host2);
        dm->SetAppLangDisp(&host2);
        QCOMPARE(host2Form.GetText(QStringLiteral("Caption"), 3), QStringLiteral("Line\none\ttab\\"));
    }

    // The trailing literal backslash followed by n checks that an escaped backslash is not later
    // read as a line feed.
    void escapeRoundTrip()
    {
        const QString text = QStringLiteral("a\\b\r\nc\td\\n");
        QCOMPARE(THxuLangFile::UnescapeText(THxuLangFile::EscapeText(text)), text);
    }

    // DmLangHxu creates the global module on demand and returns the same instance on repeated
    // calls. FreeDmLangHxu empties the named strings, and a further DmLangHxu call fills them
    // again.
    void freeingTheModuleClearsNamedTexts()
    {
        dm.reset();
        DmLangHxu();
        QCOMPARE(StrOk, QStringLiteral("OK"));
        QCOMPARE(DmLangHxu(), DmLangHxu());
        FreeDmLangHxu();
        QVERIFY(StrOk.isEmpty());
        DmLangHxu(); // later tests and users find a fresh module again
        QCOMPARE(StrOk, QStringLiteral("OK"));
        FreeDmLangHxu();
    }
};

QTEST_GUILESS_MAIN(TstHxuDmLang)
#include "tst_hxudmlang.moc"
