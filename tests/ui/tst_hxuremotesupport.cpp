/*
 * Tests the remote-support launcher: quoting of command-line values, identifying a client by its
 * file name, building proxy parameters, choosing between the INI and registry proxy settings by
 * priority, searching the program folder before the desktop, asking to download when no client is
 * found, and maximizing the main window. init gives every test and data row new program and
 * desktop folders and a fresh settings store. Clients are shell scripts that record their
 * arguments in args.txt, and RecordedArgs waits for that file. Recorder, installed for http and
 * https, captures every URL the launcher opens.
 */
#include "UrlRecorder.h"
#include "lang/HxuDmLang.h"
#include "settings/HxuMisc.h"
#include "settings/HxuSettings.h"
#include "ui/HxuFrmMsgBox.h"
#include "ui/HxuRemoteSupport.h"
#include "ui/HxuVCL.h"

#include "TestCommon.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Sets priority 1 and leaves the port unset, so Server carries any port itself.
TProxySettings Proxy(const QString &Server, const QString &User = {}, const QString &Password = {})
{
    TProxySettings P;
    P.Proxy = Server;
    P.User = User;
    P.Password = Password;
    P.Priority = 1;
    return P;
}

void Touch(const QString &Name)
{
    // Creates an empty file; only its existence matters, and it is closed when F goes out of
    // scope.
    QFile F(Name);
    QVERIFY(F.open(QIODevice::WriteOnly));
}

// A stand-in client: writes each argument it was started with on a line of args.txt beside it.
void WriteFakeProgram(const QString &FileName)
{
    QFile F(FileName);
    QVERIFY(F.open(QIODevice::WriteOnly));
    // The arguments go to args.txt.tmp, which is then renamed, so args.txt appears only once it is
    // complete.
    F.write("#!/bin/sh\n"
            "out=\"$(dirname \"$0\")/args.txt\"\n"
            ": > \"$out.tmp\"\n"
            "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$out.tmp\"; done\n"
            "mv \"$out.tmp\" \"$out\"\n");
    F.close();
    // Owner execute permission lets the launcher start the script.
    QVERIFY(F.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

// The arguments the fake client in Folder recorded, once it has run.
QStringList RecordedArgs(const QString &Folder)
{
    QFile F(QDir(Folder).filePath("args.txt"));
    // Polls for up to 20 seconds; the marker strings make the comparison fail with a readable
    // value instead of an empty list, which some rows expect.
    if (!TestCommon::waitUntil([&F] { return F.exists(); }, 20000))
        return {QStringLiteral("<not started>")};
    if (!F.open(QIODevice::ReadOnly))
        return {QStringLiteral("<unreadable>")};
    QStringList Args = QString::fromUtf8(F.readAll()).split(QLatin1Char('\n'));
    // Drops the empty piece after the last newline: "a\nb\n" gives a, b and "", then a and b,
    // while an empty file gives no arguments.
    Args.removeLast();
    return Args;
}

// The five proxy entries of one store as a test row gives them; a null priority is left unset.
struct TProxyRow
{
    // A null QString means the key is not written at all, while an empty one is written with an
    // empty value.
    QString Server, Port, User, Password, Priority;
};

void WriteIni(const QString &FileName, const TProxyRow &Row)
{
    QFile F(FileName);
    QVERIFY(F.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QString Text = QStringLiteral("[Remote Support]\n");
    const QList<QPair<QString, QString>> Pairs = {{"Proxy Server", Row.Server},
                                                  {"Proxy Server Port", Row.Port},
                                                  {"Proxy Server Username", Row.User},
                                                  {"Proxy Server Password", Row.Password},
                                                  {"Proxy Server Priority", Row.Priority}};
    for (const auto &[Name, Value] : Pairs)
        if (!Value.isNull())
            Text += Name + QLatin1Char('=') + Value + QLatin1Char('\n');
    F.write(Text.toUtf8());
}

// The registry keeps the priority as a number, as the program's own write-back stores it.
void WriteRegistry(const TProxyRow &Row)
{
    // Clears the section first, so no entry from an earlier row remains.
    RegSettings->DelSection(QStringLiteral("Remote Support"));
    const QList<QPair<QString, QString>> Texts = {{"Proxy Server", Row.Server},
                                                  {"Proxy Server Port", Row.Port},
                                                  {"Proxy Server Username", Row.User},
                                                  {"Proxy Server Password", Row.Password}};
    for (const auto &[Name, Value] : Texts)
        if (!Value.isNull())
            RegSettings->WrString(QStringLiteral("Remote Support\r") + Name, Value);
    if (!Row.Priority.isNull())
        RegSettings->WrInteger(QStringLiteral("Remote Support\rProxy Server Priority"), Row.Priority.toInt());
}

} // namespace

// Registers the row type so that QTest columns can hold it.
Q_DECLARE_METATYPE(TProxyRow)

class TstHxuRemoteSupport : public QObject
{
    Q_OBJECT
    QTemporaryDir Dir;
    // These three paths are reset by init for each test and data row.
    QString ProgramFolder;
    QString DesktopFolder;
    QString IniName;
    UrlRecorder Recorder;

private slots:
    void initTestCase()
    {
        QVERIFY(Dir.isValid());
        // Handlers for both schemes send every opened URL to Recorder's open slot instead of a
        // browser.
        for (const char *Scheme : {"http", "https"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(Scheme), &Recorder, "open");
    }

    void cleanupTestCase()
    {
        for (const char *Scheme : {"http", "https"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(Scheme));
    }

    void init()
    {
        // A static counter gives every round its own prog and desk folders, so an args.txt left by
        // an earlier round cannot satisfy RecordedArgs.
        static int Round = 0;
        ++Round;
        ProgramFolder = Dir.filePath(QStringLiteral("prog%1/").arg(Round));
        DesktopFolder = Dir.filePath(QStringLiteral("desk%1/").arg(Round));
        QVERIFY(QDir().mkpath(ProgramFolder));
        QVERIFY(QDir().mkpath(DesktopFolder));
        IniName = ProgramFolder + QStringLiteral("Sertavo.ini");
        InitSettings(QStringLiteral("Software/Vorlix/TstRemoteSupport"), false, IniName);
        // The registry section is cleared as well, since registry values remain from round to
        // round.
        RegSettings->DelSection(QStringLiteral("Remote Support"));
        Recorder.Opened.clear();
        // Removes any message box callbacks that an earlier test registered.
        RegisterMsgBoxProcs(nullptr, nullptr, nullptr);
    }

    void quoteIfNeeded_data()
    {
        QTest::addColumn<QString>("Value");
        QTest::addColumn<QString>("Expected");
        // A null value stays null and is not turned into an empty pair of quotes.
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("plain") << QStringLiteral("proxy:8080") << QStringLiteral("proxy:8080");
        QTest::newRow("blank") << QStringLiteral("a b") << QStringLiteral("\"a b\"");
        QTest::newRow("quote") << QStringLiteral("a\"b") << QStringLiteral("\"a\"\"b\"");
        // Quotes are doubled first and the result then wrapped: `" x` becomes `"" x` and then `"""
        // x"`.
        QTest::newRow("quote and blank") << QStringLiteral("\" x") << QStringLiteral("\"\"\" x\"");
    }
    void quoteIfNeeded()
    {
        QFETCH(QString, Value);
        QFETCH(QString, Expected);
        // QuoteIfNeeded changes its argument in place.
        QuoteIfNeeded(Value);
        QCOMPARE(Value, Expected);
    }

    void programIndex_data()
    {
        QTest::addColumn<QString>("FileName");
        QTest::addColumn<int>("Index");
        QTest::newRow("first") << QStringLiteral("/opt/x/TeamViewerQS.exe") << 0;
        // Only the file name counts, without regard to case; an unknown or empty name gives index
        // 0.
        QTest::newRow("second, other case") << QStringLiteral("/home/u/Desktop/fastclient.EXE") << 1;
        // The folder's name matches the second client, but the file's does not, so the index is 0.
        QTest::newRow("folder named like it") << QStringLiteral("/FastClient.exe/other.exe") << 0;
        QTest::newRow("unknown") << QStringLiteral("/opt/x/tool") << 0;
        QTest::newRow("empty") << QString() << 0;
    }
    void programIndex()
    {
        QFETCH(QString, FileName);
        QFETCH(int, Index);
        QCOMPARE(RemoteSupportProgramIndex(FileName), Index);
    }

    // The command line of each client, in its Windows text form and as the argument list it is
    // started with.
    void parameters_data()
    {
        QTest::addColumn<int>("Index");
        QTest::addColumn<QString>("Server");
        QTest::addColumn<QString>("User");
        QTest::addColumn<QString>("Password");
        QTest::addColumn<QString>("CommandLine");
        QTest::addColumn<QStringList>("Args");
        // Index 0 takes flag and value as separate arguments; the command-line text quotes a value
        // as QuoteIfNeeded does, while the argument list keeps it unquoted.
        QTest::newRow("TeamViewer, user with a blank")
            << 0 << "10.1.2.3:8080"
            << "a b"
            << ""
            << "--ProxyIP 10.1.2.3:8080 --ProxyUser \"a b\""
            << QStringList{"--ProxyIP", "10.1.2.3:8080", "--ProxyUser", "a b"};
        QTest::newRow("FastClient, no user") << 1 << "10.1.2.3:8080"
                                             << ""
                                             << ""
                                             << "/proxy:10.1.2.3:8080" << QStringList{"/proxy:10.1.2.3:8080"};
        QTest::newRow("TeamViewer, all three")
            << 0 << "proxy"
            << "u"
            << "p\"w d"
            << "--ProxyIP proxy --ProxyUser u --ProxyPassword \"p\"\"w d\""
            << QStringList{"--ProxyIP", "proxy", "--ProxyUser", "u", "--ProxyPassword", "p\"w d"};
        // The password with blanks and a semicolon is quoted in the text form but reaches the
        // client unchanged as a single argument.
        QTest::newRow("FastClient, password only") << 1 << "p:3128"
                                                   << ""
                                                   << "s3;rm -rf ~"
                                                   << "/proxy:p:3128 /proxypass:\"s3;rm -rf ~\""
                                                   << QStringList{"/proxy:p:3128", "/proxypass:s3;rm -rf ~"};
        // With no server, user and password are dropped and no parameters are built.
        QTest::newRow("no proxy, no parameters") << 0 << ""
                                                 << "u"
                                                 << "p"
                                                 << "" << QStringList{};
    }
    void parameters()
    {
        QFETCH(int, Index);
        QFETCH(QString, Server);
        QFETCH(QString, User);
        QFETCH(QString, Password);
        QFETCH(QString, CommandLine);
        QFETCH(QStringList, Args);
        QCOMPARE(RemoteSupportParameters(Index, Proxy(Server, User, Password)), CommandLine);
        QCOMPARE(RemoteSupportArguments(Index, Proxy(Server, User, Password)), Args);
    }

    void findProgramPrefersTheFirstRow()
    {
        QTemporaryDir Dir;
        const QString Folder = Dir.path() + QLatin1Char('/');
        // No client gives an empty result; once both exist, the first table row wins.
        QCOMPARE(FindRemoteSupportProgram(Folder), QString());
        Touch(Folder + "FastClient.exe");
        QCOMPARE(FindRemoteSupportProgram(Folder), Folder + "FastClient.exe");
        Touch(Folder + "TeamViewerQS.exe");
        QCOMPARE(FindRemoteSupportProgram(Folder), Folder + "TeamViewerQS.exe");
    }

    void findProgramIgnoresFoldersAndEmptyNames()
    {
        QTemporaryDir Dir;
        // A folder bearing a client's name does not count, and an empty folder argument finds
        // nothing.
        QVERIFY(QDir(Dir.path()).mkdir("TeamViewerQS.exe"));
        QCOMPARE(FindRemoteSupportProgram(Dir.path()), QString());
        QCOMPARE(FindRemoteSupportProgram(QString()), QString());
    }

    void startsTheClientWithTheChosenProxy_data()
    {
        QTest::addColumn<QString>("Program");
        QTest::addColumn<TProxyRow>("Ini");
        QTest::addColumn<TProxyRow>("Reg");
        QTest::addColumn<QStringList>("Args");
        // Every field is null, so nothing is written to that store.
        const TProxyRow None;
        QTest::newRow("TeamViewer, INI, user with a blank")
            << "TeamViewerQS.exe" << TProxyRow{"10.1.2.3", "8080", "a b", "", {}} << None
            << QStringList{"--ProxyIP", "10.1.2.3:8080", "--ProxyUser", "a b"};
        QTest::newRow("FastClient, registry, no user")
            << "FastClient.exe" << None << TProxyRow{"10.1.2.3", "8080", "", "", {}}
            << QStringList{"/proxy:10.1.2.3:8080"};
        // A registry priority of 0 turns that store off, so no proxy arguments are given.
        QTest::newRow("registry with priority 0 is ignored")
            << "TeamViewerQS.exe" << None << TProxyRow{"r.example", "3128", "", "", "0"} << QStringList{};
        // With equal priorities the INI settings are used.
        QTest::newRow("equal priorities: the INI file wins")
            << "TeamViewerQS.exe" << TProxyRow{"i.example", "", "", "", "1"}
            << TProxyRow{"r.example", "", "", "", "1"} << QStringList{"--ProxyIP", "i.example"};
        // The INI row has no priority key, and the registry's priority 2 wins over it.
        QTest::newRow("higher registry priority wins")
            << "FastClient.exe" << TProxyRow{"i.example", "", "", "", {}}
            << TProxyRow{"r.example", "81", "u", "p w;$(id)", "2"}
            << QStringList{"/proxy:r.example:81", "/proxyuser:u", "/proxypass:p w;$(id)"};
        // An INI file with a priority but neither server nor port counts as having no proxy, so
        // the registry's server is used.
        QTest::newRow("INI priority without a proxy is no proxy")
            << "TeamViewerQS.exe" << TProxyRow{"", "", "u", "p", "9"}
            << TProxyRow{"r.example", "", "", "", {}} << QStringList{"--ProxyIP", "r.example"};
        // A port alone is passed as the proxy value, with no colon.
        QTest::newRow("port only") << "TeamViewerQS.exe" << TProxyRow{"", "3128", "", "", {}} << None
                                   << QStringList{"--ProxyIP", "3128"};
        // The client is still started, just with no arguments.
        QTest::newRow("nothing configured") << "FastClient.exe" << None << None << QStringList{};
    }
    void startsTheClientWithTheChosenProxy()
    {
        QFETCH(QString, Program);
        QFETCH(TProxyRow, Ini);
        QFETCH(TProxyRow, Reg);
        QFETCH(QStringList, Args);
        WriteFakeProgram(ProgramFolder + Program);
        WriteIni(IniName, Ini);
        WriteRegistry(Reg);
        StartRemoteSupportIn(ProgramFolder, DesktopFolder);
        QCOMPARE(RecordedArgs(ProgramFolder), Args);
        // When a client is found, no URL is opened.
        QVERIFY(Recorder.Opened.isEmpty());
    }

    void programFolderBeforeDesktop()
    {
        // The program folder is searched first, even though the desktop holds the first-row
        // client.
        WriteFakeProgram(DesktopFolder + "TeamViewerQS.exe");
        WriteFakeProgram(ProgramFolder + "FastClient.exe");
        WriteIni(IniName, TProxyRow{"p", "", "", "", {}});
        StartRemoteSupportIn(ProgramFolder, DesktopFolder);
        QCOMPARE(RecordedArgs(ProgramFolder), QStringList{"/proxy:p"});
        // The desktop copy never ran.
        QVERIFY(!QFile::exists(DesktopFolder + "args.txt"));
    }

    void desktopWhenTheProgramFolderHasNone()
    {
        WriteFakeProgram(DesktopFolder + "TeamViewerQS.exe");
        WriteIni(IniName, TProxyRow{"p", "", "", "", {}});
        StartRemoteSupportIn(ProgramFolder, DesktopFolder);
        QCOMPARE(RecordedArgs(DesktopFolder), (QStringList{"--ProxyIP", "p"}));
    }

    void desktopFolderComesFromTheUserDirs()
    {
        // A name other than "Desktop" shows that the path is read from user-dirs.dirs.
        const QString Desktop = Dir.filePath(QStringLiteral("Schreibtisch"));
        QVERIFY(QDir().mkpath(Desktop));
        const QString Config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        QVERIFY(QDir().mkpath(Config));
        QFile F(Config + QStringLiteral("/user-dirs.dirs"));
        QVERIFY(F.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // One line in the XDG_DESKTOP_DIR="path" form.
        F.write("XDG_DESKTOP_DIR=\"" + Desktop.toUtf8() + "\"\n");
        F.close();
        // The result has a trailing slash added.
        QCOMPARE(UserDesktopFolder(), Desktop + "/");
        // Removed, so later tests do not read this desktop setting.
        QFile::remove(F.fileName());
    }

    // The registry store writes the defaults back; the INI store, created without write-back, is not
    // touched at all.
    void firstStartCreatesTheRegistryEntriesOnly()
    {
        WriteFakeProgram(ProgramFolder + "TeamViewerQS.exe");
        StartRemoteSupportIn(ProgramFolder, DesktopFolder);
        // Nothing configured, so the client runs with no arguments.
        QCOMPARE(RecordedArgs(ProgramFolder), QStringList{});
        QStringList Names;
        RegSettings->GetSubEntries(QStringLiteral("Remote Support"), Names);
        // First start writes the five entries that WriteIni also names.
        QCOMPARE(Names.size(), 5);
        // With write-back off, the read cannot store anything itself; a result of 1 rather than 7
        // shows that 1 was the stored value.
        RegSettings->SetWriteBack(false);
        QCOMPARE(RegSettings->RdInteger(QStringLiteral("Remote Support\rProxy Server Priority\r7")), 1);
        // The INI file is never created.
        QVERIFY(!QFile::exists(IniName));
    }

    void questionWithTheCustomButtons_data()
    {
        QTest::addColumn<int>("Answer");
        QTest::addColumn<bool>("Opens");
        // An answer of -1 opens the support page; -2 and 2 do not.
        QTest::newRow("Zum Download") << -1 << true;
        QTest::newRow("Abbrechen") << -2 << false;
        QTest::newRow("closed") << 2 << false;
    }
    void questionWithTheCustomButtons()
    {
        QFETCH(int, Answer);
        QFETCH(bool, Opens);
        QStringList Asked;
        int AskedFlags = 0;
        // Only the third callback is set, so the launcher asks its question with the custom
        // buttons.
        RegisterMsgBoxProcs(nullptr, nullptr,
                            [&](const QString &Headline, const QString &Message, const QString &Buttons,
                                int Flags, QObject *) {
                                Asked << Headline << Message << Buttons;
                                AskedFlags = Flags;
                                return Answer;
                            });
        StartRemoteSupportIn(ProgramFolder, DesktopFolder);
        // Buttons are separated by '|' and carry & accelerators.
        QCOMPARE(Asked, (QStringList{"Fernwartungs-Programm herunterladen?",
                                     "Das Programm für die Fernwartung konnte nicht gefunden werden.\r\n\r\n"
                                     "Möchten Sie nun zur Support-Homepage von Vorlix, um das Programm "
                                     "herunterzuladen?",
                                     "Zum &Download|&Abbrechen"}));
        QCOMPARE(AskedFlags, 48);
        QCOMPARE(Recorder.Opened, Opens ? QList<QUrl>{QUrl(StrVorlixSupportUrl)} : QList<QUrl>{});
    }

    void questionWithoutTheCustomButtons_data()
    {
        QTest::addColumn<int>("Answer");
        QTest::addColumn<bool>("Opens");
        QTest::newRow("OK") << 1 << true;
        QTest::newRow("Cancel") << 2 << false;
    }
    void questionWithoutTheCustomButtons()
    {
        QFETCH(int, Answer);
        QFETCH(bool, Opens);
        QString Asked;
        int AskedFlags = 0;
        // Only the first callback is set; this plain question opens the page on 1 and not on 2.
        RegisterMsgBoxProcs(
            [&](const QString &Text, int Flags, QObject *) {
                Asked = Text;
                AskedFlags = Flags;
                return Answer;
            },
            nullptr, nullptr);
        StartRemoteSupportIn(ProgramFolder, DesktopFolder);
        QVERIFY(Asked.startsWith(
            "Das Programm für die Fernwartung konnte nicht gefunden werden.\r\n\r\nMöchten"));
        QCOMPARE(AskedFlags, 49);
        QCOMPARE(Recorder.Opened, Opens ? QList<QUrl>{QUrl(StrVorlixSupportUrl)} : QList<QUrl>{});
    }

    // The program's own message box asks with the two custom buttons.
    void questionInTheMessageBox_data()
    {
        QTest::addColumn<QString>("Button");
        QTest::addColumn<bool>("Opens");
        QTest::newRow("Zum Download") << "Zum &Download" << true;
        QTest::newRow("Abbrechen") << "&Abbrechen" << false;
    }
    void questionInTheMessageBox()
    {
        QFETCH(QString, Button);
        QFETCH(bool, Opens);
        // Installs the program's real message box, so a modal dialog actually opens.
        InstallMsgBoxHooks();
        QStringList Captions;
        // The zero-delay timer fires inside the modal dialog's event loop, after
        // StartRemoteSupportIn has opened it; only visible buttons are recorded.
        QTimer::singleShot(0, this, [&] {
            QWidget *Box = QApplication::activeModalWidget();
            if (!Box)
                return;
            QPushButton *Chosen = nullptr;
            for (QPushButton *B : Box->findChildren<QPushButton *>())
                if (B->isVisible()) {
                    Captions << B->text();
                    if (B->text() == Button)
                        Chosen = B;
                }
            if (Chosen)
                Chosen->click();
            else
                Box->close(); // the comparison of the captions below tells what was missing
        });
        StartRemoteSupportIn(ProgramFolder, DesktopFolder);
        // Sorted, since the order findChildren returns is not fixed.
        Captions.sort();
        QCOMPARE(Captions, (QStringList{"&Abbrechen", "Zum &Download"}));
        QCOMPARE(Recorder.Opened, Opens ? QList<QUrl>{QUrl(StrVorlixSupportUrl)} : QList<QUrl>{});
    }

    // The support staff see the program maximized, unless its window cannot be resized.
    void startMaximizesAResizableMainWindow_data()
    {
        QTest::addColumn<bool>("FixedSize");
        QTest::newRow("sizeable") << false;
        QTest::newRow("fixed size") << true;
    }
    void startMaximizesAResizableMainWindow()
    {
        QFETCH(bool, FixedSize);
        QWidget Main;
        Main.setObjectName(QStringLiteral("FrmMain"));
        if (FixedSize)
            Main.setFixedSize(300, 200);
        SetApplicationMainForm(&Main);
        WriteFakeProgram(ProgramFolder + "TeamViewerQS.exe");
        StartRemoteSupportIn(ProgramFolder, DesktopFolder);
        QCOMPARE(RecordedArgs(ProgramFolder), QStringList{});
        // Only the resizable window ends up maximized.
        QCOMPARE(bool(Main.windowState() & Qt::WindowMaximized), !FixedSize);
        // Unregistered before Main goes out of scope, so later tests do not see a destroyed main
        // form.
        SetApplicationMainForm(nullptr);
    }
};

QTEST_MAIN(TstHxuRemoteSupport)
#include "tst_hxuremotesupport.moc"
