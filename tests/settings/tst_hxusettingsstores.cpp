// What the registry store and the INI store do beyond the shared contract.
#include "platform/HxuProfileFile.h"
#include "platform/HxuRegistryHive.h"
#include "settings/HxuSettings.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TstHxuSettingsStores : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void registryKeyPrefix_data();
    void registryKeyPrefix();
    void registryWritesDefaultsInTheirType();
    void registryWrongTypeReadsDefaultAndIsReplaced();
    void registryListsAreUtf8Binary();
    void registryEmptyListIsNotTheDefault();
    void registrySectionsNestAndIgnoreCase();
    void registryDeletes();
    void registryDisplayAndFlush();
    void registryTextsReadBackUnchanged_data();
    void registryTextsReadBackUnchanged();
    void registryUnpairedSurrogateIsRefused_data();
    void registryUnpairedSurrogateIsRefused();
    void iniReadsCreateNoFile();
    void iniWriteBackWritesTheDefault();
    void iniListLayout();
    void iniShorterListDeletesSurplusKeys();
    void iniQuotedLinesRoundTrip();
    void iniListLinesKeepWhatTheReaderTrims_data();
    void iniListLinesKeepWhatTheReaderTrims();
    void iniRefusedNamesWriteNothing();
    void iniSubEntriesAndDisplay();
    void iniWriteThatFailsIsSaid();

private:
    // The INI file each INI test uses, inside the folder init made for it.
    QString IniPath() const { return FDir->filePath(QStringLiteral("Tool.ini")); }
    QByteArray IniText() const;
    std::unique_ptr<QTemporaryDir> FDir;
};

void TstHxuSettingsStores::init()
{
    FDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FDir->isValid());
    qputenv("SERTAVO_CONFIG_DIR", QFile::encodeName(FDir->filePath(QStringLiteral("hive"))));
}

QByteArray TstHxuSettingsStores::IniText() const
{
    QFile File(IniPath());
    // A missing file gives empty bytes, so comparisons against the file's text still run when
    // nothing was written.
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

void TstHxuSettingsStores::registryKeyPrefix_data()
{
    // Asked is the path given to the store; Prefix is the key prefix expected from it.
    QTest::addColumn<QString>("Asked");
    QTest::addColumn<QString>("Prefix");
    QTest::newRow("program's") << "Software/Vorlix/Sertavo"
                               << "\\Software\\Vorlix\\Sertavo\\";
    // Slashes at either end are trimmed and separators become backslashes; in every row the prefix
    // starts and ends with one backslash, and an empty path gives a single backslash.
    QTest::newRow("slashes at the ends") << "/Software/Vorlix/"
                                         << "\\Software\\Vorlix\\";
    QTest::newRow("backslashes") << "\\Software\\Vorlix"
                                 << "\\Software\\Vorlix\\";
    QTest::newRow("empty") << ""
                           << "\\";
}

void TstHxuSettingsStores::registryKeyPrefix()
{
    QFETCH(QString, Asked);
    QFETCH(QString, Prefix);
    TRegistrySettings Store(Asked, hkCurrentUser, rr6464);
    QCOMPARE(Store.KeyPrefix(), Prefix);
    // There is one registry view only.
    QCOMPARE(Store.Win32Root(), rr6432);
}

void TstHxuSettingsStores::registryWritesDefaultsInTheirType()
{
    TRegistrySettings Store(QStringLiteral("Software/Vorlix/Sertavo"));
    // No key exists before the first read.
    QVERIFY(!TRegistrySettings::KeyExists(QStringLiteral("Software/Vorlix/Sertavo"), hkCurrentUser));
    // The registry store starts with write-back on, so these reads of missing entries create
    // values.
    QCOMPARE(Store.RdInteger(QStringLiteral("COM Port\rLast BaudRate\r9600")), 9600);
    QCOMPARE(Store.RdString(QStringLiteral("TCP Port\rLast Host")), QString());
    // KeyExists is checked only after Flush, since the store starts in lazy-write mode, as
    // registryDisplayAndFlush shows.
    Store.Flush();
    QVERIFY(TRegistrySettings::KeyExists(QStringLiteral("Software/Vorlix/Sertavo"), hkCurrentUser));
    // Only the current user's root gets the key.
    QVERIFY(!TRegistrySettings::KeyExists(QStringLiteral("Software/Vorlix/Sertavo"), hkLocalMachine));

    TRegistryHive Hive;
    QVERIFY(Hive.OpenKey(QStringLiteral("\\Software\\Vorlix\\Sertavo\\COM Port"), false));
    // An integer default is written as a DWord, not as text.
    QCOMPARE(Hive.GetDataType(QStringLiteral("Last BaudRate")), THiveValueType::DWord);
    QCOMPARE(Hive.ReadInteger(QStringLiteral("Last BaudRate")), std::optional<qint32>(9600));
    QVERIFY(Hive.OpenKey(QStringLiteral("\\Software\\Vorlix\\Sertavo\\TCP Port"), false));
    // An entry with no default field is written as an empty string.
    QCOMPARE(Hive.ReadString(QStringLiteral("Last Host")), QString());
}

void TstHxuSettingsStores::registryWrongTypeReadsDefaultAndIsReplaced()
{
    TRegistrySettings Store(QStringLiteral("Software/Vorlix/Sertavo"));
    // Each entry gets the type the other read below does not expect: text where an integer is
    // read, an integer where text is read.
    Store.WrString(QStringLiteral("COM Port\rLast BaudRate"), QStringLiteral("19200"));
    Store.WrInteger(QStringLiteral("COM Port\rLast Port"), 3);
    // A value of the wrong type reads as the default, and write-back replaces it with a value of
    // the right type.
    QCOMPARE(Store.RdInteger(QStringLiteral("COM Port\rLast BaudRate\r9600")), 9600);
    QCOMPARE(Store.RdString(QStringLiteral("COM Port\rLast Port\rCOM1")), QStringLiteral("COM1"));
    Store.Flush();
    TRegistryHive Hive;
    QVERIFY(Hive.OpenKey(QStringLiteral("\\Software\\Vorlix\\Sertavo\\COM Port"), false));
    QCOMPARE(Hive.ReadInteger(QStringLiteral("Last BaudRate")), std::optional<qint32>(9600));
    QCOMPARE(Hive.ReadString(QStringLiteral("Last Port")), QStringLiteral("COM1"));

    // Without write-back the wrong value stays.
    Store.SetWriteBack(false);
    // The text value goes back, this time with write-back off.
    Store.WrString(QStringLiteral("COM Port\rLast BaudRate"), QStringLiteral("19200"));
    QCOMPARE(Store.RdInteger(QStringLiteral("COM Port\rLast BaudRate\r9600")), 9600);
    Store.Flush();
    // The hive still holds the text "19200" after the integer read.
    QCOMPARE(Hive.ReadString(QStringLiteral("Last BaudRate")), QStringLiteral("19200"));
}

void TstHxuSettingsStores::registryListsAreUtf8Binary()
{
    TRegistrySettings Store(QStringLiteral("Software/Vorlix/Sertavo"));
    const QStringList Lines{QStringLiteral("a"), QString(), QStringLiteral("b")};
    // With toEmptyLines the empty middle line is expected to be left out of the stored value.
    Store.WrStrings(QStringLiteral("Send\rHistory"), Lines, toEmptyLines);
    QCOMPARE(Lines.size(), 3); // the caller's list stays as it was
    Store.Flush();
    TRegistryHive Hive;
    QVERIFY(Hive.OpenKey(QStringLiteral("\\Software\\Vorlix\\Sertavo\\Send"), false));
    // Lists are stored as a binary value of UTF-8 lines, each ended by "\r\n".
    QCOMPARE(Hive.ReadBinary(QStringLiteral("History")), QByteArray("a\r\nb\r\n"));
    QStringList Read;
    Store.RdStrings(QStringLiteral("Send\rHistory"), Read, QStringLiteral("x"));
    QCOMPARE(Read, QStringList({"a", "b"}));

    const QStringList Foreign{QStringLiteral("ä ö ü"), QStringLiteral("Привет"),
                              QStringLiteral("\U0001F600")};
    Store.WrStrings(QStringLiteral("Send\rHistory"), Foreign, TTrimStringsOptions());
    Store.RdStrings(QStringLiteral("Send\rHistory"), Read, QString());
    QCOMPARE(Read, Foreign);
}

void TstHxuSettingsStores::registryEmptyListIsNotTheDefault()
{
    TRegistrySettings Store(QStringLiteral("Software/Vorlix/Sertavo"));
    QStringList Read;
    // A missing list reads as the default split into lines, leading blanks and the empty line
    // kept: "  ATZ" and "".
    Store.RdStrings(QStringLiteral("Send\rHistory"), Read, QStringLiteral("  ATZ\r\n\r\n"));
    QCOMPARE(Read, QStringList({"  ATZ", ""}));
    // The default was written back tidied.
    Store.Flush();
    TRegistryHive Hive;
    QVERIFY(Hive.OpenKey(QStringLiteral("\\Software\\Vorlix\\Sertavo\\Send"), false));
    // The written-back copy loses the leading blanks and the empty line, leaving "ATZ\r\n".
    QCOMPARE(Hive.ReadBinary(QStringLiteral("History")), QByteArray("ATZ\r\n"));

    Store.WrStrings(QStringLiteral("Send\rHistory"), QStringList(), TTrimStringsOptions());
    Store.Flush();
    // An empty list is stored as a value of size zero.
    QCOMPARE(Hive.GetDataSize(QStringLiteral("History")), 0);
    Store.RdStrings(QStringLiteral("Send\rHistory"), Read, QStringLiteral("ATZ"));
    // A zero-size value reads as an empty list, not as the default "ATZ".
    QVERIFY(Read.isEmpty());

    // A value that is no list reads as the default.
    Store.WrString(QStringLiteral("Send\rHistory"), QStringLiteral("text"));
    Store.SetWriteBack(false);
    Store.RdStrings(QStringLiteral("Send\rHistory"), Read, QStringLiteral("ATZ"));
    // Text over the binary value reads as the default, and write-back is off so it is not
    // replaced.
    QCOMPARE(Read, QStringList{QStringLiteral("ATZ")});
}

void TstHxuSettingsStores::registrySectionsNestAndIgnoreCase()
{
    TRegistrySettings Store(QStringLiteral("Software/Vorlix/Sertavo"));
    // A slash in the section makes nested keys, here Forms and Main under it.
    Store.WrInteger(QStringLiteral("Forms/Main\rLeft"), 10);
    // Backslashes, a trailing backslash and any letter case reach the same value.
    QCOMPARE(Store.RdInteger(QStringLiteral("FORMS\\main\\\rLEFT\r0")), 10);
    Store.WrString(QStringLiteral("Übersicht/Größe\rÄnderung"), QStringLiteral("ja"));
    // Letter case is ignored for non-ASCII letters too.
    QCOMPARE(Store.RdString(QStringLiteral("übersicht\\GRÖßE\räNDERUNG")), QStringLiteral("ja"));

    Store.WrInteger(QStringLiteral("Forms\rTop"), 5);
    QStringList Names;
    Store.GetSubEntries(QStringLiteral("Forms"), Names);
    // The list holds the subkey Main and the value Top, in that order.
    QCOMPARE(Names, QStringList({"Main", "Top"}));
    Store.GetSubEntries(QStringLiteral("Missing"), Names);
    // A section with no key gives an empty list.
    QVERIFY(Names.isEmpty());
}

void TstHxuSettingsStores::registryDeletes()
{
    TRegistrySettings Store(QStringLiteral("Software/Vorlix/Sertavo"));
    Store.DelEntry(QStringLiteral("Nowhere\rName"));
    Store.Flush();
    // Deleting an entry in a missing section is expected to leave that section's key created.
    QVERIFY(TRegistrySettings::KeyExists(QStringLiteral("Software/Vorlix/Sertavo/Nowhere"), hkCurrentUser));

    Store.WrInteger(QStringLiteral("Log\rFormat"), 2);
    Store.WrInteger(QStringLiteral("Log\rDate"), 1);
    Store.DelEntry(QStringLiteral("Log\rFormat"));
    QStringList Names;
    Store.GetSubEntries(QStringLiteral("Log"), Names);
    QCOMPARE(Names, QStringList{QStringLiteral("Date")});

    Store.WrInteger(QStringLiteral("Forms/Main\rLeft"), 1);
    Store.WrInteger(QStringLiteral("Forms\rTop"), 1);
    // The section is matched regardless of case, and its subkey Main goes with it.
    Store.DelSection(QStringLiteral("forms\rTop\r0"));
    Store.Flush();
    QVERIFY(!TRegistrySettings::KeyExists(QStringLiteral("Software/Vorlix/Sertavo/Forms"), hkCurrentUser));
    // The store's own key is never deleted as a section.
    Store.DelSection(QString());
    QCOMPARE(Store.RdInteger(QStringLiteral("Log\rDate\r0")), 1);
}

void TstHxuSettingsStores::registryDisplayAndFlush()
{
    TRegistrySettings Store(QStringLiteral("Software/Vorlix/Sertavo"));
    // The display form is the root's name, the full key path, an arrow and the value name.
    QCOMPARE(Store.SettingsDisplayStr(QStringLiteral("COM Port\rLast Port")),
             QStringLiteral("HKEY_CURRENT_USER\\Software\\Vorlix\\Sertavo\\COM Port \u2192 Last Port"));
    // A new store writes lazily.
    QVERIFY(Store.Registry()->LazyWrite());
    Store.SetAutoFlush(true);
    QVERIFY(Store.AutoFlush());
    // Turning auto-flush on turns lazy writing off.
    QVERIFY(!Store.Registry()->LazyWrite());
}

void TstHxuSettingsStores::registryTextsReadBackUnchanged_data()
{
    QTest::addColumn<QString>("Kind");
    QTest::addColumn<QString>("Value");
    // U+FEFF at the start of a text could be taken for a byte-order mark and dropped on reading;
    // each row checks it stays.
    const QString Bom(QChar(0xFEFF));
    QTest::newRow("string, leading U+FEFF") << "string" << Bom + QStringLiteral("abc");
    QTest::newRow("string, U+FEFF alone") << "string" << Bom;
    QTest::newRow("string, two U+FEFF") << "string" << Bom + Bom + QStringLiteral("x");
    QTest::newRow("list, leading U+FEFF") << "list" << Bom + QStringLiteral("first\r\nsecond\r\n");
    QTest::newRow("plain password, leading U+FEFF") << "password" << Bom + QStringLiteral("secret");
    QTest::newRow("encoded password, leading U+FEFF") << "encoded" << Bom + QStringLiteral("secret");
}

// Read back by a second store after the first has gone: the hive's own copy, not the written one
// kept in memory.
void TstHxuSettingsStores::registryTextsReadBackUnchanged()
{
    QFETCH(QString, Kind);
    QFETCH(QString, Value);
    const QString Entry = QStringLiteral("Texts\rValue");
    const QString Code = QStringLiteral("key");
    // List rows pass the whole text to WrStrings; the password rows choose plain or encoded form
    // by Kind.
    const auto Write = [&](TRegistrySettings &Store) {
        if (Kind == QLatin1String("string"))
            Store.WrString(Entry, Value);
        else if (Kind == QLatin1String("list"))
            Store.WrStrings(Entry, Value, TTrimStringsOptions());
        else
            Store.WrPassword(Entry, Code, Value, Kind == QLatin1String("encoded") ? etHxuEncode : etNone);
    };
    // The list read returns text whose lines each end in "\r\n", which is already the form of the
    // list row's Value.
    const auto Read = [&](TRegistrySettings &Store) {
        if (Kind == QLatin1String("string"))
            return Store.RdString(Entry);
        if (Kind == QLatin1String("list"))
            return Store.RdStrings(Entry, QString());
        return Store.RdPassword(Entry, Code, Kind == QLatin1String("encoded") ? etHxuEncode : etNone);
    };
    {
        TRegistrySettings Store(QStringLiteral("Software/Vorlix/Sertavo"));
        Write(Store);
        QCOMPARE(Read(Store), Value);
    }
    TRegistrySettings Store(QStringLiteral("Software/Vorlix/Sertavo"));
    // Write-back off, so a read that fails cannot rewrite the value before it is compared.
    Store.SetWriteBack(false);
    QCOMPARE(Read(Store), Value);
}

void TstHxuSettingsStores::registryUnpairedSurrogateIsRefused_data()
{
    QTest::addColumn<QString>("Kind");
    QTest::addColumn<QString>("Value");
    // 0xD83D is a high surrogate with no low one after it.
    QTest::newRow("string, lone high")
        << "string" << QStringLiteral("a") + QChar(0xD83D) + QStringLiteral("b");
    QTest::newRow("string, lone low at the end") << "string" << QStringLiteral("ab") + QChar(0xDE00);
    QTest::newRow("list, lone high") << "list" << QStringLiteral("ok\r\n") + QChar(0xD800);
    QTest::newRow("encoded password, lone low") << "encoded" << QChar(0xDC00) + QStringLiteral("pw");
}

// UTF-8 cannot hold an unpaired surrogate: instead of a value that reads back altered, the write
// is refused (said on standard error) and the stored value stays.
void TstHxuSettingsStores::registryUnpairedSurrogateIsRefused()
{
    QFETCH(QString, Kind);
    QFETCH(QString, Value);
    const QString Entry = QStringLiteral("Texts\rValue");
    const QString Code = QStringLiteral("key");
    {
        TRegistrySettings Store(QStringLiteral("Software/Vorlix/Sertavo"));
        const auto Write = [&](const QString &Text) {
            if (Kind == QLatin1String("list"))
                Store.WrStrings(Entry, Text, TTrimStringsOptions());
            else if (Kind == QLatin1String("encoded"))
                Store.WrPassword(Entry, Code, Text, etHxuEncode);
            else
                Store.WrString(Entry, Text);
        };
        // A valid value first, so the check below shows that the refused write left it in place.
        Write(QStringLiteral("before"));
        // If no warning matching "unpaired surrogate" arrives, QtTest fails the test.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("unpaired surrogate")));
        Write(Value);
    }
    TRegistrySettings Store(QStringLiteral("Software/Vorlix/Sertavo"));
    Store.SetWriteBack(false);
    if (Kind == QLatin1String("list"))
        QCOMPARE(Store.RdStrings(Entry, QString()), QStringLiteral("before\r\n"));
    else if (Kind == QLatin1String("encoded"))
        QCOMPARE(Store.RdPassword(Entry, Code, etHxuEncode), QStringLiteral("before"));
    else
        QCOMPARE(Store.RdString(Entry), QStringLiteral("before"));
}

void TstHxuSettingsStores::iniReadsCreateNoFile()
{
    // Write-back is off, so nothing below has a reason to create the file.
    TIniSettings Store(IniPath(), false);
    QCOMPARE(Store.RdString(QStringLiteral("Remote Support\rProxy Server\rnone")), QStringLiteral("none"));
    QCOMPARE(Store.RdInteger(QStringLiteral("Remote Support\rProxy Server Priority\r1")), 1);
    QStringList Lines;
    Store.RdStrings(QStringLiteral("List"), Lines, QStringLiteral("a"));
    QCOMPARE(Lines, QStringList{QStringLiteral("a")});
    QVERIFY(!QFile::exists(IniPath()));
}

void TstHxuSettingsStores::iniWriteBackWritesTheDefault()
{
    TIniSettings Store(IniPath(), true);
    QCOMPARE(Store.RdInteger(QStringLiteral("Remote Support\rProxy Server Priority\r1")), 1);
    // Write-back writes the default under the section and key in the case the caller gave, with
    // "\n" line ends.
    QCOMPARE(IniText(), QByteArray("[Remote Support]\nProxy Server Priority=1\n"));
    QFile File(IniPath());
    QVERIFY(File.open(QIODevice::WriteOnly));
    // The file is replaced outside the store, in lower case and with a value in the 0x form.
    File.write("[remote support]\nproxy server priority=0x10\n");
    File.close();
    // The store reads the changed file, matches section and key regardless of case, and parses
    // 0x10 as 16.
    QCOMPARE(Store.RdInteger(QStringLiteral("Remote Support\rProxy Server Priority\r1")), 16);
}

void TstHxuSettingsStores::iniListLayout()
{
    TIniSettings Store(IniPath(), false);
    Store.WrStrings(QStringLiteral("Send History"), QStringList({"a", "  b", "c"}), TTrimStringsOptions());
    // Lines go under keys 1 to N with Count last; a line with leading blanks is wrapped in single
    // quotes.
    QCOMPARE(IniText(), QByteArray("[Send History]\n1=a\n2='  b'\n3=c\nCount=3\n"));
    QStringList Read;
    Store.RdStrings(QStringLiteral("send history"), Read, QString());
    QCOMPARE(Read, QStringList({"a", "  b", "c"}));
}

void TstHxuSettingsStores::iniShorterListDeletesSurplusKeys()
{
    TIniSettings Store(IniPath(), false);
    Store.WrStrings(QStringLiteral("L"), QStringList({"1", "2", "3", "4", "5"}), TTrimStringsOptions());
    Store.WrStrings(QStringLiteral("L"), QStringList({"x", "y"}), TTrimStringsOptions());
    // Keys 3 to 5 from the longer list are removed.
    QCOMPARE(IniText(), QByteArray("[L]\n1=x\n2=y\nCount=2\n"));
    // A missing line key reads as an empty line.
    TProfileFile(IniPath()).WriteString(QStringLiteral("L"), QStringLiteral("Count"), QStringLiteral("3"));
    QStringList Read;
    Store.RdStrings(QStringLiteral("L"), Read, QString());
    QCOMPARE(Read, QStringList({"x", "y", ""}));
}

void TstHxuSettingsStores::iniQuotedLinesRoundTrip()
{
    TIniSettings Store(IniPath(), false);
    // Quotes, blanks at either end and a tab check that line quoting round-trips.
    const QStringList Lines{QStringLiteral(" it's"),      QStringLiteral("'quoted'"),
                            QStringLiteral("\"double\""), QStringLiteral("tail  "),
                            QStringLiteral("it''s"),      QStringLiteral("\tTab")};
    Store.WrStrings(QStringLiteral("Q"), Lines, TTrimStringsOptions());
    QStringList Read;
    Store.RdStrings(QStringLiteral("Q"), Read, QString());
    QCOMPARE(Read, Lines);
}

void TstHxuSettingsStores::iniListLinesKeepWhatTheReaderTrims_data()
{
    QTest::addColumn<QString>("Line");
    QTest::addColumn<QByteArray>("Stored");
    // A vertical tab or form feed at either end gets single quotes; inside a line it needs none.
    QTest::newRow("leading vertical tab") << "\vhead" << QByteArray("'\vhead'");
    QTest::newRow("trailing vertical tab") << "tail\v" << QByteArray("'tail\v'");
    QTest::newRow("leading form feed") << "\fhead" << QByteArray("'\fhead'");
    QTest::newRow("trailing form feed") << "tail\f" << QByteArray("'tail\f'");
    QTest::newRow("form feed alone") << "\f" << QByteArray("'\f'");
    QTest::newRow("inside needs no quotes") << "a\v\fb" << QByteArray("a\v\fb");
}

void TstHxuSettingsStores::iniListLinesKeepWhatTheReaderTrims()
{
    QFETCH(QString, Line);
    QFETCH(QByteArray, Stored);
    TIniSettings Store(IniPath(), false);
    const QStringList Lines{QStringLiteral("first"), Line};
    Store.WrStrings(QStringLiteral("L"), Lines, TTrimStringsOptions());
    QCOMPARE(IniText(), QByteArray("[L]\n1=first\n2=") + Stored + QByteArray("\nCount=2\n"));
    QStringList Read;
    Store.RdStrings(QStringLiteral("L"), Read, QString());
    QCOMPARE(Read, Lines);
}

void TstHxuSettingsStores::iniRefusedNamesWriteNothing()
{
    // Names the file could not give back are dropped like any failed write: the file stays as it
    // was, and a section with the name's first part does not pick the value up.
    TIniSettings Store(IniPath(), false);
    // One valid entry gives the file a known state before the four refused writes.
    Store.WrString(QStringLiteral("a\rk"), QStringLiteral("kept"));
    const QByteArray Before = IniText();
    Store.WrString(QStringLiteral("a\nb\rk"), QStringLiteral("lost"));
    Store.WrString(QStringLiteral("a\rk=v"), QStringLiteral("lost"));
    Store.WrInteger(QStringLiteral("a\r;k"), 5);
    Store.WrStrings(QStringLiteral("a\rList"), QStringList{QStringLiteral("lost")}, TTrimStringsOptions());
    // None of the refused writes changed a byte.
    QCOMPARE(IniText(), Before);
    QCOMPARE(Store.RdString(QStringLiteral("a\rk")), QStringLiteral("kept"));
    // The refused name reads its default.
    QCOMPARE(Store.RdString(QStringLiteral("a\nb\rk\rdefault")), QStringLiteral("default"));
}

void TstHxuSettingsStores::iniSubEntriesAndDisplay()
{
    TIniSettings Store(IniPath(), false);
    Store.WrString(QStringLiteral("Remote Support\rProxy Server"), QStringLiteral("proxy"));
    Store.WrInteger(QStringLiteral("Remote Support\rProxy Port"), 3128);
    Store.WrString(QStringLiteral("Forms/Main\rLeft"), QStringLiteral("1"));
    QStringList Names;
    // A section of blanks only lists the file's section names, in file order.
    Store.GetSubEntries(QStringLiteral("  \rx"), Names);
    QCOMPARE(Names, QStringList({"Remote Support", "Forms/Main"}));
    Store.GetSubEntries(QStringLiteral("remote support"), Names);
    // The section is matched regardless of case, and names come back in file order.
    QCOMPARE(Names, QStringList({"Proxy Server", "Proxy Port"}));
    Store.DelSection(QStringLiteral("Remote Support"));
    // DelSection removes the section's keys but leaves its header in the file.
    QCOMPARE(IniText(), QByteArray("[Remote Support]\n[Forms/Main]\nLeft=1\n"));
    QCOMPARE(Store.SettingsDisplayStr(QStringLiteral("Remote Support\rProxy Server")),
             QStringLiteral("[Remote Support] Proxy Server"));
}

void TstHxuSettingsStores::iniWriteThatFailsIsSaid()
{
    // a folder that does not exist: the file cannot be replaced
    const QString Path = FDir->filePath(QStringLiteral("gone/Tool.ini"));
    TIniSettings Store(Path, false);
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral(
                             "^cannot write \\[Proxy\\] Port to the settings file .*gone/Tool.ini$")));
    Store.WrInteger(QStringLiteral("Proxy\rPort"), 3128);
    // The failed write leaves no file behind.
    QVERIFY(!QFile::exists(Path));
    // Nothing of the failed write is kept in memory: the read gives the default 7.
    QCOMPARE(Store.RdInteger(QStringLiteral("Proxy\rPort\r7")), 7);
}

QTEST_GUILESS_MAIN(TstHxuSettingsStores)
#include "tst_hxusettingsstores.moc"
