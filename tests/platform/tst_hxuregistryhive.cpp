#include "platform/HxuRegistryHive.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

class TstHxuRegistryHive : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void createsPrivateFileInPrivateFolder();
    void keysAndNamesIgnoreCase_data();
    void keysAndNamesIgnoreCase();
    void valuesKeepTheirType();
    void emptyBinaryStaysEmpty();
    void readsDoNotCreateKeys();
    void enumeratesInCreationCase();
    void deleteKeyTakesSubtreeOnly();
    void damagedHiveIsMovedAside_data();
    void damagedHiveIsMovedAside();
    void killedWriterLosesNoCommittedWrite();
    void twoWritersLoseNothing();

private:
    QString HiveFolder() const { return FDir->filePath(QStringLiteral("hive")); }
    QProcess *StartWriter(const QStringList &Args);

    std::unique_ptr<QTemporaryDir> FDir;
};

void TstHxuRegistryHive::init()
{
    // Every case gets a hive of its own, never the user's.
    FDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FDir->isValid());
    qputenv("SERTAVO_CONFIG_DIR", QFile::encodeName(HiveFolder()));
}

QProcess *TstHxuRegistryHive::StartWriter(const QStringList &Args)
{
    auto *Process = new QProcess(this);
    Process->start(QStringLiteral(HIVE_WRITER), Args);
    return Process;
}

void TstHxuRegistryHive::createsPrivateFileInPrivateFolder()
{
    TRegistryHive Hive;
    QVERIFY(Hive.OpenKey(QStringLiteral("\\Software\\Vorlix"), true));
    QVERIFY(Hive.WriteInteger(QStringLiteral("x"), 1));
    QCOMPARE(TRegistryHive::HiveFileName(), HiveFolder() + QStringLiteral("/registry.sqlite"));
    struct stat St
    {
    };
    QCOMPARE(::stat(QFile::encodeName(HiveFolder()).constData(), &St), 0);
    QCOMPARE(St.st_mode & 0777, 0700u);
    QCOMPARE(::stat(QFile::encodeName(TRegistryHive::HiveFileName()).constData(), &St), 0);
    QCOMPARE(St.st_mode & 0777, 0600u);
}

void TstHxuRegistryHive::keysAndNamesIgnoreCase_data()
{
    QTest::addColumn<QString>("WrittenKey");
    QTest::addColumn<QString>("WrittenName");
    QTest::addColumn<QString>("ReadKey");
    QTest::addColumn<QString>("ReadName");
    QTest::newRow("ascii") << "Software\\COM Port"
                           << "Last Port"
                           << "SOFTWARE\\com port"
                           << "last PORT";
    QTest::newRow("umlauts") << "Größe\\Übung"
                             << "Äpfel"
                             << "GRÖßE\\übung"
                             << "äPFEL";
    QTest::newRow("cyrillic") << "Порт\\Скорость"
                              << "Имя"
                              << "ПОРТ\\скорость"
                              << "имя";
    QTest::newRow("slashes kept apart") << "\\A\\\\B\\"
                                        << "n"
                                        << "a\\b"
                                        << "N";
}

void TstHxuRegistryHive::keysAndNamesIgnoreCase()
{
    QFETCH(QString, WrittenKey);
    QFETCH(QString, WrittenName);
    QFETCH(QString, ReadKey);
    QFETCH(QString, ReadName);
    TRegistryHive Hive;
    QVERIFY(Hive.OpenKey(WrittenKey, true));
    QVERIFY(Hive.WriteString(WrittenName, QStringLiteral("first")));
    TRegistryHive Other;
    QVERIFY(Other.OpenKey(ReadKey, false));
    QCOMPARE(Other.ReadString(ReadName), QStringLiteral("first"));
    QVERIFY(Other.WriteString(ReadName, QStringLiteral("second")));
    QCOMPARE(Hive.ReadString(WrittenName), QStringLiteral("second"));
    QCOMPARE(Hive.GetValueNames(), QStringList{WrittenName});
}

void TstHxuRegistryHive::valuesKeepTheirType()
{
    TRegistryHive Hive;
    QVERIFY(Hive.OpenKey(QStringLiteral("Types"), true));
    QVERIFY(Hive.WriteInteger(QStringLiteral("Number"), -5));
    QVERIFY(Hive.WriteString(QStringLiteral("Text"), QStringLiteral("-5")));
    QVERIFY(Hive.WriteString(QStringLiteral("Path"), QStringLiteral("%HOME%"), THiveValueType::ExpandString));
    QVERIFY(Hive.WriteBinary(QStringLiteral("Bytes"), QByteArray("a\0b", 3)));

    QCOMPARE(Hive.ReadInteger(QStringLiteral("Number")), std::optional<qint32>(-5));
    QCOMPARE(Hive.ReadString(QStringLiteral("Number")), std::nullopt);
    QCOMPARE(Hive.ReadInteger(QStringLiteral("Text")), std::nullopt);
    QCOMPARE(Hive.ReadString(QStringLiteral("Path")), QStringLiteral("%HOME%"));
    QCOMPARE(Hive.GetDataType(QStringLiteral("Path")), THiveValueType::ExpandString);
    QCOMPARE(Hive.ReadBinary(QStringLiteral("Bytes")), QByteArray("a\0b", 3));
    QCOMPARE(Hive.ReadString(QStringLiteral("Bytes")), std::nullopt);

    // Rewriting under another type replaces the type as well.
    QVERIFY(Hive.WriteString(QStringLiteral("Number"), QStringLiteral("9600")));
    QCOMPARE(Hive.GetDataType(QStringLiteral("Number")), THiveValueType::String);
    QCOMPARE(Hive.ReadInteger(QStringLiteral("Number")), std::nullopt);
}

void TstHxuRegistryHive::emptyBinaryStaysEmpty()
{
    TRegistryHive Hive;
    QVERIFY(Hive.OpenKey(QStringLiteral("Lists"), true));
    QVERIFY(Hive.WriteBinary(QStringLiteral("Empty"), QByteArray()));
    QCOMPARE(Hive.GetDataSize(QStringLiteral("Empty")), 0);
    QCOMPARE(Hive.GetDataSize(QStringLiteral("Missing")), -1);
    const auto Bytes = Hive.ReadBinary(QStringLiteral("Empty"));
    QVERIFY(Bytes.has_value());
    QVERIFY(Bytes->isEmpty());
}

void TstHxuRegistryHive::readsDoNotCreateKeys()
{
    TRegistryHive Hive;
    QVERIFY(!Hive.OpenKey(QStringLiteral("Software\\Missing"), false));
    QVERIFY(!Hive.KeyExists(QStringLiteral("Software\\Missing")));
    QVERIFY(!Hive.KeyExists(QStringLiteral("Software")));
    // Opening for writing creates the key with its parents, as the registry does.
    QVERIFY(Hive.OpenKey(QStringLiteral("Software\\Made"), true));
    QVERIFY(Hive.KeyExists(QStringLiteral("\\software\\made\\")));
    QVERIFY(Hive.KeyExists(QStringLiteral("Software")));
}

void TstHxuRegistryHive::enumeratesInCreationCase()
{
    TRegistryHive Hive;
    QVERIFY(Hive.OpenKey(QStringLiteral("Root\\Beta"), true));
    QVERIFY(Hive.OpenKey(QStringLiteral("Root\\alpha"), true));
    QVERIFY(Hive.OpenKey(QStringLiteral("Root"), true));
    QVERIFY(Hive.WriteInteger(QStringLiteral("Zeta"), 1));
    QVERIFY(Hive.WriteInteger(QStringLiteral("Eta"), 2));
    QVERIFY(Hive.WriteInteger(QStringLiteral("ZETA"), 3));
    QCOMPARE(Hive.GetKeyNames(), QStringList({QStringLiteral("alpha"), QStringLiteral("Beta")}));
    QCOMPARE(Hive.GetValueNames(), QStringList({QStringLiteral("Zeta"), QStringLiteral("Eta")}));
    QCOMPARE(Hive.ReadInteger(QStringLiteral("zeta")), std::optional<qint32>(3));
}

void TstHxuRegistryHive::deleteKeyTakesSubtreeOnly()
{
    TRegistryHive Hive;
    for (const char *Key : {"S\\Forms\\Main", "S\\Forms", "S\\FormsX", "S\\Forms_"}) {
        QVERIFY(Hive.OpenKey(QString::fromUtf8(Key), true));
        QVERIFY(Hive.WriteInteger(QStringLiteral("v"), 1));
    }
    QVERIFY(Hive.DeleteKey(QStringLiteral("s\\forms")));
    QVERIFY(!Hive.KeyExists(QStringLiteral("S\\Forms")));
    QVERIFY(!Hive.KeyExists(QStringLiteral("S\\Forms\\Main")));
    QVERIFY(Hive.OpenKey(QStringLiteral("S\\FormsX"), false));
    QCOMPARE(Hive.ReadInteger(QStringLiteral("v")), std::optional<qint32>(1));
    QVERIFY(Hive.OpenKey(QStringLiteral("S\\Forms_"), false));
    QCOMPARE(Hive.ReadInteger(QStringLiteral("v")), std::optional<qint32>(1));
    QVERIFY(!Hive.DeleteKey(QStringLiteral("S\\Forms")));
}

void TstHxuRegistryHive::damagedHiveIsMovedAside_data()
{
    QTest::addColumn<bool>("Truncate");
    QTest::newRow("garbage") << false;
    QTest::newRow("truncated") << true;
}

void TstHxuRegistryHive::damagedHiveIsMovedAside()
{
    QFETCH(bool, Truncate);
    const QString FileName = TRegistryHive::HiveFileName();
    {
        TRegistryHive Hive;
        QVERIFY(Hive.OpenKey(QStringLiteral("Data"), true));
        for (int I = 0; I < 200; ++I)
            QVERIFY(Hive.WriteString(QString::number(I), QString(500, QLatin1Char('x'))));
    }
    QFile File(FileName);
    QVERIFY(File.open(QIODevice::ReadWrite));
    if (Truncate) {
        QVERIFY(File.size() > 8192);
        QVERIFY(File.resize(File.size() / 2));
    } else {
        QVERIFY(File.resize(0));
        File.write(QByteArray(5000, '\x5a'));
    }
    File.close();

    // The program goes on with a fresh hive and says once, on standard error, what happened.
    QProcess Writer;
    Writer.start(QStringLiteral(HIVE_WRITER),
                 {QStringLiteral("many"), QStringLiteral("Fresh"), QStringLiteral("n"), QStringLiteral("3")});
    QVERIFY(Writer.waitForFinished());
    QCOMPARE(Writer.exitCode(), 0);
    const QStringList Lines =
        QString::fromLocal8Bit(Writer.readAllStandardError()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(Lines.size(), 1);
    QVERIFY2(Lines[0].contains(QStringLiteral("moved it to")), qPrintable(Lines[0]));
    const QStringList Aside =
        QDir(HiveFolder()).entryList({QStringLiteral("registry.sqlite.corrupt-*")}, QDir::Files);
    QCOMPARE(Aside.size(), 1);

    TRegistryHive Hive;
    QVERIFY(Hive.OpenKey(QStringLiteral("Fresh"), false));
    QCOMPARE(Hive.ReadInteger(QStringLiteral("n-3")), std::optional<qint32>(3));
    QVERIFY(!Hive.KeyExists(QStringLiteral("Data")));
}

void TstHxuRegistryHive::killedWriterLosesNoCommittedWrite()
{
    QProcess *Writer = StartWriter({QStringLiteral("loop"), QStringLiteral("Kill")});
    QVERIFY(Writer->waitForStarted());
    int Reported = 0;
    QByteArray Pending;
    while (Reported < 150 && Writer->waitForReadyRead(10000)) {
        Pending += Writer->readAllStandardOutput();
        Reported = int(Pending.count('\n'));
    }
    QVERIFY(Reported >= 150);
    Writer->kill(); // SIGKILL, most likely in the middle of a write
    QVERIFY(Writer->waitForFinished());
    Pending += Writer->readAllStandardOutput();
    Reported = int(Pending.count('\n'));

    TRegistryHive Hive;
    QVERIFY(Hive.OpenKey(QStringLiteral("kill"), false));
    for (int I = 1; I <= Reported; ++I)
        QCOMPARE(Hive.ReadInteger(QString::number(I)), std::optional<qint32>(I));
    QVERIFY(!QDir(HiveFolder()).entryList({QStringLiteral("*.corrupt-*")}).size());
}

void TstHxuRegistryHive::twoWritersLoseNothing()
{
    constexpr int Count = 400;
    QProcess *First = StartWriter({QStringLiteral("many"), QStringLiteral("Both\\Shared"),
                                   QStringLiteral("a"), QString::number(Count)});
    QProcess *Second = StartWriter({QStringLiteral("many"), QStringLiteral("both\\SHARED"),
                                    QStringLiteral("b"), QString::number(Count)});
    QVERIFY(First->waitForFinished(120000));
    QVERIFY(Second->waitForFinished(120000));
    QCOMPARE(First->readAllStandardError(), QByteArray());
    QCOMPARE(Second->readAllStandardError(), QByteArray());
    QCOMPARE(First->exitCode(), 0);
    QCOMPARE(Second->exitCode(), 0);

    TRegistryHive Hive;
    QVERIFY(Hive.OpenKey(QStringLiteral("Both\\Shared"), false));
    QCOMPARE(Hive.GetValueNames().size(), 2 * Count);
    for (int I = 1; I <= Count; ++I) {
        QCOMPARE(Hive.ReadInteger(QStringLiteral("a-%1").arg(I)), std::optional<qint32>(I));
        QCOMPARE(Hive.ReadInteger(QStringLiteral("b-%1").arg(I)), std::optional<qint32>(I));
    }
}

QTEST_GUILESS_MAIN(TstHxuRegistryHive)
#include "tst_hxuregistryhive.moc"
