/*
 * Tests the about dialog TFrmAbout by pointing it at a small file in a temporary folder via
 * SetProgramFile, calling Fill and then checking its labels, the clipboard text and the URLs it
 * opens. The http, https and file URL handlers are redirected to a recorder for the whole run, so
 * folder clicks are only recorded and nothing is launched. init rewrites the file's bytes and
 * modification time before every test, because tests resize or rewrite it. The CRC cache lives
 * across dialog instances, so the expected CRC stays the nine-byte value even after a test changes
 * the file.
 */
#include "UrlRecorder.h"
#include "lang/HxuDmLang.h"
#include "settings/HxuFiles.h"
#include "settings/HxuMisc.h"
#include "settings/HxuWin32.h"
#include "support/HxuVersion.h"
#include "ui/HxuFrmAbout.h"

#include "TestCommon.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The nine bytes 123456789, whose CRC-32 in the program's variant is 373C5870.
const QByteArray CheckBytes("123456789");
// Upper-case hexadecimal with eight digits, the form both the CRC label and the copied support
// text show.
const QString CheckCrc = QStringLiteral("373C5870");
// Stamped on the file as its modification time, so the "Exe-Datum" line and the release line have
// known text under the German locale.
const QDateTime FixtureTime(QDate(2024, 3, 11), QTime(14, 5, 9));

// The copy buttons and the release-line double-click write to the application clipboard, so the
// tests read their results from there.
QString ClipboardText()
{
    return QGuiApplication::clipboard()->text();
}

// Splits on CRLF only, so a text ending in a line break gives a trailing empty string; this is why
// the expected lists end with "".
QStringList Lines(const QString &Text)
{
    QStringList Result = Text.split(QStringLiteral("\r\n"));
    return Result;
}

} // namespace

// Shared state: Dir lives for the whole run, Fixture is the program file inside it, and Recorder
// collects every URL the dialog opens.
class TstHxuFrmAbout : public QObject
{
    Q_OBJECT
    QTemporaryDir Dir;
    // Named like the application title, so the "Exe-Name" line and LblExeName read "Sertavo".
    QString Fixture;
    // Registered as the handler for the three schemes; its Opened list is cleared by init, so each
    // test sees only its own URLs.
    UrlRecorder Recorder;

    // QVERIFY inside a void helper returns only from the helper on failure; the calling test goes
    // on running.
    void WriteFixture(const QByteArray &Bytes)
    {
        QFile F(Fixture);
        QVERIFY(F.open(QIODevice::WriteOnly | QIODevice::Truncate));
        F.write(Bytes);
        F.close();
        // The file is reopened after writing, because setFileTime needs an open file and any later
        // write would change the time again.
        QVERIFY(F.open(QIODevice::ReadWrite));
        QVERIFY(F.setFileTime(FixtureTime, QFileDevice::FileModificationTime));
    }

public:
    // German regional settings, so that the separators and the date format are known.
    static void initMain() { qputenv("LC_ALL", "de_DE.UTF-8"); }

private slots:
    // Runs once before all tests.
    void initTestCase()
    {
        QVERIFY(Dir.isValid());
        Fixture = Dir.filePath(QStringLiteral("Sertavo"));
        // The handlers stay for the whole run; their object must have an "open" slot that takes a
        // QUrl.
        for (const char *Scheme : {"http", "https", "file"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(Scheme), &Recorder, "open");
    }

    // Runs before every test, so each one starts with the nine check bytes, the fixture as program
    // file, no recorded URLs and no client name.
    void init()
    {
        // sizeText resizes the file and crcIsComputedOncePerRun writes other bytes, so the content
        // is restored each time.
        WriteFixture(CheckBytes);
        TFrmAbout::SetProgramFile(Fixture);
        Recorder.Opened.clear();
        // Only pcNameShowsADifferentClient sets CLIENTNAME; clearing it here keeps the PC label
        // plain in every other test.
        qunsetenv("CLIENTNAME");
    }

    // Leaves no program file and no URL handlers behind for code that runs after the tests.
    void cleanupTestCase()
    {
        TFrmAbout::SetProgramFile(QString());
        for (const char *Scheme : {"http", "https", "file"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(Scheme));
    }

    // Each row gives the version passed to Fill and the text both version labels must show.
    void versionText_data()
    {
        QTest::addColumn<QString>("Version");
        QTest::addColumn<QString>("Shown");
        // Taken from the running program, which carries its version compiled in.
        const QString Build = QString::number(HxuProgramBuild());
        // A version whose last part differs from the build number (the comparison is textual:
        // "1.3.1" with build 1 would count as already carrying it).
        const QString Other = "1.3." + QString::number(HxuProgramBuild() + 1);
        QTest::newRow("caller's version gets the build") << Other << Other + " Build " + Build;
        QTest::newRow("another caller version") << "1.3.0"
                                                << "1.3.0 Build " + Build;
        // The version already ends in the build number, so nothing is appended.
        QTest::newRow("build already there") << "1.3.1." + Build << "1.3.1." + Build;
        // An empty version makes the dialog show the program file's version, which with no program
        // file is the compiled-in one.
        QTest::newRow("no version: the file's") << "" << HxuProgramVersion();
    }
    void versionText()
    {
        QFETCH(QString, Version);
        QFETCH(QString, Shown);
        TFrmAbout::SetProgramFile(QString()); // the running program carries the compiled-in version
        TFrmAbout Box;
        Box.Fill(QStringLiteral("Sertavo"), Version);
        QCOMPARE(Box.LblVersion->text(), Shown);
        QCOMPARE(Box.LblVersion2->text(), Shown);
        // The executable label shows the file's own version whatever the caller passed.
        QCOMPARE(Box.LblExeVersion->text(), HxuProgramVersion());
    }

    // The fixture holds no version information, so the build number is empty: "1.3.1" plus " Build
    // " and nothing more, and the executable version is blank.
    void fileWithoutVersionGetsAnEmptyBuild()
    {
        TFrmAbout Box;
        Box.Fill(QStringLiteral("Sertavo"), QStringLiteral("1.3.1"));
        QCOMPARE(Box.LblVersion->text(), QStringLiteral("1.3.1 Build "));
        QCOMPARE(Box.LblExeVersion->text(), QString());
    }

    // The German locale gives a dot as thousands separator and a comma for decimals; the unit step
    // is 1024: 1536 / 1024 = 1.5 gives "1,5 KB", and 5403464 / 1048576 = 5.15 rounds to "5,2 MB".
    void sizeText_data()
    {
        QTest::addColumn<qint64>("Size");
        QTest::addColumn<QString>("Text");
        QTest::newRow("bytes") << qint64(9) << "9 Bytes = 9 Bytes";
        QTest::newRow("kilobytes") << qint64(1536) << "1.536 Bytes = 1,5 KB";
        QTest::newRow("megabytes") << qint64(5403464) << "5.403.464 Bytes = 5,2 MB";
    }
    // Only the size matters here, so the file is grown or shrunk in place; the content read by the
    // CRC is not checked.
    void sizeText()
    {
        QFETCH(qint64, Size);
        QFETCH(QString, Text);
        QFile F(Fixture);
        // Resizing by name works on the closed QFile; growing pads with zero bytes.
        QVERIFY(F.resize(Size));
        TFrmAbout Box;
        Box.Fill(QStringLiteral("Sertavo"), QStringLiteral("1.3.1"));
        QCOMPARE(Box.LblExeSize->text(), Text);
    }

    // A program file that cannot be read: empty facts, and the CRC link stays for another try while
    // the error goes to the program's error display.
    void unreadableProgramFile()
    {
        // A path that is never created, so every file fact fails while the name still comes from
        // the path.
        TFrmAbout::SetProgramFile(Dir.filePath(QStringLiteral("gone")));
        TFrmAbout Box;
        Box.Fill(QStringLiteral("Sertavo"), QStringLiteral("1.3.1"));
        QCOMPARE(Box.LblExeSize->text(), QString());
        QCOMPARE(Box.LblExeName->text(), QStringLiteral("gone"));
        // Calling OnClick directly lets the exception reach the test instead of passing through
        // the event loop.
        QVERIFY_THROWS_EXCEPTION(EFileError, Box.LblExeCrc32->OnClick()); // the click, without Qt between
        // The label keeps its prompt text, so the user can click again.
        QCOMPARE(Box.LblExeCrc32->text(), QStringLiteral("Ermitteln"));
        // The wait cursor set for the computation is released even though the read failed.
        QCOMPARE(WaitCursorCount(), 0);
    }

    // The client name is appended only when it is set and differs from the computer's name.
    void pcNameShowsADifferentClient_data()
    {
        QTest::addColumn<QByteArray>("Client");
        QTest::addColumn<bool>("Shown");
        QTest::newRow("no client") << QByteArray() << false;
        QTest::newRow("same as the computer") << GetPcName().toUtf8() << false;
        QTest::newRow("other computer") << QByteArray("THINCLIENT7") << true;
    }
    void pcNameShowsADifferentClient()
    {
        QFETCH(QByteArray, Client);
        QFETCH(bool, Shown);
        // An empty row leaves CLIENTNAME unset, as init left it.
        if (!Client.isEmpty())
            qputenv("CLIENTNAME", Client);
        TFrmAbout Box;
        Box.Fill(QStringLiteral("Sertavo"), QStringLiteral("1.3.1"));
        // Expected form: "<pc>, Client: THINCLIENT7" for the third row, the bare PC name
        // otherwise.
        QCOMPARE(Box.LblPcName->text(),
                 Shown ? GetPcName() + ", Client: " + QString::fromUtf8(Client) : GetPcName());
    }

    // The support text: twelve lines of 13-character prefixes with the fixture's facts and its CRC,
    // computed by the copy because nobody asked for it before.
    void copyVersionInfoComputesTheCrcFirst()
    {
        TFrmAbout Box;
        Box.Fill(QStringLiteral("Sertavo"), QStringLiteral("1.3.1"));
        // Before the copy the CRC is not known yet; the label shows its prompt.
        QCOMPARE(Box.LblExeCrc32->text(), QStringLiteral("Ermitteln"));
        QTest::mouseClick(Box.BtnCopyVersionInfo, Qt::LeftButton);
        // The folder line ends in a slash, and the date uses the two-digit-year German format with
        // seconds.
        const QStringList Expected = {
            "Sertavo",
            "Version    : 1.3.1 Build ",
            "Exe-Version: ",
            "Exe-Ordner : " + Dir.path() + "/",
            "Exe-Name   : Sertavo",
            "Exe-Datum  : 11.03.24 14:05:09",
            "Exe-Größe  : 9 Bytes = 9 Bytes",
            "Exe-CRC32  : " + CheckCrc,
            "PC         : " + GetPcName(),
            "OS         : " + Box.LblPcOs->text(),
            "User       : " + GetPcUserName(),
            "Codepage   : 65001",
            "",
        };
        // Lines also yields the empty string after the last CRLF, matched by the final "".
        QCOMPARE(Lines(ClipboardText()), Expected);
        // The OS text ends in "-Bit", and the copied line must repeat it unchanged.
        QVERIFY(Box.LblPcOs->text().endsWith(QLatin1String("-Bit")));
        // The copy also wrote the computed CRC back into the label.
        QCOMPARE(Box.LblExeCrc32->text(), CheckCrc);
    }

    // The full info text is the version info, the extended info, one line per monitor and a time
    // stamp.
    void copyInfoAddsExtendedInfoMonitorsAndTime()
    {
        TFrmAbout Box;
        Box.Fill(QStringLiteral("Sertavo"), QStringLiteral("1.3.1"),
                 QStringLiteral("Lizenz: 42\nModul: Test"));
        // The version info is copied first, so its lines can serve as the reference for the start
        // of the full text.
        QTest::mouseClick(Box.BtnCopyVersionInfo, Qt::LeftButton);
        const QStringList Info = Lines(ClipboardText());
        // The stamp has whole seconds, so one second of slack on each side keeps the comparison
        // stable.
        const QDateTime Before = QDateTime::currentDateTime().addSecs(-1);
        QTest::mouseClick(Box.BtnCopyInfo, Qt::LeftButton);
        const QDateTime After = QDateTime::currentDateTime().addSecs(1);
        // The button is enabled again after the copy.
        QVERIFY(Box.BtnCopyInfo->isEnabled());

        const QStringList Got = Lines(ClipboardText());
        QCOMPARE(Got.mid(0, 12), Info.mid(0, 12));
        QCOMPARE(Got.at(7), "Exe-CRC32  : " + CheckCrc);
        QCOMPARE(Got.at(12), QString()); // the info text's own line end, then the separating one
        // The extended text "Lizenz: 42\nModul: Test" comes with CRLF line ends and is followed by
        // an empty line.
        QCOMPARE(Got.mid(13, 3), (QStringList{"Lizenz: 42", "Modul: Test", ""}));
        const QList<QScreen *> Screens = QGuiApplication::screens();
        // One line per screen, in the order QGuiApplication lists them, in device pixels (logical
        // size times pixel ratio), the primary one marked.
        for (int I = 0; I < Screens.size(); ++I) {
            const QSize S = Screens[I]->geometry().size() * Screens[I]->devicePixelRatio();
            QString Line = QStringLiteral("Monitor %1 x %2").arg(S.width()).arg(S.height());
            if (Screens[I] == QGuiApplication::primaryScreen())
                Line += " (Primärer Monitor)";
            QCOMPARE(Got.at(16 + I), Line);
        }
        // The stamp directly follows the last monitor line.
        const QString Stamp = Got.at(16 + Screens.size());
        const QDateTime Time = QDateTime::fromString(Stamp, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        QVERIFY2(Time.isValid() && Time >= Before && Time <= After, qPrintable(Stamp));
        // 16 fixed lines, one per monitor, the stamp and the empty string after the last CRLF.
        QCOMPARE(Got.size(), 16 + Screens.size() + 2);
        QCOMPARE(Got.last(), QString());
    }

    // The first computation is kept for the rest of the run and is never repeated, even for new
    // dialogs.
    void crcIsComputedOncePerRun()
    {
        TFrmAbout First;
        First.Fill(QStringLiteral("Sertavo"), QStringLiteral("1.3.1"));
        QCOMPARE(First.LblExeCrc32->text(), QStringLiteral("Ermitteln"));
        // The underline and the hand cursor mark the label as clickable while the CRC is still
        // unknown.
        QVERIFY(First.LblExeCrc32->font().underline());
        QCOMPARE(First.LblExeCrc32->cursor().shape(), Qt::PointingHandCursor);
        QTest::mouseClick(First.LblExeCrc32, Qt::LeftButton);
        QCOMPARE(First.LblExeCrc32->text(), CheckCrc);
        // Once the CRC is shown the label no longer looks like a link.
        QVERIFY(!First.LblExeCrc32->font().underline());

        // Other bytes in the file: a second box still shows the CRC of the first computation, at once.
        WriteFixture("abc");
        TFrmAbout Second;
        Second.Fill(QStringLiteral("Sertavo"), QStringLiteral("1.3.1"));
        // The new dialog shows the cached value although the file now holds "abc".
        QCOMPARE(Second.LblExeCrc32->text(), CheckCrc);
        QVERIFY(!Second.LblExeCrc32->font().underline());
        // Clicking does not recompute either.
        QTest::mouseClick(Second.LblExeCrc32, Qt::LeftButton);
        QCOMPARE(Second.LblExeCrc32->text(), CheckCrc);
    }

    // A double-click on any of the three version labels copies a release line and reports it
    // through the status text hook.
    void releaseLineOnDoubleClick()
    {
        QStringList Shown;
        // The first procedure collects every status text shown; the second is a no-op.
        RegisterStatusTextProcs([&Shown](const QString &Text, TAlignment, QObject *) { Shown << Text; },
                                [] {});
        TFrmAbout Box;
        Box.Fill(QStringLiteral("Sertavo"), QStringLiteral("1.3.1"));
        for (const char *Name : {"LblVersion", "LblVersion2", "LblCapVersion2"}) {
            // Clearing first ensures each label's double-click writes the text itself.
            QGuiApplication::clipboard()->clear();
            QTest::mouseDClick(Box.findChild<QWidget *>(Name), Qt::LeftButton);
            // "Release Build" followed by the empty build number, then the file's date in German
            // format, to the minute.
            QCOMPARE(ClipboardText(), QStringLiteral("# Release Build , 11.03.24 14:05"));
        }
        // Exactly one status text per double-click.
        QCOMPARE(Shown, QStringList(3, QStringLiteral("✓")));
        QCOMPARE(StatusTextCount(), 0);
        // Unregistered, so later tests do not write into the local list that goes out of scope.
        RegisterStatusTextProcs(nullptr, nullptr);
    }

    void extendedInfoPageOnlyWhenGiven()
    {
        TFrmAbout Plain;
        Plain.Fill(QStringLiteral("Sertavo"), QStringLiteral("1.3.1"));
        // The fourth tab, the extended info page, is hidden when no extended text is passed.
        QVERIFY(!Plain.PageControl->isTabVisible(3));
        TFrmAbout Extended;
        Extended.Fill(QStringLiteral("Sertavo"), QStringLiteral("1.3.1"), QStringLiteral("a\nb"));
        QVERIFY(Extended.PageControl->isTabVisible(3));
        QCOMPARE(Extended.MmoExtInfo->toPlainText(), QStringLiteral("a\nb"));
        // Showing the extended tab does not change the selected page; the info page stays current.
        QCOMPARE(Extended.PageControl->currentWidget(), Extended.TshInfo);
    }

    // Each row names the widget that has focus when the key is pressed.
    void enterAndEscCloseWithOk_data()
    {
        QTest::addColumn<int>("Key");
        QTest::addColumn<QString>("Focus");
        QTest::newRow("Esc") << int(Qt::Key_Escape) << "BtnCopyInfo";
        QTest::newRow("Enter") << int(Qt::Key_Return) << "BtnRemoteSupport";
        QTest::newRow("Enter on the memo") << int(Qt::Key_Return) << "MmoExtInfo";
    }
    void enterAndEscCloseWithOk()
    {
        QFETCH(int, Key);
        QFETCH(QString, Focus);
        TFrmAbout Box;
        Box.Fill(QStringLiteral("Sertavo"), QStringLiteral("1.3.1"), QStringLiteral("x"));
        Box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&Box));
        QWidget *Target = Box.findChild<QWidget *>(Focus);
        // The memo sits on the extended page, which must be current before the memo can take
        // focus.
        if (Focus == QLatin1String("MmoExtInfo"))
            Box.PageControl->setCurrentWidget(Box.TshExtInfo);
        Target->setFocus();
        int Remote = 0;
        // Counts clicks on the remote support button, so Enter on the focused button is shown to
        // close with OK rather than click it.
        connect(Box.BtnRemoteSupport, &QPushButton::clicked, this, [&Remote] { ++Remote; });
        QTest::keyClick(Target, Qt::Key(Key));
        // Both keys hide the dialog with Accepted.
        QVERIFY(!Box.isVisible());
        QCOMPARE(Box.result(), int(QDialog::Accepted));
        QCOMPARE(Remote, 0);
    }

    // The greeting animation needs the app icon double-clicked before the logo; after that, either
    // picture starts it.
    void greetingNeedsBothPictures()
    {
        TFrmAbout Box;
        Box.Fill(QStringLiteral("Sertavo"), QStringLiteral("1.3.1"));
        Box.show();
        // Three double-clicks on the icon alone start nothing.
        for (int I = 0; I < 3; ++I)
            QTest::mouseDClick(Box.ImgAppIcon, Qt::LeftButton);
        // Lets any timer the clicks may have started run before the label is checked.
        QCoreApplication::processEvents();
        QCOMPARE(Box.LblEe->text(), QString());

        // The text is typed character by character, the first one followed by a "|" cursor.
        QTest::mouseDClick(Box.ImgLogo, Qt::LeftButton);
        QCOMPARE(Box.LblEe->text(), TFrmAbout::Greeting().left(1) + "|");
        // A wait cursor is held while the animation runs.
        QCOMPARE(WaitCursorCount(), 1);
        // The full text appears, then the label empties again and the wait cursor is released.
        QVERIFY(TestCommon::waitUntil([&] { return Box.LblEe->text() == TFrmAbout::Greeting(); }));
        QVERIFY(TestCommon::waitUntil([&] { return Box.LblEe->text().isEmpty(); }));
        QCOMPARE(WaitCursorCount(), 0);

        // From now on either picture brings it back.
        QTest::mouseDClick(Box.ImgAppIcon, Qt::LeftButton);
        QCOMPARE(Box.LblEe->text(), TFrmAbout::Greeting().left(1) + "|");
        // The greeting text is 16 characters long.
        QCOMPARE(TFrmAbout::Greeting().size(), 16);
    }

    // Destroying the dialog in the middle of the animation must release the wait cursor it holds.
    void greetingEndsWithTheBox()
    {
        {
            TFrmAbout Box;
            Box.Fill(QStringLiteral("Sertavo"), QStringLiteral("1.3.1"));
            QTest::mouseDClick(Box.ImgAppIcon, Qt::LeftButton);
            QTest::mouseDClick(Box.ImgLogo, Qt::LeftButton);
            QCOMPARE(WaitCursorCount(), 1);
        }
        QCOMPARE(WaitCursorCount(), 0);
    }

    void programFolderClickOpensItAndClosesTheBox()
    {
        TFrmAbout Box;
        Box.Fill(QStringLiteral("Sertavo"), QStringLiteral("1.3.1"));
        Box.show();
        // The tooltip is the German text, since German is the active language.
        QCOMPARE(Box.LblExePath->toolTip(), QStringLiteral("Klick öffnet Ordner im Explorer"));
        QTest::mouseClick(Box.LblExePath, Qt::LeftButton);
        // The folder URL keeps its trailing slash.
        QCOMPARE(Recorder.Opened, QList<QUrl>{QUrl::fromLocalFile(Dir.path() + "/")});
        // The click also closes the dialog with Accepted.
        QVERIFY(!Box.isVisible());
        QCOMPARE(Box.result(), int(QDialog::Accepted));
    }

    // The click ends the whole program once control is back in its main loop.
    void programFolderClickEndsTheProgram()
    {
        QCoreApplication::processEvents(); // earlier clicks' quit requests, harmless outside a main loop
        bool Clicked = false;
        // The dialog runs inside the main loop started by exec below, so the quit request from the
        // click has a loop to end.
        QTimer::singleShot(0, this, [&] {
            TFrmAbout Box;
            Box.Fill(QStringLiteral("Sertavo"), QStringLiteral("1.3.1"));
            // Queued on the dialog, so the click happens once its own modal loop is running.
            QTimer::singleShot(0, &Box, [&] {
                QTest::mouseClick(Box.LblExePath, Qt::LeftButton);
                Clicked = true;
            });
            Box.exec();
        });
        // After 20 seconds the guard ends the loop with 1, so a click that does not quit fails the
        // test instead of hanging it.
        QTimer Guard;
        Guard.setSingleShot(true);
        connect(&Guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
        Guard.start(20000);
        // A return of 0 means the loop was ended by the quit from the click, not by the guard.
        QCOMPARE(QCoreApplication::exec(), 0);
        QVERIFY(Clicked);
    }

    void tempFolderClickKeepsTheBoxOpen()
    {
        TFrmAbout Box;
        Box.Fill(QStringLiteral("Sertavo"), QStringLiteral("1.3.1"));
        Box.show();
        // The label shows the application's temp folder, which is never empty.
        QVERIFY(!Box.LblPcTempFolder->text().isEmpty());
        QCOMPARE(Box.LblPcTempFolder->text(), GetAppTempFolder());
        QTest::mouseClick(Box.LblPcTempFolder, Qt::LeftButton);
        QCOMPARE(Recorder.Opened, QList<QUrl>{QUrl::fromLocalFile(GetAppTempFolder())});
        // Unlike the program folder, this click leaves the dialog open.
        QVERIFY(Box.isVisible());
    }

    void productLogoKeepsItsRightEdge()
    {
        // The alternative logo fills ImgProductLogo with a picture of the same size as the one in
        // ImgProductLogoAlt.
        TFrmAbout Alt;
        Alt.Fill(QStringLiteral("Sertavo"), QStringLiteral("1.3.1"), {}, TAboutLogo::Alternative());
        QCOMPARE(Alt.ImgProductLogo->pixmap().size(), Alt.ImgProductLogoAlt->pixmap().size());

        TAboutLogo Logo;
        // An uninitialised 50 x 20 pixmap, filled so that it has defined content.
        Logo.Picture = QPixmap(50, 20);
        Logo.Picture.fill(Qt::red);
        TFrmAbout Box;
        Box.Fill(QStringLiteral("Sertavo"), QStringLiteral("1.3.1"), {}, Logo);
        Box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&Box));
        // The label takes the size of the given picture.
        QCOMPARE(Box.ImgProductLogo->size(), QSize(50, 20));
        // The logo stays at the page's right edge, less than 20 pixels away, whatever its width.
        const int RightGap = Box.TshInfo->width() - Box.ImgProductLogo->geometry().right();
        QVERIFY2(RightGap < 20, qPrintable(QString::number(RightGap)));
    }

    void logoSitsAtTheRightOfTheHeader()
    {
        TFrmAbout Box;
        Box.Fill(QStringLiteral("Sertavo"), QStringLiteral("1.3.1"));
        Box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&Box));
        // The space right of the logo equals the PageControl's left margin.
        QCOMPARE(Box.PnlLogo->width() - Box.ImgLogo->geometry().right() - 1, Box.PageControl->x());
        // The logo is centred vertically in a band 61 pixels high, e.g. 5 pixels above a 51-pixel
        // logo.
        QCOMPARE(Box.ImgLogo->y(), (61 - Box.ImgLogo->height()) / 2);
    }

    void followsTheLanguageModule()
    {
        TFrmAbout Box;
        // Language 1, German, is active at the start.
        QCOMPARE(Box.windowTitle(), QStringLiteral("Info"));
        // The open dialog updates its texts when the language changes, without being rebuilt.
        DmLangHxu()->LangDisp->SetActiveLanguage(2);
        QCOMPARE(Box.windowTitle(), QStringLiteral("About"));
        QCOMPARE(Box.PageControl->tabText(1), QStringLiteral("&Version Info"));
        QCOMPARE(Box.BtnRemoteSupport->text(), QStringLiteral("Remote Support"));
        DmLangHxu()->LangDisp->SetActiveLanguage(3); // no Russian texts: the German ones
        QCOMPARE(Box.PageControl->tabText(1), QStringLiteral("&Versions-Info"));
        // German again, so later tests see German texts.
        DmLangHxu()->LangDisp->SetActiveLanguage(1);
        QCOMPARE(Box.BtnCopyVersionInfo->toolTip(),
                 QStringLiteral("Versions-Informationen in Zwischenablage kopieren"));
    }

    // Execute builds, fills and shows the dialog modally and returns its result.
    void executeShowsTheBoxModally()
    {
        QString Title;
        bool ExtVisible = true;
        // The timer fires inside Execute's modal loop, where the dialog is the active modal
        // widget.
        QTimer::singleShot(0, this, [&] {
            auto *Box = qobject_cast<TFrmAbout *>(QApplication::activeModalWidget());
            QVERIFY(Box);
            QVERIFY(QTest::qWaitForWindowActive(Box));
            Title = Box->LblAppTitle->text();
            ExtVisible = Box->PageControl->isTabVisible(3);
            // Esc accepts the dialog, so Execute returns Accepted.
            QTest::keyClick(Box, Qt::Key_Escape);
        });
        QCOMPARE(TFrmAbout::Execute(QStringLiteral("Sertavo"), QStringLiteral("1.3.1")),
                 int(QDialog::Accepted));
        QCOMPARE(Title, QStringLiteral("Sertavo"));
        QVERIFY(!ExtVisible);
        // No wait cursor is left after Execute returns.
        QCOMPARE(WaitCursorCount(), 0);
    }
};

// QTEST_MAIN calls initMain before the application object is created, so LC_ALL applies to it.
QTEST_MAIN(TstHxuFrmAbout)
#include "tst_hxufrmabout.moc"
