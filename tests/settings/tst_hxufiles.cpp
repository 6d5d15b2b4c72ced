/*
 * Tests the file helpers in HxuFiles: a CRC over a file read in blocks, base names, file size and
 * time stamp, unique temporary files, checks for writable folders, and the choice of temp folder.
 * init gives each test a fresh QTemporaryDir in FDir. WriteFile puts a named file with the given
 * bytes into that folder and returns its path for the helper under test.
 */
#include "settings/HxuFiles.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

class TstHxuFiles : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void crcCheckValues_data();
    void crcCheckValues();
    void crcWorksInMebibyteBlocks();
    void crcOfMissingFileRaises();
    void baseNames_data();
    void baseNames();
    void fileFacts();
    void uniqueTempFileNames_data();
    void uniqueTempFileNames();
    void writableFolderIsCreatedAndLeftClean();
    void appTempFolderFallsBackToHome();
    void pathCaseOfExistingAndMissingPaths();

private:
    QString WriteFile(const QString &Name, const QByteArray &Data);
    std::unique_ptr<QTemporaryDir> FDir;
};

void TstHxuFiles::init()
{
    // Replaced before every test, so no test sees another test's files. The old folder is removed
    // when its QTemporaryDir is destroyed here.
    FDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FDir->isValid());
}

// Returns the path even when the file could not be opened, so that a failure shows up in the
// test's own check.
QString TstHxuFiles::WriteFile(const QString &Name, const QByteArray &Data)
{
    const QString Path = FDir->filePath(Name);
    QFile File(Path);
    if (File.open(QIODevice::WriteOnly))
        File.write(Data);
    return Path;
}

void TstHxuFiles::crcCheckValues_data()
{
    QTest::addColumn<QByteArray>("Data");
    QTest::addColumn<quint32>("Expected");
    QTest::newRow("abc") << QByteArray("abc") << 0xAD13F0CAu;
    QTest::newRow("123456789") << QByteArray("123456789") << 0x373C5870u;
    // An empty file gives 0.
    QTest::newRow("empty") << QByteArray() << 0u;
}

void TstHxuFiles::crcCheckValues()
{
    QFETCH(QByteArray, Data);
    QFETCH(quint32, Expected);
    QCOMPARE(FileCrc32(WriteFile(QStringLiteral("data.bin"), Data)), Expected);
}

void TstHxuFiles::crcWorksInMebibyteBlocks()
{
    // One mebibyte plus three bytes, filled from a generator with a fixed seed so that every run
    // uses the same data.
    QByteArray Data(1048576 + 3, Qt::Uninitialized);
    QRandomGenerator Random(7);
    for (char &Byte : Data)
        Byte = char(Random.bounded(256));
    const QByteArray Block = Data.left(1048576);
    QCOMPARE(FileCrc32(WriteFile(QStringLiteral("one.bin"), Block)), Crc32Block(Block, 0));
    // FileCrc32 is expected to chain block CRCs: the CRC of the first mebibyte is the start value
    // for the last three bytes. The check below proves this chained value differs from a single
    // Crc32Block over all the data, so reading the file in other block sizes would be caught.
    const quint32 Chained = Crc32Block(Data.mid(1048576), Crc32Block(Block, 0));
    QCOMPARE(FileCrc32(WriteFile(QStringLiteral("two.bin"), Data)), Chained);
    QVERIFY(Chained != Crc32Block(Data, 0));
}

void TstHxuFiles::crcOfMissingFileRaises()
{
    // A file that cannot be opened makes FileCrc32 throw EFileError rather than return a value.
    QVERIFY_THROWS_EXCEPTION(EFileError, FileCrc32(FDir->filePath(QStringLiteral("missing"))));
}

void TstHxuFiles::baseNames_data()
{
    QTest::addColumn<QString>("FileName");
    QTest::addColumn<QString>("Expected");
    // Backslash and slash both end the folder part.
    QTest::newRow("windows path") << "C:\\Apps\\Tool.exe"
                                  << "Tool";
    QTest::newRow("linux path") << "/opt/sertavo/sertavo"
                                << "sertavo";
    // Only the last extension is removed, and the dot in the folder name a.b is not taken as one.
    QTest::newRow("last extension only") << "/a.b/archive.tar.gz"
                                         << "archive.tar";
    QTest::newRow("empty") << ""
                           << "";
}

void TstHxuFiles::baseNames()
{
    QFETCH(QString, FileName);
    QFETCH(QString, Expected);
    QCOMPARE(ExtractFileBaseName(FileName), Expected);
}

void TstHxuFiles::fileFacts()
{
    const QString Path = WriteFile(QStringLiteral("facts.txt"), QByteArray(1234, 'x'));
    // A missing file gives size -1 and time 0.0 rather than raising.
    QCOMPARE(GetFileSize64(Path), 1234);
    QCOMPARE(GetFileSize64(FDir->filePath(QStringLiteral("missing"))), -1);
    QCOMPARE(GetFileDateTime(FDir->filePath(QStringLiteral("missing"))), 0.0);
    const TDateTime Written = GetFileDateTime(Path);
    // The tolerance is 1.0 / 24 in TDateTime units, so clock granularity and slow runs do not fail
    // this check.
    QVERIFY(qAbs(Written - DateTimeNow()) < 1.0 / 24);
    QVERIFY(ExeFolder().endsWith(QLatin1Char('/')));
    // ExeFolder ends in a slash and, joined with the executable's file name, gives ExeFileName
    // again.
    QCOMPARE(ExeFolder() + QFileInfo(ExeFileName()).fileName(), ExeFileName());
}

void TstHxuFiles::uniqueTempFileNames_data()
{
    QTest::addColumn<QString>("Prefix");
    QTest::addColumn<QString>("Ext");
    QTest::addColumn<QString>("Pattern");
    // Forbidden characters are dropped. An empty or all-forbidden prefix becomes Temp, and blanks
    // and tabs are trimmed at the ends, with an inner run becoming one space. An underscore and
    // four hex digits follow, but no second underscore when the prefix already ends in one. The
    // extension is trimmed, gets a leading dot if it lacks one, and is .tmp when empty.
    QTest::newRow("forbidden characters") << "my:file*"
                                          << ""
                                          << "^myfile_[0-9A-F]{4}\\.tmp$";
    QTest::newRow("empty prefix") << ""
                                  << ""
                                  << "^Temp_[0-9A-F]{4}\\.tmp$";
    QTest::newRow("blanks and underscore") << "  log \t file_ "
                                           << " txt "
                                           << "^log file_[0-9A-F]{4}\\.txt$";
    QTest::newRow("only forbidden") << "<|>"
                                    << ".dat"
                                    << "^Temp_[0-9A-F]{4}\\.dat$";
}

void TstHxuFiles::uniqueTempFileNames()
{
    QFETCH(QString, Prefix);
    QFETCH(QString, Ext);
    QFETCH(QString, Pattern);
    const QString Name = CreateUniqueTempFile(FDir->path(), Prefix, Ext);
    QVERIFY(QFile::exists(Name));
    QCOMPARE(QFileInfo(Name).absolutePath(), FDir->path());
    QVERIFY2(QRegularExpression(Pattern).match(QFileInfo(Name).fileName()).hasMatch(), qPrintable(Name));
    // A folder that does not exist gives an empty name, and nothing is created there.
    QVERIFY(CreateUniqueTempFile(FDir->filePath(QStringLiteral("missing")), Prefix, Ext).isEmpty());
}

void TstHxuFiles::writableFolderIsCreatedAndLeftClean()
{
    QString Used;
    // The missing folders a and b are created, Used comes back with a trailing slash, and nothing
    // is left inside the folder.
    QVERIFY(IsWritableFolder(FDir->filePath(QStringLiteral("a/b")), Used));
    QCOMPARE(Used, FDir->filePath(QStringLiteral("a/b/")));
    QVERIFY(QDir(Used).isEmpty());
    // An empty path fails and also clears Used.
    QVERIFY(!IsWritableFolder(QString(), Used));
    QVERIFY(Used.isEmpty());
    // Below a plain file no folder can be made.
    const QString Blocker = WriteFile(QStringLiteral("file"), "x");
    QVERIFY(!IsWritableFolder(Blocker + QStringLiteral("/sub"), Used));
}

void TstHxuFiles::appTempFolderFallsBackToHome()
{
    // TMPDIR and HOME are saved so the process environment can be put back for the later tests.
    const QByteArray OldTmp = qgetenv("TMPDIR");
    const QByteArray OldHome = qgetenv("HOME");
    const QString Blocker = WriteFile(QStringLiteral("file"), "x");
    QVERIFY(QDir().mkpath(FDir->filePath(QStringLiteral("home"))));
    // TMPDIR now points below a plain file, where no folder can be made, so GetAppTempFolder has
    // to fall back to a folder under HOME, which it creates.
    qputenv("TMPDIR", QFile::encodeName(Blocker + QStringLiteral("/tmp")));
    qputenv("HOME", QFile::encodeName(FDir->filePath(QStringLiteral("home"))));
    const QString Folder = GetAppTempFolder();
    // Restored before the checks, because a failing QCOMPARE returns early and would leave the
    // changed environment behind.
    qputenv("TMPDIR", OldTmp);
    qputenv("HOME", OldHome);
    QCOMPARE(Folder, FDir->filePath(QStringLiteral("home/Vorlix/Temp/")));
    QVERIFY(QFileInfo(Folder).isDir());
}

void TstHxuFiles::pathCaseOfExistingAndMissingPaths()
{
    const QString Existing = WriteFile(QStringLiteral("MixedCase.Txt"), "x");
    // An existing path comes back in the case it has on disk, and a missing path comes back
    // unchanged.
    QCOMPARE(NormalizePathCase(Existing), Existing);
    const QString Missing = FDir->filePath(QStringLiteral("NoSuchFolder/x"));
    QCOMPARE(NormalizePathCase(Missing), Missing);
    QVERIFY(GetTempFolder().endsWith(QLatin1Char('/')));
}

QTEST_GUILESS_MAIN(TstHxuFiles)
#include "tst_hxufiles.moc"
