/*
 * Tests TProfileFile and TProfileText against an INI file named Tool.ini in a temporary folder
 * that is made fresh for every test. WriteFile puts the raw starting bytes in place, a
 * TProfileFile opens the path, and ReadFile returns the bytes left behind for exact comparison.
 * Reading tests pin down trimming, case-blind names, quote removal, comments and which duplicate
 * key wins. Writing tests check that foreign lines and each line's own end survive byte for byte,
 * that names or values the file cannot hold are refused without touching the file, and that reads
 * never create it. Data-driven tests pair a _data function with its fetching test.
 */
#include "platform/HxuProfileFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

class TstHxuProfileFile : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void readsLikeThePrivateProfile_data();
    void readsLikeThePrivateProfile();
    void writesKeepForeignLines();
    void writesIntoCrLfFileKeepCrLf();
    void removesKeysAndSections();
    void readsNeverCreateTheFile();
    void writeReplacesTheFileWhole();
    void unreadableFileReadsEmptyAndIsKept();
    void namesReadLikeTheProfileFunctions_data();
    void namesReadLikeTheProfileFunctions();
    void writtenNamesReadBack_data();
    void writtenNamesReadBack();
    void namesTheFileCannotHoldAreRefused_data();
    void namesTheFileCannotHoldAreRefused();
    void valueWithLoneSurrogateIsRefused();
    void entryLineReadingAsHeaderIsRefused_data();
    void entryLineReadingAsHeaderIsRefused();
    void leadingFeffIsText_data();
    void leadingFeffIsText();
    void writesKeepEachLinesEnd();
    void writesKeepCrAtTheEndOfALine_data();
    void writesKeepCrAtTheEndOfALine();

private:
    // Every test uses the same name, but init replaces FDir, so each test starts without the file.
    QString Path() const { return FDir->filePath(QStringLiteral("Tool.ini")); }
    void WriteFile(const QByteArray &Data);
    QByteArray ReadFile() const;

    std::unique_ptr<QTemporaryDir> FDir;
};

// QtTest calls init before every test function and every data row; the new QTemporaryDir replaces
// the old one, whose folder goes with it.
void TstHxuProfileFile::init()
{
    FDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FDir->isValid());
}

// WriteOnly truncates any earlier content; a failed QVERIFY here marks the test failed but returns
// only from this helper.
void TstHxuProfileFile::WriteFile(const QByteArray &Data)
{
    QFile File(Path());
    QVERIFY(File.open(QIODevice::WriteOnly));
    File.write(Data);
}

// A missing or unreadable file gives an empty array, so tests use QFile::exists when absence
// itself matters.
QByteArray TstHxuProfileFile::ReadFile() const
{
    QFile File(Path());
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

void TstHxuProfileFile::readsLikeThePrivateProfile_data()
{
    QTest::addColumn<QString>("Section");
    QTest::addColumn<QString>("Key");
    QTest::addColumn<QString>("Expected");
    // The header "[ Proxy ]" and the line "  Server =  host.example  " read with the blanks around
    // names and value trimmed.
    QTest::newRow("blanks trimmed") << "Proxy"
                                    << "Server"
                                    << "host.example";
    QTest::newRow("names ignore case") << "PROXY"
                                       << "server"
                                       << "host.example";
    // "ÜBER" finds the header "[Über]" and "schlüssel" finds "Schlüssel", so case folding also
    // covers letters outside ASCII.
    QTest::newRow("names beyond ascii") << "ÜBER"
                                        << "schlüssel"
                                        << "wert";
    // Matching double quotes at both ends are stripped, while the blanks inside them are kept.
    QTest::newRow("double quotes removed") << "Proxy"
                                           << "Quoted"
                                           << "  two blanks";
    // Single quotes at both ends are stripped as well; the doubled quote inside stays as two
    // characters.
    QTest::newRow("single quotes removed") << "Proxy"
                                           << "Single"
                                           << " it''s";
    // A quote at one end only is kept as text.
    QTest::newRow("one quote stays") << "Proxy"
                                     << "Half"
                                     << "'open";
    // "Port=8080" precedes "PORT=9090", so the first match wins; the earlier ";Port=1" is a
    // comment and is not counted.
    QTest::newRow("first of equal keys") << "Proxy"
                                         << "Port"
                                         << "8080";
    // "Empty=" yields an empty string, not the default.
    QTest::newRow("empty value is a value") << "Proxy"
                                            << "Empty"
                                            << "";
    QTest::newRow("missing key") << "Proxy"
                                 << "Nothing"
                                 << "default";
    QTest::newRow("comment is no key") << "Proxy"
                                       << ";Port"
                                       << "default";
    QTest::newRow("missing section") << "Other"
                                     << "Server"
                                     << "default";
    // "Loose=1" stands before any header, so an empty section name does not reach it.
    QTest::newRow("key before any section") << ""
                                            << "Loose"
                                            << "default";
}

void TstHxuProfileFile::readsLikeThePrivateProfile()
{
    QFETCH(QString, Section);
    QFETCH(QString, Key);
    QFETCH(QString, Expected);
    WriteFile("Loose=1\n"
              "[ Proxy ]\n"
              "  Server =  host.example  \n"
              ";Port=1\n"
              "Port=8080\n"
              "PORT=9090\n"
              "Quoted=\"  two blanks\"\n"
              "Single=' it''s'\n"
              "Half='open\n"
              "Empty=\n"
              "[Über]\n"
              "Schlüssel=wert\n");
    TProfileFile Profile(Path());
    QCOMPARE(Profile.ReadString(Section, Key, QStringLiteral("default")), Expected);
}

// The file mixes a comment, a '#' line without '=', a blank line and another program's section,
// all of which must survive writes untouched.
void TstHxuProfileFile::writesKeepForeignLines()
{
    WriteFile("; written by hand\n"
              "[Remote Support]\n"
              "Proxy Server=old\n"
              "# keep me\n"
              "\n"
              "[Other Program]\n"
              "Colour=blue\n");
    TProfileFile Profile(Path());
    // Lowercase and uppercase names match the existing entry, and the line keeps the file's own
    // spelling, "Proxy Server".
    QVERIFY(Profile.WriteString(QStringLiteral("remote support"), QStringLiteral("PROXY SERVER"),
                                QStringLiteral("new")));
    // A new key is placed right after the section's last entry, ahead of the "# keep me" line and
    // the blank line.
    QVERIFY(Profile.WriteString(QStringLiteral("Remote Support"), QStringLiteral("Proxy Port"),
                                QStringLiteral("3128")));
    // A section that is missing is appended at the end; the CR LF inside the value is written as
    // two blanks, which keeps the value on one line.
    QVERIFY(Profile.WriteString(QStringLiteral("Neu"), QStringLiteral("Zeile"), QStringLiteral("a\r\nb")));
    QCOMPARE(ReadFile(), QByteArray("; written by hand\n"
                                    "[Remote Support]\n"
                                    "Proxy Server=new\n"
                                    "Proxy Port=3128\n"
                                    "# keep me\n"
                                    "\n"
                                    "[Other Program]\n"
                                    "Colour=blue\n"
                                    "[Neu]\n"
                                    "Zeile=a  b\n"));
    // Section names come back in file order with the file's spelling.
    QCOMPARE(Profile.ReadSectionNames(),
             QStringList(
                 {QStringLiteral("Remote Support"), QStringLiteral("Other Program"), QStringLiteral("Neu")}));
    // A section looked up in uppercase still lists its keys in file order.
    QCOMPARE(Profile.ReadSectionKeys(QStringLiteral("REMOTE SUPPORT")),
             QStringList({QStringLiteral("Proxy Server"), QStringLiteral("Proxy Port")}));
}

void TstHxuProfileFile::writesIntoCrLfFileKeepCrLf()
{
    // The file starts with the UTF-8 byte-order mark, uses CR LF, and its last line has no line
    // end.
    WriteFile("\xEF\xBB\xBF[A]\r\nx=1\r\n[B]\r\ny=2");
    TProfileFile Profile(Path());
    QVERIFY(Profile.WriteString(QStringLiteral("A"), QStringLiteral("z"), QStringLiteral("3")));
    // The mark stays first, z=3 takes CR LF, and the unterminated "y=2" is given CR LF as well.
    QCOMPARE(ReadFile(), QByteArray("\xEF\xBB\xBF[A]\r\nx=1\r\nz=3\r\n[B]\r\ny=2\r\n"));
    // The mark is not taken as part of the first header, so section A is still found.
    QCOMPARE(Profile.ReadString(QStringLiteral("A"), QStringLiteral("x"), QString()), QStringLiteral("1"));
}

void TstHxuProfileFile::removesKeysAndSections()
{
    WriteFile("[A]\nx=1\ny=2\n[B]\nz=3\n[C]\nw=4\n");
    TProfileFile Profile(Path());
    // Both calls match names regardless of case.
    QVERIFY(Profile.DeleteKey(QStringLiteral("a"), QStringLiteral("X")));
    QVERIFY(Profile.EraseSection(QStringLiteral("b")));
    // Erasing B drops its header and its entry, while A keeps its other key and C is untouched.
    QCOMPARE(ReadFile(), QByteArray("[A]\ny=2\n[C]\nw=4\n"));
}

void TstHxuProfileFile::readsNeverCreateTheFile()
{
    TProfileFile Profile(Path());
    QCOMPARE(Profile.ReadString(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("d")),
             QStringLiteral("d"));
    QVERIFY(Profile.ReadSectionNames().isEmpty());
    // Deleting from a file that does not exist succeeds and still creates nothing.
    QVERIFY(Profile.DeleteKey(QStringLiteral("S"), QStringLiteral("K")));
    QVERIFY(!QFile::exists(Path()));
}

void TstHxuProfileFile::writeReplacesTheFileWhole()
{
    WriteFile("[A]\nx=1\n");
    struct stat Before
    {
    };
    // The inode recorded here is compared after the edit to show the file was replaced rather than
    // rewritten in place.
    QCOMPARE(::stat(QFile::encodeName(Path()).constData(), &Before), 0);
    TProfileFile Profile(Path());
    // Edit runs the callback on the parsed text and saves once; the 50 keys go into a section that
    // does not exist yet.
    QVERIFY(Profile.Edit([](TProfileText &Text) {
        for (int I = 1; I <= 50; ++I)
            Text.SetValue(QStringLiteral("List"), QString::number(I), QStringLiteral("line %1").arg(I));
    }));
    struct stat After
    {
    };
    QCOMPARE(::stat(QFile::encodeName(Path()).constData(), &After), 0);
    // A new file took the old one's place; nothing was written into the old one, nothing left over.
    QVERIFY(Before.st_ino != After.st_ino);
    // QDir::Hidden also lists dot files, so a temporary file left behind in the folder would show
    // up here.
    QCOMPARE(QDir(FDir->path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("Tool.ini")});
    // All 50 keys read back from the replacing file.
    QCOMPARE(Profile.ReadSectionKeys(QStringLiteral("List")).size(), 50);
}

void TstHxuProfileFile::unreadableFileReadsEmptyAndIsKept()
{
    // A folder in the file's place cannot be read by anybody, root included.
    QVERIFY(QDir().mkpath(Path()));
    TProfileFile Profile(Path());
    QCOMPARE(Profile.ReadString(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("d")),
             QStringLiteral("d"));
    // The write fails, and the folder standing in the file's place remains.
    QVERIFY(!Profile.WriteString(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("v")));
    QVERIFY(QFileInfo(Path()).isDir());

    // Root gets past permission bits, so the write-only case below could read the file and would
    // prove nothing.
    if (::geteuid() == 0)
        return;
    QVERIFY(QDir().rmdir(Path()));
    WriteFile("[S]\nK=secret\n");
    // A write-only file holds "K=secret" that this process cannot read.
    QVERIFY(QFile::setPermissions(Path(), QFileDevice::WriteOwner));
    TProfileFile Locked(Path());
    // An unreadable file reads as empty, so the default comes back.
    QCOMPARE(Locked.ReadString(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("d")),
             QStringLiteral("d"));
    // Writing is refused instead of saving a file built from the empty read, which would lose
    // K=secret.
    QVERIFY(!Locked.WriteString(QStringLiteral("S"), QStringLiteral("Other"), QStringLiteral("v")));
    // Read permission is given back so ReadFile can check the bytes.
    QVERIFY(QFile::setPermissions(Path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QCOMPARE(ReadFile(), QByteArray("[S]\nK=secret\n"));
}

void TstHxuProfileFile::namesReadLikeTheProfileFunctions_data()
{
    QTest::addColumn<QString>("Section");
    QTest::addColumn<QString>("Key");
    QTest::addColumn<QString>("Expected");
    // The header "[a]b]" names its section up to the last ']', so "a]b" finds "inner".
    QTest::newRow("section runs to the last bracket") << "a]b"
                                                      << "k"
                                                      << "inner";
    // "[a]" names section "a", which is distinct from "a]b".
    QTest::newRow("no section ends at the first bracket") << "a"
                                                          << "k"
                                                          << "plain";
    // In "[c] text", the text after the last ']' is dropped and the section is "c".
    QTest::newRow("text behind the last bracket") << "c"
                                                  << "k"
                                                  << "tail";
    // "#k=hash" is an ordinary entry whose key is "#k".
    QTest::newRow("hash starts no comment") << "a"
                                            << "#k"
                                            << "hash";
    // ";k=comment" is a comment, so the key is not found and the default comes back.
    QTest::newRow("semicolon does") << "a"
                                    << ";k"
                                    << "default";
}

void TstHxuProfileFile::namesReadLikeTheProfileFunctions()
{
    QFETCH(QString, Section);
    QFETCH(QString, Key);
    QFETCH(QString, Expected);
    WriteFile("[a]b]\n"
              "k=inner\n"
              "[a]\n"
              "k=plain\n"
              "#k=hash\n"
              ";k=comment\n"
              "[c] text\n"
              "k=tail\n");
    TProfileFile Profile(Path());
    QCOMPARE(Profile.ReadString(Section, Key, QStringLiteral("default")), Expected);
}

void TstHxuProfileFile::writtenNamesReadBack_data()
{
    QTest::addColumn<QString>("Section");
    QTest::addColumn<QString>("Key");
    // Each row holds a name that starts with '#', contains brackets or holds ';'; written, it must
    // read back as the same name.
    QTest::newRow("key beginning with hash") << "S"
                                             << "#key";
    QTest::newRow("section beginning with hash") << "#S"
                                                 << "key";
    QTest::newRow("section with brackets inside") << "[S"
                                                  << "key";
    QTest::newRow("key with a bracket") << "S"
                                        << "[key";
    QTest::newRow("key with a closing bracket") << "S"
                                                << "key]";
    QTest::newRow("semicolon inside a key") << "S"
                                            << "a;b";
    QTest::newRow("section with a closing bracket") << "a]b"
                                                    << "key";
    // "S0]" differs from the neighbour "S0" only by the closing bracket, so its header must not be
    // read as S0.
    QTest::newRow("section ending in a bracket") << "S0]"
                                                 << "key";
}

// Written twice: the second write must find what the first one wrote, so the file holds the key
// once, and a neighbour section must not see it.
void TstHxuProfileFile::writtenNamesReadBack()
{
    QFETCH(QString, Section);
    QFETCH(QString, Key);
    WriteFile("[S0]\nkey=neighbour\n");
    TProfileFile Profile(Path());
    // The second write must replace the first instead of appending a second line.
    QVERIFY(Profile.WriteString(Section, Key, QStringLiteral("first")));
    QVERIFY(Profile.WriteString(Section, Key, QStringLiteral("second")));
    QCOMPARE(Profile.ReadString(Section, Key, QStringLiteral("default")), QStringLiteral("second"));
    QCOMPARE(Profile.ReadSectionKeys(Section), QStringList{Key});
    // The new section follows the neighbour, and its name reads back unchanged.
    QCOMPARE(Profile.ReadSectionNames(), QStringList({QStringLiteral("S0"), Section}));
    QCOMPARE(Profile.ReadString(QStringLiteral("S0"), QStringLiteral("key"), QString()),
             QStringLiteral("neighbour"));
}

void TstHxuProfileFile::namesTheFileCannotHoldAreRefused_data()
{
    QTest::addColumn<QString>("Section");
    QTest::addColumn<QString>("Key");
    // Each row would break the line format: an '=' or line break inside a name, a key read as a
    // comment or a header, an empty or blank key, or a lone surrogate.
    QTest::newRow("key with equals sign") << "S"
                                          << "a=b";
    QTest::newRow("key injecting a section") << "S"
                                             << "x\n[Other]\nk";
    QTest::newRow("key with carriage return") << "S"
                                              << "a\rb";
    QTest::newRow("key read as a comment") << "S"
                                           << ";key";
    QTest::newRow("key read as a section") << "S"
                                           << "[Other]";
    QTest::newRow("empty key") << "S"
                               << "";
    QTest::newRow("blank key") << "S"
                               << " \t";
    QTest::newRow("section with line feed") << "a\nb"
                                            << "key";
    QTest::newRow("section injecting a section") << "a]\r\n[Other"
                                                 << "key";
    // A lone high surrogate cannot be encoded in UTF-8.
    QTest::newRow("key that UTF-8 cannot carry") << "S" << QString(QChar(0xD800));
}

void TstHxuProfileFile::namesTheFileCannotHoldAreRefused()
{
    QFETCH(QString, Section);
    QFETCH(QString, Key);
    TProfileFile Profile(Path());
    // Refused while no file exists, the write leaves no file behind.
    QVERIFY(!Profile.WriteString(Section, Key, QStringLiteral("v")));
    QVERIFY(!QFile::exists(Path()));
    const QByteArray Before("[S]\nkey=1\n[Other]\nk=2\n");
    WriteFile(Before);
    // Refused with a file present, the write leaves its bytes exactly as before.
    QVERIFY(!Profile.WriteString(Section, Key, QStringLiteral("v")));
    QCOMPARE(ReadFile(), Before);
}

// UTF-8 cannot carry a lone surrogate: writing it would read back as "?", so it is not written.
void TstHxuProfileFile::valueWithLoneSurrogateIsRefused()
{
    const QByteArray Before("[S]\nkey=1\n");
    WriteFile(Before);
    TProfileFile Profile(Path());
    const QString Broken = QStringLiteral("a") + QChar(0xDC00) + QStringLiteral("b");
    QVERIFY(!Profile.WriteString(QStringLiteral("S"), QStringLiteral("key"), Broken));
    QCOMPARE(ReadFile(), Before);
    // A proper surrogate pair can be encoded, so this value is written and reads back equal.
    const QString Pair = QStringLiteral("a") + QChar(0xD83D) + QChar(0xDE00);
    QVERIFY(Profile.WriteString(QStringLiteral("S"), QStringLiteral("key"), Pair));
    QCOMPARE(Profile.ReadString(QStringLiteral("S"), QStringLiteral("key"), QString()), Pair);
}

void TstHxuProfileFile::entryLineReadingAsHeaderIsRefused_data()
{
    QTest::addColumn<QByteArray>("Before");
    QTest::addColumn<QString>("Key");
    QTest::addColumn<QString>("Value");
    // Key "[a" with value "b]" would form the line "[a=b]", which reads back as a header.
    QTest::newRow("new key") << QByteArray("[S]\nk=1\n") << "[a"
                             << "b]";
    // The existing "[a=1" is a valid entry, but replacing its value with "b]" would turn the line
    // into a header.
    QTest::newRow("key already in the file") << QByteArray("[S]\n[a=1\n") << "[a"
                                             << "b]";
    // Even with blanks around key and value, the trimmed line would begin with '[' and end with
    // ']'.
    QTest::newRow("blanks around") << QByteArray("[S]\nk=1\n") << " [a "
                                   << " x]y] ";
    // When the entry goes into a new section "S", the line "[a=]" would still read as a header.
    QTest::newRow("new section") << QByteArray("[Other]\nk=1\n") << "[a"
                                 << "]";
}

// "[a" alone is a fine key, but "[a=b]" is a section header: the line as a whole must read back.
void TstHxuProfileFile::entryLineReadingAsHeaderIsRefused()
{
    QFETCH(QByteArray, Before);
    QFETCH(QString, Key);
    QFETCH(QString, Value);
    WriteFile(Before);
    TProfileFile Profile(Path());
    // The value before the refused write, "1" or the default, must still read the same afterwards.
    const QString Old = Profile.ReadString(QStringLiteral("S"), Key, QStringLiteral("default"));
    QVERIFY(!Profile.WriteString(QStringLiteral("S"), Key, Value));
    QCOMPARE(ReadFile(), Before);
    QCOMPARE(Profile.ReadString(QStringLiteral("S"), Key, QStringLiteral("default")), Old);
    // The key itself is writable, with a value that keeps its line an entry.
    QVERIFY(Profile.WriteString(QStringLiteral("S"), Key, QStringLiteral("b")));
    QCOMPARE(Profile.ReadString(QStringLiteral("S"), Key, QStringLiteral("default")), QStringLiteral("b"));
}

void TstHxuProfileFile::leadingFeffIsText_data()
{
    const QString Feff(QChar(0xFEFF));
    QTest::addColumn<QString>("Section");
    QTest::addColumn<QString>("Key");
    QTest::addColumn<QString>("Value");
    QTest::newRow("value") << "S"
                           << "key" << Feff + QStringLiteral("v");
    QTest::newRow("value of U+FEFF only") << "S"
                                          << "key" << Feff;
    QTest::newRow("key") << "S" << Feff + QStringLiteral("key") << "v";
    QTest::newRow("section") << Feff + QStringLiteral("S") << "key"
                             << "v";
}

// Inside the file a U+FEFF is text, not a byte-order mark: names and values keep it, and a name
// with it differs from the one without.
void TstHxuProfileFile::leadingFeffIsText()
{
    QFETCH(QString, Section);
    QFETCH(QString, Key);
    QFETCH(QString, Value);
    // At the start of the file those three bytes are the byte-order mark and are not part of
    // "[S]".
    WriteFile("\xEF\xBB\xBF[S]\nkey=plain\n");
    TProfileFile Profile(Path());
    QVERIFY(Profile.WriteString(Section, Key, Value));
    QCOMPARE(Profile.ReadString(Section, Key, QStringLiteral("default")), Value);
    QVERIFY(Profile.ReadSectionNames().contains(Section));
    QVERIFY(Profile.ReadSectionKeys(Section).contains(Key));
    if (Section != QLatin1String("S") || Key != QLatin1String("key"))
        QCOMPARE(Profile.ReadString(QStringLiteral("S"), QStringLiteral("key"), QString()),
                 QStringLiteral("plain"));
}

void TstHxuProfileFile::writesKeepCrAtTheEndOfALine_data()
{
    QTest::addColumn<QByteArray>("Before");
    QTest::addColumn<QString>("Section");
    QTest::addColumn<QByteArray>("After");
    // The final "z=3\r" keeps its CR, gains LF, and the new line takes the first line's LF.
    QTest::newRow("last line of a LF file")
        << QByteArray("[S]\nk=1\nz=3\r") << "S" << QByteArray("[S]\nk=1\nz=3\r\nn=1\n");
    // "[]1" heads a section with an empty name, the text after ']' being dropped, so n=1 is added
    // behind "k=2\r".
    QTest::newRow("last line, nameless section")
        << QByteArray("[]1\nk=2\r") << "" << QByteArray("[]1\nk=2\r\nn=1\n");
    // The first line ends in CR LF, so the new header and entry both get CR LF.
    QTest::newRow("CR LF file, new section")
        << QByteArray("[S]\r\nk=1\r") << "T" << QByteArray("[S]\r\nk=1\r\n[T]\r\nn=1\r\n");
    // The CR also survives on a comment line.
    QTest::newRow("comment line") << QByteArray("[S]\nk=1\n;\r") << "T"
                                  << QByteArray("[S]\nk=1\n;\r\n[T]\nn=1\n");
}

// A last line that ends in CR without LF keeps its CR when a line is added behind it: the CR may be
// its text's own, and a rewrite keeps every kept line byte for byte.
void TstHxuProfileFile::writesKeepCrAtTheEndOfALine()
{
    QFETCH(QByteArray, Before);
    QFETCH(QString, Section);
    QFETCH(QByteArray, After);
    WriteFile(Before);
    TProfileFile Profile(Path());
    QVERIFY(Profile.WriteString(Section, QStringLiteral("n"), QStringLiteral("1")));
    QCOMPARE(ReadFile(), After);
    // Parsing the result and serializing it returns the same bytes, so the CR does not change
    // meaning on a second rewrite.
    QCOMPARE(TProfileText::Parse(After).Serialize(), After);
}

void TstHxuProfileFile::writesKeepEachLinesEnd()
{
    // Lines keep their own ends, a last line without one gets one, new lines take the first line's.
    WriteFile("[A]\nx=1\r\n; note\r\n[B]\r\ny=2\nz=3");
    TProfileFile Profile(Path());
    // "y=5" keeps its own LF, and the unterminated "z=3" gains the first line's LF.
    QVERIFY(Profile.WriteString(QStringLiteral("B"), QStringLiteral("y"), QStringLiteral("5")));
    QCOMPARE(ReadFile(), QByteArray("[A]\nx=1\r\n; note\r\n[B]\r\ny=5\nz=3\n"));
    // w=4 goes after x=1 with LF, taken from the first line, even though x=1 ends in CR LF.
    QVERIFY(Profile.WriteString(QStringLiteral("A"), QStringLiteral("w"), QStringLiteral("4")));
    QVERIFY(Profile.DeleteKey(QStringLiteral("B"), QStringLiteral("z")));
    QCOMPARE(ReadFile(), QByteArray("[A]\nx=1\r\nw=4\n; note\r\n[B]\r\ny=5\n"));
}

QTEST_GUILESS_MAIN(TstHxuProfileFile)
#include "tst_hxuprofilefile.moc"
