/*
 * Tests TRegistryHive, a registry-style store of keys and typed values kept in an SQLite file
 * under the folder that the SERTAVO_CONFIG_DIR variable names. The cases cover several areas:
 * case-insensitive paths and names, value types, enumeration order, subtree deletion, recovery
 * from a damaged file, durability against kill -9, concurrent writers and creators, a hive the
 * user may not write, and the write-behind queue with its Flush. init gives each case an empty
 * temporary folder, and child processes inherit the variable, so every process in a case shares
 * one hive. Cross-process cases run the helper program at HIVE_WRITER with a verb such as hold,
 * many, loop, first, rw, names or read, and judge it by its exit code, standard output and
 * standard error.
 */
#include "platform/HxuRegistryHive.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

// QtTest runs init before each private slot, and runs a slot named X_data once per row to feed the
// slot X.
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
    void killedWriterLosesNoCommittedWrite_data();
    void killedWriterLosesNoCommittedWrite();
    void twoWritersLoseNothing_data();
    void twoWritersLoseNothing();
    void twoCreatorsLoseNoWrite();
    void readOnlyHiveServesReads_data();
    void readOnlyHiveServesReads();
    void writeBehindWhileHeld();
    void writeBehindReportsWhatItCannotWrite();
    void firstWriteNamesTheValue_data();
    void firstWriteNamesTheValue();

private:
    // The subfolder is not created by init, so the hive itself must make it; the private-folder
    // test checks the mode it gets.
    QString HiveFolder() const { return FDir->filePath(QStringLiteral("hive")); }
    QProcess *StartWriter(const QStringList &Args);
    // Starts the holder of the hive's write lock and waits until it holds it.
    QProcess *StartHolder();

    // Replaced by init before each case; replacing it destroys the old QTemporaryDir, which
    // removes the previous case's files.
    std::unique_ptr<QTemporaryDir> FDir;
};

void TstHxuRegistryHive::init()
{
    // Every case gets a hive of its own, never the user's.
    FDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FDir->isValid());
    // Points the hive at this case's folder; HiveFileName then resolves to
    // HiveFolder()/registry.sqlite, and helpers started by QProcess inherit the setting.
    qputenv("SERTAVO_CONFIG_DIR", QFile::encodeName(HiveFolder()));
}

QProcess *TstHxuRegistryHive::StartWriter(const QStringList &Args)
{
    // Parented to the test object so it is freed with it; start does not wait, so callers call
    // waitForStarted or waitForFinished themselves.
    auto *Process = new QProcess(this);
    Process->start(QStringLiteral(HIVE_WRITER), Args);
    return Process;
}

QProcess *TstHxuRegistryHive::StartHolder()
{
    QProcess *Holder = StartWriter({QStringLiteral("hold")});
    // The loop waits in 10 s steps until a whole line can be read, and gives up if no more output
    // comes; a dead or silent holder then fails the check below and yields nullptr.
    while (!Holder->canReadLine() && Holder->waitForReadyRead(10000)) {
    }
    // The helper prints held only once it has the lock. The tests release it by closing its
    // standard input and waiting for it to end.
    if (Holder->readLine() != "held\n")
        return nullptr;
    return Holder;
}

void TstHxuRegistryHive::createsPrivateFileInPrivateFolder()
{
    TRegistryHive Hive;
    QVERIFY(Hive.OpenKey(QStringLiteral("\\Software\\Vorlix"), true));
    QVERIFY(Hive.WriteInteger(QStringLiteral("x"), 1));
    QCOMPARE(TRegistryHive::HiveFileName(), HiveFolder() + QStringLiteral("/registry.sqlite"));
    // Zero-initialised so that a failed stat leaves no stray bits in the mode comparisons.
    struct stat St
    {
    };
    QCOMPARE(::stat(QFile::encodeName(HiveFolder()).constData(), &St), 0);
    // Masking with 0777 drops the file-type bits, which leaves only the permission bits the hive
    // chose.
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
    // Each row pairs a key and name as first written with another spelling that must reach the
    // same value, including non-ASCII letters whose case differs only outside ASCII.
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
    // OpenKey with true creates the key. The second object opens it without creating anything, so
    // it succeeds only if the other spelling reaches the same key.
    QVERIFY(Hive.OpenKey(WrittenKey, true));
    QVERIFY(Hive.WriteString(WrittenName, QStringLiteral("first")));
    TRegistryHive Other;
    QVERIFY(Other.OpenKey(ReadKey, false));
    QCOMPARE(Other.ReadString(ReadName), QStringLiteral("first"));
    QVERIFY(Other.WriteString(ReadName, QStringLiteral("second")));
    QCOMPARE(Hive.ReadString(WrittenName), QStringLiteral("second"));
    // The rewrite under the other spelling updated the value in place, so there is still one value
    // and it keeps the name as first written.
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

    // Reading under a different type gives nullopt instead of converting: the integer -5 does not
    // read as the string "-5", and the reverse holds too.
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
    // An empty byte array must be stored as a value of size 0, not treated as missing.
    QVERIFY(Hive.WriteBinary(QStringLiteral("Empty"), QByteArray()));
    QCOMPARE(Hive.GetDataSize(QStringLiteral("Empty")), 0);
    // GetDataSize separates the two cases: 0 for an empty value and -1 for no value.
    QCOMPARE(Hive.GetDataSize(QStringLiteral("Missing")), -1);
    const auto Bytes = Hive.ReadBinary(QStringLiteral("Empty"));
    QVERIFY(Bytes.has_value());
    QVERIFY(Bytes->isEmpty());
}

void TstHxuRegistryHive::readsDoNotCreateKeys()
{
    TRegistryHive Hive;
    // OpenKey with false fails on a missing key, and the checks below show it left neither the key
    // nor its parent behind.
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
    // Beta was made before alpha, yet the subkeys come back as alpha then Beta, so subkeys are not
    // listed in creation order or by plain byte order. Values are listed in creation order.
    QCOMPARE(Hive.GetKeyNames(), QStringList({QStringLiteral("alpha"), QStringLiteral("Beta")}));
    QCOMPARE(Hive.GetValueNames(), QStringList({QStringLiteral("Zeta"), QStringLiteral("Eta")}));
    // The write to ZETA updated Zeta in place, keeping the first spelling, so its value is 3 under
    // any case.
    QCOMPARE(Hive.ReadInteger(QStringLiteral("zeta")), std::optional<qint32>(3));
}

void TstHxuRegistryHive::deleteKeyTakesSubtreeOnly()
{
    TRegistryHive Hive;
    // FormsX and Forms_ begin with the name Forms without lying under it, so a deletion that
    // matched by prefix, or treated _ as a wildcard, would take them too.
    for (const char *Key : {"S\\Forms\\Main", "S\\Forms", "S\\FormsX", "S\\Forms_"}) {
        QVERIFY(Hive.OpenKey(QString::fromUtf8(Key), true));
        QVERIFY(Hive.WriteInteger(QStringLiteral("v"), 1));
    }
    // Deletion ignores case like every other lookup.
    QVERIFY(Hive.DeleteKey(QStringLiteral("s\\forms")));
    QVERIFY(!Hive.KeyExists(QStringLiteral("S\\Forms")));
    QVERIFY(!Hive.KeyExists(QStringLiteral("S\\Forms\\Main")));
    QVERIFY(Hive.OpenKey(QStringLiteral("S\\FormsX"), false));
    QCOMPARE(Hive.ReadInteger(QStringLiteral("v")), std::optional<qint32>(1));
    QVERIFY(Hive.OpenKey(QStringLiteral("S\\Forms_"), false));
    QCOMPARE(Hive.ReadInteger(QStringLiteral("v")), std::optional<qint32>(1));
    // Once the subtree is gone, deleting it again reports failure.
    QVERIFY(!Hive.DeleteKey(QStringLiteral("S\\Forms")));
}

void TstHxuRegistryHive::damagedHiveIsMovedAside_data()
{
    QTest::addColumn<bool>("Truncate");
    // A valid database that is not a hive: SQL run on the file before the hive opens it.
    QTest::addColumn<QByteArray>("OtherSchema");
    QTest::newRow("garbage") << false << QByteArray();
    QTest::newRow("truncated") << true << QByteArray();
    QTest::newRow("another program's tables") << false << QByteArray("CREATE TABLE notes(id, text)");
    QTest::newRow("our names, other columns")
        << false << QByteArray("CREATE TABLE keys(path); CREATE TABLE vals(key, value)");
    // The tables carry the hive's names, but the extra table still means the file is not taken as
    // a hive.
    QTest::newRow("ours and a foreign table")
        << false
        << QByteArray("CREATE TABLE keys(path TEXT PRIMARY KEY, parent, name) WITHOUT ROWID;"
                      "CREATE TABLE vals(key, fold, name, type, data); CREATE TABLE extra(x)");
}

void TstHxuRegistryHive::damagedHiveIsMovedAside()
{
    QFETCH(bool, Truncate);
    QFETCH(QByteArray, OtherSchema);
    const QString FileName = TRegistryHive::HiveFileName();
    if (!OtherSchema.isEmpty()) {
        QVERIFY(QDir().mkpath(HiveFolder()));
        sqlite3 *Db = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(FileName).constData(), &Db), SQLITE_OK);
        QCOMPARE(sqlite3_exec(Db, OtherSchema.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(Db);
    } else {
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
            // The garbage row empties the file and fills it with 5000 copies of one byte, so
            // nothing in it is a database.
            QVERIFY(File.resize(0));
            File.write(QByteArray(5000, '\x5a'));
        }
    }

    // The program goes on with a fresh hive and says once, on standard error, what happened.
    QProcess Writer;
    // many writes the values n-1 to n-3 under the key Fresh, each holding its own number; it has
    // to recover from the damaged file before it can write.
    Writer.start(QStringLiteral(HIVE_WRITER),
                 {QStringLiteral("many"), QStringLiteral("Fresh"), QStringLiteral("n"), QStringLiteral("3")});
    QVERIFY(Writer.waitForFinished());
    QCOMPARE(Writer.exitCode(), 0);
    const QStringList Lines =
        QString::fromLocal8Bit(Writer.readAllStandardError()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The damage is reported exactly once, and the one copy moved aside is kept as
    // registry.sqlite.corrupt-something next to the new file.
    QCOMPARE(Lines.size(), 1);
    QVERIFY2(Lines[0].contains(QStringLiteral("moved it to")), qPrintable(Lines[0]));
    const QStringList Aside =
        QDir(HiveFolder()).entryList({QStringLiteral("registry.sqlite.corrupt-*")}, QDir::Files);
    QCOMPARE(Aside.size(), 1);

    TRegistryHive Hive;
    QVERIFY(Hive.OpenKey(QStringLiteral("Fresh"), false));
    QCOMPARE(Hive.ReadInteger(QStringLiteral("n-3")), std::optional<qint32>(3));
    // The new hive holds only the helper's writes and none of the old Data key.
    QVERIFY(!Hive.KeyExists(QStringLiteral("Data")));
}

// Written behind, a write is done once Flush has returned: that must hold against kill -9 as a
// committed write does.
void TstHxuRegistryHive::killedWriterLosesNoCommittedWrite_data()
{
    QTest::addColumn<QString>("Mode");
    QTest::newRow("committed at once") << QString();
    QTest::newRow("written behind") << QStringLiteral("behind");
}

// loop keeps writing increasing numbers under the key Kill, one per value, and prints a line for
// each write once it is committed or flushed. The count of lines is the count of writes that must
// survive.
void TstHxuRegistryHive::killedWriterLosesNoCommittedWrite()
{
    QFETCH(QString, Mode);
    QProcess *Writer = StartWriter({QStringLiteral("loop"), QStringLiteral("Kill"), Mode});
    QVERIFY(Writer->waitForStarted());
    int Reported = 0;
    QByteArray Pending;
    // Each wait lasts up to 10 s; a helper that stops writing ends the loop early and fails the
    // next check.
    while (Reported < 150 && Writer->waitForReadyRead(10000)) {
        Pending += Writer->readAllStandardOutput();
        Reported = int(Pending.count('\n'));
    }
    QVERIFY(Reported >= 150);
    Writer->kill(); // SIGKILL, most likely in the middle of a write
    QVERIFY(Writer->waitForFinished());
    // Lines printed before the kill that were not read yet also count as finished writes, so they
    // are added before the values are checked.
    Pending += Writer->readAllStandardOutput();
    Reported = int(Pending.count('\n'));

    TRegistryHive Hive;
    // The key was written as Kill and is opened as kill, which also checks that case folding holds
    // across processes.
    QVERIFY(Hive.OpenKey(QStringLiteral("kill"), false));
    for (int I = 1; I <= Reported; ++I)
        QCOMPARE(Hive.ReadInteger(QString::number(I)), std::optional<qint32>(I));
    // No file was moved aside, which shows the killed write left the file readable as it stood.
    QVERIFY(!QDir(HiveFolder()).entryList({QStringLiteral("*.corrupt-*")}).size());
}

void TstHxuRegistryHive::twoWritersLoseNothing_data()
{
    QTest::addColumn<QString>("Mode");
    QTest::newRow("committed at once") << QString();
    QTest::newRow("written behind") << QStringLiteral("behind");
}

void TstHxuRegistryHive::twoWritersLoseNothing()
{
    QFETCH(QString, Mode);
    constexpr int Count = 400;
    // The two helpers write 400 values each at the same time into one key, spelt in different
    // case, with different name prefixes.
    QProcess *First = StartWriter({QStringLiteral("many"), QStringLiteral("Both\\Shared"),
                                   QStringLiteral("a"), QString::number(Count), Mode});
    QProcess *Second = StartWriter({QStringLiteral("many"), QStringLiteral("both\\SHARED"),
                                    QStringLiteral("b"), QString::number(Count), Mode});
    // The 120 s allowance covers both writers waiting on each other's locks.
    QVERIFY(First->waitForFinished(120000));
    QVERIFY(Second->waitForFinished(120000));
    QCOMPARE(First->readAllStandardError(), QByteArray());
    QCOMPARE(Second->readAllStandardError(), QByteArray());
    QCOMPARE(First->exitCode(), 0);
    QCOMPARE(Second->exitCode(), 0);

    TRegistryHive Hive;
    QVERIFY(Hive.OpenKey(QStringLiteral("Both\\Shared"), false));
    // 800 names means no write of either process was lost or merged with another.
    QCOMPARE(Hive.GetValueNames().size(), 2 * Count);
    for (int I = 1; I <= Count; ++I) {
        QCOMPARE(Hive.ReadInteger(QStringLiteral("a-%1").arg(I)), std::optional<qint32>(I));
        QCOMPARE(Hive.ReadInteger(QStringLiteral("b-%1").arg(I)), std::optional<qint32>(I));
    }
}

// Two programs starting at the same moment on a folder without a hive both create it; neither
// may lose its first write.
void TstHxuRegistryHive::twoCreatorsLoseNoWrite()
{
    QElapsedTimer Clock;
    Clock.start();
    int Rounds = 0;
    // The race is tried up to 150 times or for 60 s, whichever ends first, because a lost write
    // shows up only in some rounds.
    for (; Rounds < 150 && Clock.elapsed() < 60000; ++Rounds) {
        // Removing the folder makes each round start with no hive at all, so both helpers must
        // create it.
        QDir(HiveFolder()).removeRecursively();
        QProcess First, Second;
        // first writes the value 1 under Software\Test\Start, named by the last argument.
        First.start(QStringLiteral(HIVE_WRITER),
                    {QStringLiteral("first"), QStringLiteral("Start"), QStringLiteral("a")});
        Second.start(QStringLiteral(HIVE_WRITER),
                     {QStringLiteral("first"), QStringLiteral("Start"), QStringLiteral("b")});
        QVERIFY(First.waitForStarted() && Second.waitForStarted());
        // Both wait for this line, so that they open the missing hive together.
        First.write("go\n");
        Second.write("go\n");
        QVERIFY(First.waitForFinished(30000) && Second.waitForFinished(30000));
        QCOMPARE(First.readAllStandardError(), QByteArray());
        QCOMPARE(Second.readAllStandardError(), QByteArray());
        QCOMPARE(First.exitCode(), 0);
        QCOMPARE(Second.exitCode(), 0);
        TRegistryHive Hive;
        // The round number is printed on failure, which shows how many rounds passed before the
        // race lost a write.
        QVERIFY2(Hive.OpenKey(QStringLiteral("Software\\Test\\Start"), false),
                 qPrintable(QString::number(Rounds)));
        QCOMPARE(Hive.ReadInteger(QStringLiteral("a")), std::optional<qint32>(1));
        QCOMPARE(Hive.ReadInteger(QStringLiteral("b")), std::optional<qint32>(1));
    }
}

void TstHxuRegistryHive::readOnlyHiveServesReads_data()
{
    QTest::addColumn<uint>("FileMode");
    QTest::addColumn<uint>("FolderMode");
    // The rows cover a read-only file in a writable folder, a writable file in a folder that
    // cannot be written, and both at once.
    QTest::newRow("file 0400") << 0400u << 0700u;
    QTest::newRow("folder 0500") << 0600u << 0500u;
    QTest::newRow("both") << 0400u << 0500u;
}

// Root writes wherever it likes, so the user who meets this is another one: the reader runs as
// nobody in a process of its own.
void TstHxuRegistryHive::readOnlyHiveServesReads()
{
    QFETCH(uint, FileMode);
    QFETCH(uint, FolderMode);
    const QString Setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    // Skipped without root, since only root can hand the files to another account and start the
    // reader under it.
    if (::geteuid() != 0 || Setpriv.isEmpty())
        QSKIP("needs root and setpriv to run the reader as another user");
    {
        TRegistryHive Hive;
        QVERIFY(Hive.OpenKey(QStringLiteral("Software\\Ro"), true));
        QVERIFY(Hive.WriteInteger(QStringLiteral("Baud"), 9600));
    }
    const QByteArray Folder = QFile::encodeName(HiveFolder());
    const QByteArray File = QFile::encodeName(TRegistryHive::HiveFileName());
    // The temporary folder is opened to others so that the reader can reach the hive folder inside
    // it.
    QCOMPARE(::chmod(QFile::encodeName(FDir->path()).constData(), 0755), 0);
    QCOMPARE(::chown(Folder.constData(), 65534, 65534), 0);
    QCOMPARE(::chown(File.constData(), 65534, 65534), 0);
    QCOMPARE(::chmod(File.constData(), FileMode), 0);
    QCOMPARE(::chmod(Folder.constData(), FolderMode), 0);

    QProcess Reader;
    // rw reads Baud under the key, tries to write 19200, and reports the outcome on standard
    // output.
    Reader.start(Setpriv,
                 {QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                  QStringLiteral("--clear-groups"), QStringLiteral(HIVE_WRITER), QStringLiteral("rw"),
                  QStringLiteral("Software\\Ro"), QStringLiteral("Baud"), QStringLiteral("19200")});
    QVERIFY(Reader.waitForFinished(30000));
    const QStringList Lines =
        QString::fromLocal8Bit(Reader.readAllStandardError()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // 9600 is printed before and after the attempt, with the attempt marked dropped. The reads
    // were served even though the write could not be made.
    QCOMPARE(Reader.readAllStandardOutput(), QByteArray("9600\n9600 dropped\n"));
    // The hive warns about the situation once, on standard error, rather than failing.
    QCOMPARE(Lines.size(), 1);
    QVERIFY2(Lines[0].contains(QStringLiteral("can be read but not written")), qPrintable(Lines[0]));
    ::chmod(Folder.constData(), 0700);
}

// Another program holds the write lock: writes return at once, reads see them, and the hive gets
// exactly the state the reads showed once the lock is free.
void TstHxuRegistryHive::writeBehindWhileHeld()
{
    {
        // The old state gives the later deletions something to remove: a subtree S\Old\Sub and two
        // values under S.
        TRegistryHive Hive;
        QVERIFY(Hive.OpenKey(QStringLiteral("S\\Old\\Sub"), true));
        QVERIFY(Hive.WriteInteger(QStringLiteral("v"), 1));
        QVERIFY(Hive.OpenKey(QStringLiteral("S"), true));
        QVERIFY(Hive.WriteString(QStringLiteral("Kept"), QStringLiteral("old")));
        QVERIFY(Hive.WriteString(QStringLiteral("Gone"), QStringLiteral("old")));
    }
    QProcess *Holder = StartHolder();
    QVERIFY(Holder);

    TRegistryHive Hive;
    // With write-behind on, writes go into a queue and return at once, while the holder keeps the
    // file's write lock.
    Hive.SetWriteBehind(true);
    QElapsedTimer Clock;
    Clock.start();
    QVERIFY(Hive.OpenKey(QStringLiteral("s"), true));
    for (int I = 1; I <= 20; ++I)
        QVERIFY(Hive.WriteInteger(QStringLiteral("Count"), I));
    QVERIFY(Hive.WriteString(QStringLiteral("KEPT"), QStringLiteral("new")));
    QVERIFY(Hive.DeleteValue(QStringLiteral("gone")));
    QVERIFY(Hive.DeleteKey(QStringLiteral("S\\Old")));
    QVERIFY(Hive.OpenKey(QStringLiteral("S\\Old\\Again"), true));
    QVERIFY(Hive.WriteBinary(QStringLiteral("b"), QByteArray("x")));
    QVERIFY(Hive.OpenKey(QStringLiteral("S\\New"), true));
    // A synchronous write would wait out the busy time-out (5 s) once for each of these.
    QVERIFY2(Clock.elapsed() < TRegistryHive::BusyTimeoutMs, qPrintable(QString::number(Clock.elapsed())));
    // With the lock still held, a flush bounded to 200 ms cannot empty the queue and reports
    // false.
    QVERIFY(!Hive.Flush(200));

    // Collects in one list the subkeys of S, its value names, Count, Kept, the size of Gone,
    // whether S\Old\Sub opens, whether S\New exists, and the subkeys of S\Old; booleans show as 0
    // or 1.
    const auto View = [](TRegistryHive &Reader) {
        QStringList Seen;
        Reader.OpenKey(QStringLiteral("S"), false);
        Seen << Reader.GetKeyNames().join(QLatin1Char(',')) << Reader.GetValueNames().join(QLatin1Char(','))
             << QString::number(Reader.ReadInteger(QStringLiteral("count")).value_or(-1))
             << Reader.ReadString(QStringLiteral("Kept")).value_or(QStringLiteral("none"))
             << QString::number(Reader.GetDataSize(QStringLiteral("Gone")));
        Seen << QString::number(Reader.OpenKey(QStringLiteral("S\\Old\\Sub"), false))
             << QString::number(Reader.KeyExists(QStringLiteral("S\\New")));
        Reader.OpenKey(QStringLiteral("S\\Old"), false);
        Seen << Reader.GetKeyNames().join(QLatin1Char(','));
        return Seen;
    };
    // Kept keeps its first spelling despite the write to KEPT. Count, which is new, comes after
    // it. Gone is gone (-1). Sub was taken with Old, which was made again holding only Again.
    const QStringList Expected{"New,Old", "Kept,Count", "20", "new", "-1", "0", "1", "Again"};
    // The writer's own reads already show the queued writes.
    QCOMPARE(View(Hive), Expected);
    TRegistryHive Outside;
    // A second object reads only the file, where Count does not exist yet, so it shows -1.
    QCOMPARE(View(Outside).at(2), QStringLiteral("-1"));

    Holder->closeWriteChannel();
    QVERIFY(Holder->waitForFinished());
    // Once the holder has ended, Flush with no argument succeeds. The file then holds exactly what
    // the writer's reads showed before.
    QVERIFY(Hive.Flush());
    QCOMPARE(View(Outside), Expected);
}

// A write that cannot be made by the time the program ends is reported, not lost in silence.
void TstHxuRegistryHive::writeBehindReportsWhatItCannotWrite()
{
    // With the lock held for the helper's whole life, none of its queued writes can reach the file
    // before it exits.
    QProcess *Holder = StartHolder();
    QVERIFY(Holder);
    QProcess Writer;
    Writer.start(QStringLiteral(HIVE_WRITER),
                 {QStringLiteral("many"), QStringLiteral("Late"), QStringLiteral("x"), QStringLiteral("2"),
                  QStringLiteral("behind")});
    QVERIFY(Writer.waitForFinished(30000));
    // The helper still ends normally; the loss is reported, not turned into a failure.
    QCOMPARE(Writer.exitCode(), 0);
    const QStringList Lines =
        QString::fromLocal8Bit(Writer.readAllStandardError()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(Lines.size(), 1);
    // The report names the dropped value by its full path, Late\x-1 being the first value many
    // writes.
    QVERIFY2(Lines[0].contains(QStringLiteral("could not be written")) &&
                 Lines[0].contains(QStringLiteral("Late\\x-1")),
             qPrintable(Lines[0]));
    Holder->closeWriteChannel();
    QVERIFY(Holder->waitForFinished());
    TRegistryHive Hive;
    // After the holder lets go, nothing of the dropped writes appears; they are not applied later.
    QVERIFY(!Hive.KeyExists(QStringLiteral("Late")));
}

void TstHxuRegistryHive::firstWriteNamesTheValue_data()
{
    QTest::addColumn<QString>("Situation");
    // In every row the key stays COM Port as first created, even when it is later opened in other
    // case.
    QTest::addColumn<QString>("Keys");   // the subkeys of "Software" as they read afterwards
    QTest::addColumn<QString>("Values"); // the values of "COM Port" as they read afterwards
    // Both writes still queued: the hive held by another program, or a fresh hive, where the
    // writer thread has not run yet.
    QTest::newRow("both queued, hive held") << "held"
                                            << "COM Port"
                                            << "Last Port,Zeta,Eta";
    QTest::newRow("both queued, fresh hive") << "fresh"
                                             << "COM Port"
                                             << "Last Port,Zeta,Eta";
    QTest::newRow("first committed") << "committed"
                                     << "COM Port"
                                     << "Last Port,Zeta,Eta";
    // A deleted value is made anew by the write after the deletion, and named by it.
    QTest::newRow("deleted, then written again") << "deleted"
                                                 << "COM Port"
                                                 << "Zeta,Eta,last port";
}

// The registry rule: the first write names a value (and its key), a later write in another case
// only updates it. The write-behind queue keeps that however the writes fall into its batches.
void TstHxuRegistryHive::firstWriteNamesTheValue()
{
    QFETCH(QString, Situation);
    QFETCH(QString, Keys);
    QFETCH(QString, Values);
    // For the deleted row, Last Port is committed first by an ordinary hive, so the delete has a
    // stored value to remove.
    if (Situation == QLatin1String("deleted")) {
        TRegistryHive Before;
        QVERIFY(Before.OpenKey(QStringLiteral("Software\\COM Port"), true));
        QVERIFY(Before.WriteInteger(QStringLiteral("Last Port"), 0));
    }
    QProcess *Holder = nullptr;
    if (Situation == QLatin1String("held")) {
        Holder = StartHolder();
        QVERIFY(Holder);
    }
    {
        TRegistryHive Hive;
        Hive.SetWriteBehind(true);
        if (Situation == QLatin1String("deleted")) {
            QVERIFY(Hive.OpenKey(QStringLiteral("SOFTWARE\\com port"), true));
            QVERIFY(Hive.DeleteValue(QStringLiteral("LAST PORT")));
        }
        const bool Deleted = Situation == QLatin1String("deleted");
        // In the deleted row, the first write of Last Port is skipped, so the next write to it is
        // the one that makes it anew.
        QVERIFY(Hive.OpenKey(QStringLiteral("Software\\COM Port"), true));
        if (!Deleted)
            QVERIFY(Hive.WriteInteger(QStringLiteral("Last Port"), 1));
        QVERIFY(Hive.WriteInteger(QStringLiteral("Zeta"), 1));
        QVERIFY(Hive.WriteInteger(QStringLiteral("Eta"), 1));
        // Flushing here puts the first spellings into the file before the second writes arrive,
        // unlike the rows where both stay queued.
        if (Situation == QLatin1String("committed"))
            QVERIFY(Hive.Flush());
        QVERIFY(Hive.OpenKey(QStringLiteral("software\\com PORT"), true));
        // These writes differ from the first only in case, so by the rule above they change the
        // values and must keep the names.
        QVERIFY(Hive.WriteInteger(QStringLiteral("last port"), 2));
        QVERIFY(Hive.WriteInteger(QStringLiteral("ZETA"), 2));
        // Seen from the writer before anything has reached the file...
        QVERIFY(Hive.OpenKey(QStringLiteral("Software"), false));
        QCOMPARE(Hive.GetKeyNames().join(QLatin1Char(',')), Keys);
        QVERIFY(Hive.OpenKey(QStringLiteral("Software\\COM Port"), false));
        QCOMPARE(Hive.GetValueNames().join(QLatin1Char(',')), Values);
        QCOMPARE(Hive.ReadInteger(QStringLiteral("LAST PORT")), std::optional<qint32>(2));
        // The holder is released before the final flush, since the flush cannot finish while it
        // holds the lock.
        if (Holder) {
            Holder->closeWriteChannel();
            QVERIFY(Holder->waitForFinished());
        }
        QVERIFY(Hive.Flush());
    }
    // ... and by another program reading the file.
    QProcess Reader;
    // names prints the subkeys of Software on one line and the values of COM Port on the next,
    // comma-joined like the comparisons above.
    Reader.start(QStringLiteral(HIVE_WRITER),
                 {QStringLiteral("names"), QStringLiteral("Software"), QStringLiteral("COM Port")});
    QVERIFY(Reader.waitForFinished(30000));
    QCOMPARE(QString::fromUtf8(Reader.readAllStandardOutput()),
             Keys + QLatin1Char('\n') + Values + QLatin1Char('\n'));
    QProcess Value;
    // read prints the integer found under that key and name, given here in yet another case.
    Value.start(QStringLiteral(HIVE_WRITER),
                {QStringLiteral("read"), QStringLiteral("software\\com port"), QStringLiteral("last PORT")});
    QVERIFY(Value.waitForFinished(30000));
    QCOMPARE(Value.readAllStandardOutput(), QByteArray("2\n"));
}

QTEST_GUILESS_MAIN(TstHxuRegistryHive)
#include "tst_hxuregistryhive.moc"
