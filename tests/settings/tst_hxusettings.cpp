// The store contract: text forms of the typed values, write-back, and the round trip of every
// form through both real stores.
#include "platform/HxuRegistryHive.h"
#include "settings/HxuSettings.h"

#include <QMap>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The smallest store: texts in a map, so the base class's text forms show unaltered.
class TMemorySettings : public TSettings
{
public:
    // Keys are the section and name joined by a carriage return, then case-folded; the tests read
    // this map directly to see the exact text the base class produced for each typed write.
    QMap<QString, QString> Values; // "section\rname" folded

    using TSettings::RdStrings;
    using TSettings::WrStrings;
    // Nothing is buffered here, so flushing has nothing to do.
    void Flush() override {}
    QString RdString(const QString &Entry) override
    {
        // A missing key falls back to the entry's third field, its default; "S\rN\r7" with no
        // stored "s\rn" gives "7".
        const QString Result = Values.value(Key(Entry), EntryDefault(Entry));
        // Write-back stores the default whenever the result equals it, so a missing entry gains a
        // key holding the default text.
        if (WriteBack() && Result == EntryDefault(Entry))
            WrString(Entry, Result);
        return Result;
    }
    void RdStrings(const QString &, QStringList &Strings, const QString &Default) override
    {
        // Lists are not kept in the map: every read splits the caller's default into lines, which
        // is enough to test the base class's line handling.
        Strings = TextToLines(Default);
    }
    void WrString(const QString &Entry, const QString &Value) override { Values[Key(Entry)] = Value; }
    // List writes are dropped, matching RdStrings above, which never looks at the map.
    void WrStrings(const QString &, const QStringList &, TTrimStringsOptions) override {}
    void GetSubEntries(const QString &Entry, QStringList &Names) override
    {
        Names.clear();
        // The prefix is the folded section plus the separator; each stored key that starts with it
        // gives back its remainder, so names come back case-folded and in the map's key order.
        const QString Prefix = EntrySection(Entry).toCaseFolded() + QLatin1Char('\r');
        for (const QString &Stored : Values.keys())
            if (Stored.startsWith(Prefix))
                Names << Stored.mid(Prefix.size());
    }
    // Removing a key that is not there leaves the map unchanged.
    void DelEntry(const QString &Entry) override { Values.remove(Key(Entry)); }

private:
    static QString Key(const QString &Entry)
    {
        // Folding after joining sends "COM Port\rLast BaudRate" and "com port\rLAST BAUDRATE" to
        // the same key, "com port\rlast baudrate".
        return (EntrySection(Entry) + QLatin1Char('\r') + EntryName(Entry)).toCaseFolded();
    }
};

// Section "S", name "N" and no default; the tests append "\r" and a default text to give the entry
// a third field.
const QString E = QStringLiteral("S\rN");

} // namespace

class TstHxuSettings : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void integerTextForms_data();
    void integerTextForms();
    void int64TextForms_data();
    void int64TextForms();
    void integerGrammar_data();
    void integerGrammar();
    void writeBackOfDefaults();
    void floatDateAndArrayForms();
    void passwordForms();
    void entryNotation();
    void everyFormRoundTrips_data();
    void everyFormRoundTrips();

private:
    // Each call builds a new store, so the round-trip test reads with a second object what the
    // first wrote; every kind but "registry" gets an INI file in the test folder with write-back
    // on.
    std::unique_ptr<TSettings> MakeStore(const QString &Kind);

    // Recreated by init before every test and every data row, so no test sees another's files.
    std::unique_ptr<QTemporaryDir> FDir;
};

void TstHxuSettings::init()
{
    FDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FDir->isValid());
    // Set in init, so every test's stores are built after the variable points to a "hive" path
    // inside that test's own temporary folder.
    qputenv("SERTAVO_CONFIG_DIR", QFile::encodeName(FDir->filePath(QStringLiteral("hive"))));
}

std::unique_ptr<TSettings> TstHxuSettings::MakeStore(const QString &Kind)
{
    if (Kind == QLatin1String("registry"))
        return std::make_unique<TRegistrySettings>(QStringLiteral("Software/Vorlix/Test"));
    return std::make_unique<TIniSettings>(FDir->filePath(QStringLiteral("Test.ini")), true);
}

void TstHxuSettings::integerTextForms_data()
{
    // Each row gives the stored text, the entry's default text and the integer expected from both
    // stores.
    QTest::addColumn<QString>("Stored");
    QTest::addColumn<QString>("Default");
    QTest::addColumn<int>("Expected");
    QTest::newRow("0x prefix") << "0x1F"
                               << "" << 31;
    QTest::newRow("0X prefix") << "0X1f"
                               << "" << 31;
    QTest::newRow("dollar") << "$1F"
                            << "" << 31;
    // Digits without a prefix are decimal only, so "1F" is refused and the default 7 is read.
    QTest::newRow("bare hex digits") << "1F"
                                     << "7" << 7;
    QTest::newRow("0x alone") << "0x"
                              << "7" << 7;
    QTest::newRow("negative") << "-12"
                              << "7" << -12;
    // 2147483648 is one past the largest qint32, so the text is refused and the default 7 is read.
    QTest::newRow("too wide") << "2147483648"
                              << "7" << 7;
    // Hex may fill all 32 bits: $FFFFFFFF is 4294967295, read as a qint32 bit pattern, which is
    // -1.
    QTest::newRow("hex wraps") << "$FFFFFFFF"
                               << "" << -1;
    // $1FFFFFFFF needs 33 bits, one more than a qint32 holds, so the default is read.
    QTest::newRow("hex too wide") << "$1FFFFFFFF"
                                  << "7" << 7;
    // The default text is parsed by the same rules as the stored one, so "$10" gives 16.
    QTest::newRow("default in hex") << "abc"
                                    << "$10" << 16;
    // Here the default in the 0x form is not taken either, and with both texts unusable the read
    // gives 0.
    QTest::newRow("default invalid") << "abc"
                                     << "0x10" << 0;
    QTest::newRow("empty") << ""
                           << "9600" << 9600;
}

void TstHxuSettings::integerTextForms()
{
    QFETCH(QString, Stored);
    QFETCH(QString, Default);
    QFETCH(int, Expected);
    TMemorySettings Store;
    // Without write-back the defaults read below cannot replace the stored text between the two
    // reads.
    Store.SetWriteBack(false);
    Store.WrString(E, Stored);
    // The default becomes the entry's third field, e.g. "S\rN\r7".
    QCOMPARE(Store.RdInteger(E + QLatin1Char('\r') + Default), Expected);
    // The boolean read is expected true exactly when the integer is non-zero, so the row with
    // "abc" and "0x10" reads false.
    QCOMPARE(Store.RdBoolean(E + QLatin1Char('\r') + Default), Expected != 0);
    // The INI store reads integers itself, with the same forms.
    TIniSettings Ini(FDir->filePath(QStringLiteral("Int.ini")), false);
    // Write-back is off here too, and the file is new for each row, so the read sees only this
    // row's text.
    Ini.WrString(E, Stored);
    QCOMPARE(Ini.RdInteger(E + QLatin1Char('\r') + Default), Expected);
}

void TstHxuSettings::int64TextForms_data()
{
    QTest::addColumn<QString>("Stored");
    QTest::addColumn<qint64>("Expected");
    QTest::newRow("largest") << "9223372036854775807" << Q_INT64_C(9223372036854775807);
    QTest::newRow("beyond 32 bits") << "-4294967296" << Q_INT64_C(-4294967296);
    QTest::newRow("hex") << "0x100000000" << Q_INT64_C(4294967296);
    // One past the largest qint64 is refused, so the default 5 given in the read below is
    // returned.
    QTest::newRow("too wide") << "9223372036854775808" << Q_INT64_C(5);
}

void TstHxuSettings::int64TextForms()
{
    QFETCH(QString, Stored);
    QFETCH(qint64, Expected);
    TMemorySettings Store;
    Store.WrString(E, Stored);
    // "\r5" makes 5 the default for every row.
    QCOMPARE(Store.RdInt64(E + QStringLiteral("\r5")), Expected);
}

void TstHxuSettings::integerGrammar_data()
{
    // Decimal with an optional sign, or "$" and hexadecimal digits; "0x" stands for "$" where the
    // stores convert it. Nothing may surround or split either form.
    QTest::addColumn<QString>("Text");
    // Valid says whether both the 32-bit and the 64-bit parser accept the text; Value is checked
    // only when it is true.
    QTest::addColumn<bool>("Valid");
    QTest::addColumn<qint64>("Value");
    QTest::newRow("dollar hex") << "$1F" << true << Q_INT64_C(31);
    QTest::newRow("lower-case digits") << "$ff" << true << Q_INT64_C(255);
    QTest::newRow("0x converted") << "0x1F" << true << Q_INT64_C(31);
    // The width limit counts the value, not the digits: nine hex digits still give 1.
    QTest::newRow("leading zeros do not widen") << "$000000001" << true << Q_INT64_C(1);
    QTest::newRow("signed decimal") << "+42" << true << Q_INT64_C(42);
    QTest::newRow("blank after dollar") << "$ 1F" << false << Q_INT64_C(0);
    QTest::newRow("blank at the end") << "$1F " << false << Q_INT64_C(0);
    QTest::newRow("sign after dollar") << "$+1F" << false << Q_INT64_C(0);
    QTest::newRow("sign before dollar") << "-$1F" << false << Q_INT64_C(0);
    QTest::newRow("blank after 0x") << "0x 1F" << false << Q_INT64_C(0);
    QTest::newRow("second prefix") << "$0x1F" << false << Q_INT64_C(0);
    // The NUL must not end the parse early, which would make "$e" read as 14.
    QTest::newRow("NUL inside") << QStringLiteral("$e") + QChar(0) + QStringLiteral("text") << false
                                << Q_INT64_C(0);
    QTest::newRow("dollar alone") << "$" << false << Q_INT64_C(0);
    QTest::newRow("blank before decimal") << " 12" << false << Q_INT64_C(0);
    // U+FF11 is a full-width digit one; only ASCII digits are accepted.
    QTest::newRow("full-width digit") << QStringLiteral("$1\uFF11") << false << Q_INT64_C(0);
}

void TstHxuSettings::integerGrammar()
{
    QFETCH(QString, Text);
    QFETCH(bool, Valid);
    QFETCH(qint64, Value);
    // Seeded with -7 so a valid row proves the parser wrote the value.
    qint32 Narrow = -7;
    QCOMPARE(TSettings::ParseInt32(Text, true, Narrow), Valid);
    qint64 Wide = -7;
    QCOMPARE(TSettings::ParseInt64(Text, true, Wide), Valid);
    if (Valid) {
        QCOMPARE(qint64(Narrow), Value);
        QCOMPARE(Wide, Value);
    }
    // Through a store: an invalid text reads the entry's default.
    TMemorySettings Store;
    Store.SetWriteBack(false);
    Store.WrString(E, Text);
    // An invalid text reads the default 9; a valid one is compared as a qint32, since every valid
    // row here fits 32 bits.
    QCOMPARE(Store.RdInteger(E + QStringLiteral("\r9")), Valid ? qint32(Value) : 9);
    QCOMPARE(Store.RdInt64(E + QStringLiteral("\r9")), Valid ? Value : 9);
}

void TstHxuSettings::writeBackOfDefaults()
{
    TMemorySettings Store;
    // Write-back is left at its initial setting, which this test expects to be on: the missing
    // entry is read as 9600 and that text is stored under the folded key.
    QCOMPARE(Store.RdInteger(QStringLiteral("COM Port\rLast BaudRate\r9600")), 9600);
    QCOMPARE(Store.Values.value(QStringLiteral("com port\rlast baudrate")), QStringLiteral("9600"));
    // An entry with no default field reads an empty string, and write-back still creates its key
    // with that empty text.
    QCOMPARE(Store.RdString(QStringLiteral("TCP Port\rLast Host")), QString());
    QVERIFY(Store.Values.contains(QStringLiteral("tcp port\rlast host")));
    // The default belongs to the caller: another default reads the same stored value.
    QCOMPARE(Store.RdInteger(QStringLiteral("COM Port\rLast BaudRate\r115200")), 9600);

    TMemorySettings Quiet;
    Quiet.SetWriteBack(false);
    QCOMPARE(Quiet.RdInteger(QStringLiteral("COM Port\rLast BaudRate\r9600")), 9600);
    // With write-back off, reading a missing entry leaves the map empty.
    QVERIFY(Quiet.Values.isEmpty());
}

void TstHxuSettings::floatDateAndArrayForms()
{
    TMemorySettings Store;
    Store.SetWriteBack(false);
    // With the third argument true, zero is expected to be written as empty text, and empty text
    // reads back as 0.0.
    Store.WrFloat(E, 0, true);
    QCOMPARE(Store.Values.first(), QString());
    QCOMPARE(Store.RdFloat(E), 0.0);
    Store.WrFloat(E, 1234.5);
    QCOMPARE(Store.Values.first(), QStringLiteral("1234.5"));
    QCOMPARE(Store.RdFloat(E), 1234.5);
    // One third is expected with ten digits after the point.
    Store.WrFloat(E, 1.0 / 3);
    QCOMPARE(Store.Values.first(), QStringLiteral("0.3333333333"));

    TDateTime Date = 0;
    QVERIFY(TryEncodeDate(2022, 3, 11, Date));
    Store.WrDate(E, Date);
    // Dates are written year, month and day with zero-padded month and day.
    QCOMPARE(Store.Values.first(), QStringLiteral("2022-03-11"));
    QCOMPARE(Store.RdDate(E), Date);
    Store.WrString(E, QStringLiteral("2022-3-1"));
    // "2022-3-1" lacks the padding and is expected to read as 0.0.
    QCOMPARE(Store.RdDate(E), 0.0);

    TDateTime Time = 0;
    QVERIFY(TryEncodeTime(13, 5, 9, 250, Time));
    Store.WrDateTime(E, ComposeDateTime(Date, Time));
    // The regular expression leaves the two separators inside the time as any single character,
    // and requires a literal point before the milliseconds.
    QVERIFY(QRegularExpression(QStringLiteral("^2022-03-11 13.05.09\\.250$"))
                .match(Store.Values.first())
                .hasMatch());
    QCOMPARE(Store.RdDateTime(E), ComposeDateTime(Date, Time));
    Store.WrString(E, QStringLiteral("2022-03-11 13-05-09.250"));
    // A reader that accepts "-" as the time separator gives the same date and time.
    QCOMPARE(Store.RdDateTime(E), ComposeDateTime(Date, Time));

    Store.WrIntArray(E, {1, 2, 3});
    // Integer arrays are written as comma-separated decimals with no blanks.
    QCOMPARE(Store.Values.first(), QStringLiteral("1,2,3"));
    Store.WrString(E, QStringLiteral("1,2,"));
    // An empty item after the last comma reads as 0.
    QCOMPARE(Store.RdIntArray(E), TIntArray({1, 2, 0}));
    Store.WrString(E, QStringLiteral("1,x"));
    // One item that is not a number empties the whole array.
    QVERIFY(Store.RdIntArray(E).isEmpty());
}

void TstHxuSettings::passwordForms()
{
    TMemorySettings Store;
    // Cyrillic letters and the euro sign check that the encoding keeps text outside Latin-1.
    const QString Secret = QStringLiteral("Пароль € 1");
    Store.WrPassword(E, QStringLiteral("Code"), Secret, etHxuEncode);
    const QString Stored = Store.Values.first();
    // The encoded form is expected to be upper-case hex in byte pairs and nothing else.
    QVERIFY(QRegularExpression(QStringLiteral("^([0-9A-F]{2})+$")).match(Stored).hasMatch());
    QVERIFY(!Stored.contains(Secret));
    QCOMPARE(Store.RdPassword(E, QStringLiteral("Code"), etHxuEncode), Secret);
    // Reading with a different code must not give the secret back.
    QVERIFY(Store.RdPassword(E, QStringLiteral("Other"), etHxuEncode) != Secret);
    Store.WrPassword(E, QStringLiteral("Code"), QStringLiteral("plain"), etNone);
    // etNone stores the password text as it was given.
    QCOMPARE(Store.Values.first(), QStringLiteral("plain"));
    QCOMPARE(Store.RdPassword(E, QStringLiteral("Code"), etNone), QStringLiteral("plain"));
}

void TstHxuSettings::entryNotation()
{
    TMemorySettings Store;
    Store.WrString(QStringLiteral("Log\rFormat"), QStringLiteral("1"));
    Store.WrString(QStringLiteral("Log\rDate"), QStringLiteral("1"));
    Store.WrString(QStringLiteral("Send\rText"), QStringLiteral("x"));
    // DelSection uses only the entry's section, so "Log\rFormat\r0" deletes both Log keys and
    // leaves the Send key.
    Store.DelSection(QStringLiteral("Log\rFormat\r0"));
    QCOMPARE(Store.Values.keys(), QStringList{QStringLiteral("send\rtext")});

    // The display form drops the default and joins section and name with a backslash.
    QCOMPARE(Store.SettingsDisplayStr(QStringLiteral("COM Port\rLast Port\rCOM1")),
             QStringLiteral("COM Port\\Last Port"));
    QCOMPARE(Store.SettingsDisplayStr(QStringLiteral("\rLast Port")), QStringLiteral("Last Port"));
    QCOMPARE(TSettings::EntryName(QStringLiteral("Section")), QString());
    // An empty middle field still leaves "C" in the default's place, and the name is empty.
    QCOMPARE(TSettings::EntryDefault(QStringLiteral("A\r\rC")), QStringLiteral("C"));
    QCOMPARE(TSettings::EntryName(QStringLiteral("A\r\rC")), QString());

    // Each of "\n", "\r\n" and a lone "\r" ends a line, and the text form ends every line with
    // "\r\n".
    QCOMPARE(Store.RdStrings(E, QStringLiteral("a\nb\r\nc\r")), QStringLiteral("a\r\nb\r\nc\r\n"));
    // An empty middle line is kept, and no empty line is added after the last.
    QCOMPARE(TSettings::TextToLines(QStringLiteral("a\r\n\r\nb")), QStringList({"a", "", "b"}));
}

void TstHxuSettings::everyFormRoundTrips_data()
{
    QTest::addColumn<QString>("Kind");
    QTest::newRow("registry") << "registry";
    QTest::newRow("ini") << "ini";
}

void TstHxuSettings::everyFormRoundTrips()
{
    QFETCH(QString, Kind);
    TDateTime Date = 0, Time = 0;
    QVERIFY(TryEncodeDate(2021, 7, 4, Date));
    QVERIFY(TryEncodeTime(23, 59, 58, 999, Time));
    const QStringList Lines{QStringLiteral("ATZ"), QStringLiteral("  eingerückt"), QStringLiteral("Привет")};
    {
        auto Store = MakeStore(Kind);
        Store->WrString(QStringLiteral("Texte\rUnicode"), QStringLiteral("Grüße, Привет, €"));
        // The smallest qint32 is written as -2147483647 - 1 because the literal 2147483648 does
        // not fit an int.
        Store->WrInteger(QStringLiteral("Zahlen\rInt"), -2147483647 - 1);
        Store->WrInt64(QStringLiteral("Zahlen\rInt64"), Q_INT64_C(-9223372036854775807));
        Store->WrBoolean(QStringLiteral("Zahlen\rBool"), true);
        Store->WrFloat(QStringLiteral("Zahlen\rFloat"), -0.125);
        Store->WrDate(QStringLiteral("Zeit\rDate"), Date);
        Store->WrDateTime(QStringLiteral("Zeit\rDateTime"), ComposeDateTime(Date, Time));
        Store->WrIntArray(QStringLiteral("Zahlen\rArray"), {-1, 0, 65536});
        Store->WrPassword(QStringLiteral("Geheim\rPw"), QStringLiteral("k"), QStringLiteral("pä߀"),
                          etHxuEncode);
        Store->WrStrings(QStringLiteral("Liste"), Lines, TTrimStringsOptions());
    }
    auto Store = MakeStore(Kind);
    // Without write-back a failed read cannot write the default and hide the failure.
    Store->SetWriteBack(false);
    // Section and name differ in case from the write, and the default "x" must not be used.
    QCOMPARE(Store->RdString(QStringLiteral("TEXTE\runicode\rx")), QStringLiteral("Grüße, Привет, €"));
    QCOMPARE(Store->RdInteger(QStringLiteral("Zahlen\rInt\r1")), -2147483647 - 1);
    QCOMPARE(Store->RdInt64(QStringLiteral("Zahlen\rInt64")), Q_INT64_C(-9223372036854775807));
    QCOMPARE(Store->RdBoolean(QStringLiteral("Zahlen\rBool\r0")), true);
    QCOMPARE(Store->RdFloat(QStringLiteral("Zahlen\rFloat")), -0.125);
    QCOMPARE(Store->RdDate(QStringLiteral("Zeit\rDate")), Date);
    QCOMPARE(Store->RdDateTime(QStringLiteral("Zeit\rDateTime")), ComposeDateTime(Date, Time));
    QCOMPARE(Store->RdIntArray(QStringLiteral("Zahlen\rArray")), TIntArray({-1, 0, 65536}));
    QCOMPARE(Store->RdPassword(QStringLiteral("Geheim\rPw"), QStringLiteral("k"), etHxuEncode),
             QStringLiteral("pä߀"));
    QStringList Read;
    // The list exists, so the default "default" must not be read.
    Store->RdStrings(QStringLiteral("Liste"), Read, QStringLiteral("default"));
    QCOMPARE(Read, Lines);
}

QTEST_GUILESS_MAIN(TstHxuSettings)
#include "tst_hxusettings.moc"
