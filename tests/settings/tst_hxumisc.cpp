/*
 * Tests the hook-based helpers in HxuMisc: nested wait cursors, a stack of status texts, message
 * boxes with and without registered hooks, a check mark flash, and the setup of the registry and
 * INI settings stores. init registers wait cursor and status text hooks that log each call into
 * FCalls, so each test compares that log with the sequence it expects. cleanup clears every hook
 * and pops leftover status texts, since all of these stay registered between tests.
 */
#include "settings/HxuMisc.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

class TstHxuMisc : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void waitCursorNests();
    void statusTextsFormAStack();
    void msgBox3WithoutHookShowsNotice_data();
    void msgBox3WithoutHookShowsNotice();
    void msgBoxOwnedPrefersTheOwnBox();
    void msgBoxWithoutHookRefuses_data();
    void msgBoxWithoutHookRefuses();
    void flashCheckMarkShowsAndHides();
    void initSettingsPlacesBothStores();
    void initSettingsDefaultsFollowTheProgram();

private:
    QStringList FCalls;
};

void TstHxuMisc::init()
{
    FCalls.clear();
    RegisterWaitCursorProcs([this] { FCalls << QStringLiteral("wait"); },
                            [this] { FCalls << QStringLiteral("arrow"); });
    RegisterStatusTextProcs(
        [this](const QString &Text, TAlignment Align, QObject *) {
            // Logs the text and the alignment as an int, which gives the 0 and 1 seen in
            // statusTextsFormAStack and the 2 in flashCheckMarkShowsAndHides.
            FCalls << QStringLiteral("show %1 %2").arg(Text).arg(int(Align));
        },
        [this] { FCalls << QStringLiteral("hide"); });
}

void TstHxuMisc::cleanup()
{
    RegisterWaitCursorProcs({}, {});
    RegisterStatusTextProcs({}, {});
    RegisterMsgBoxProcs({}, {}, {});
    RegisterMessageBeepProc({});
    // The hide hook is already cleared at this point, so these pops log nothing; they only leave
    // an empty stack for the next test.
    while (StatusTextCount() > 0)
        PopStatusText();
}

void TstHxuMisc::waitCursorNests()
{
    BeginWaitCursor();
    BeginWaitCursor();
    // Every begin calls the wait hook, but an end that leaves the count above zero calls nothing.
    // Only the end that reaches zero restores the arrow.
    EndWaitCursor();
    QCOMPARE(FCalls, QStringList({"wait", "wait"}));
    EndWaitCursor();
    QCOMPARE(FCalls.last(), QStringLiteral("arrow"));
    // One end too many restores again and leaves the count at zero, not below.
    EndWaitCursor();
    QCOMPARE(FCalls, QStringList({"wait", "wait", "arrow", "arrow"}));
    QCOMPARE(WaitCursorCount(), 0);
    {
        // The count rises for the lifetime of Busy and falls again when the block ends.
        TWaitCursor Busy;
        QCOMPARE(WaitCursorCount(), 1);
    }
    QCOMPARE(WaitCursorCount(), 0);
}

void TstHxuMisc::statusTextsFormAStack()
{
    PushStatusText(QStringLiteral("Verbinde"), nullptr, taLeftJustify);
    PushStatusText(QStringLiteral("Sende"), nullptr, taRightJustify);
    // Each pop shows the text now on top, or hides when the stack is empty. The third pop, on an
    // empty stack, hides again and leaves the count at 0.
    PopStatusText();
    PopStatusText();
    PopStatusText();
    QCOMPARE(FCalls, QStringList({"show Verbinde 0", "show Sende 1", "show Verbinde 0", "hide", "hide"}));
    QCOMPARE(StatusTextCount(), 0);
}

void TstHxuMisc::msgBox3WithoutHookShowsNotice_data()
{
    QTest::addColumn<QString>("Headline");
    QTest::addColumn<QString>("Expected");
    // The expected notice starts with the error that MsgBox3Proc is not defined. Then comes the
    // headline, underlined with six dashes for its six letters, followed by the message, the
    // button captions and CANCELLED, all separated by CRLF.
    const QString Tail = QStringLiteral("Port belegt\r\nButtons: Ja|Nein\r\n\r\nCANCELLED");
    QTest::newRow("headline") << QStringLiteral("Fehler")
                              << QStringLiteral("Error in HxuMisc: MsgBox3Proc not defined.\r\n\r\n"
                                                "Fehler\r\n\u2013\u2013\u2013\u2013\u2013\u2013\r\n") +
                                     Tail;
    QTest::newRow("no headline") << QString()
                                 << QStringLiteral("Error in HxuMisc: MsgBox3Proc not defined.\r\n\r\n") +
                                        Tail;
}

void TstHxuMisc::msgBox3WithoutHookShowsNotice()
{
    QFETCH(QString, Headline);
    QFETCH(QString, Expected);
    QString Shown;
    int ShownFlags = -1;
    // Only the plain box hook is registered, so MsgBox3 shows its notice through that hook. It
    // answers IDCANCEL even though the plain hook returns IDOK.
    RegisterMsgBoxProcs(
        [&](const QString &Text, int Flags, QObject *) {
            Shown = Text;
            ShownFlags = Flags;
            return HxuWin::IDOK;
        },
        {}, {});
    QVERIFY(!HasMsgBox3Proc());
    QCOMPARE(MsgBox3(Headline, QStringLiteral("Port belegt"), QStringLiteral("Ja|Nein"), HxuWin::MB_YESNO,
                     nullptr),
             HxuWin::IDCANCEL);
    QCOMPARE(Shown, Expected);
    // The notice is shown with flags 48, not the MB_YESNO that the caller passed.
    QCOMPARE(ShownFlags, 48);
}

void TstHxuMisc::msgBoxOwnedPrefersTheOwnBox()
{
    QStringList Seen;
    TMsgBoxProc Plain = [&](const QString &Text, int Flags, QObject *) {
        Seen << QStringLiteral("plain %1 %2").arg(Text).arg(Flags);
        return HxuWin::IDOK;
    };
    TMsgBox3Proc Own = [&](const QString &Headline, const QString &Message, const QString &Buttons, int Flags,
                           QObject *Owner) {
        Seen << QStringLiteral("own [%1] %2 [%3] %4 %5")
                    .arg(Headline, Message, Buttons)
                    .arg(Flags)
                    .arg(Owner == this);
        return HxuWin::IDYES;
    };
    // With only the plain hook, MsgBoxOwned hands its text to that hook. Once the own hook is
    // registered as the third argument, it takes over instead and is given an empty headline,
    // empty buttons, the flags and the owner, and its answer is returned.
    RegisterMsgBoxProcs(Plain, {}, {});
    QCOMPARE(MsgBoxOwned(QStringLiteral("Text"), HxuWin::MB_ICONWARNING, this), HxuWin::IDOK);
    RegisterMsgBoxProcs(Plain, {}, Own);
    QCOMPARE(MsgBoxOwned(QStringLiteral("Text"), HxuWin::MB_YESNO, this), HxuWin::IDYES);
    QCOMPARE(Seen, QStringList({"plain Text 48", "own [] Text [] 4 1"}));
}

void TstHxuMisc::msgBoxWithoutHookRefuses_data()
{
    QTest::addColumn<int>("Flags");
    QTest::addColumn<int>("Expected");
    // With no hook registered, MsgBox answers without asking: IDOK for an OK box, and IDCANCEL
    // wherever there is a cancel button. A yes/no box gets IDNO even when the first button is the
    // default, and abort/retry/ignore gets IDABORT.
    QTest::newRow("ok") << (HxuWin::MB_OK | HxuWin::MB_ICONINFORMATION) << HxuWin::IDOK;
    QTest::newRow("ok cancel") << HxuWin::MB_OKCANCEL << HxuWin::IDCANCEL;
    QTest::newRow("yes no, yes default") << (HxuWin::MB_YESNO | HxuWin::MB_DEFBUTTON1) << HxuWin::IDNO;
    QTest::newRow("yes no cancel") << HxuWin::MB_YESNOCANCEL << HxuWin::IDCANCEL;
    QTest::newRow("abort retry ignore") << HxuWin::MB_ABORTRETRYIGNORE << HxuWin::IDABORT;
}

void TstHxuMisc::msgBoxWithoutHookRefuses()
{
    QFETCH(int, Flags);
    QFETCH(int, Expected);
    QCOMPARE(MsgBox(QStringLiteral("Frage ohne Bildschirm"), Flags), Expected);
}

void TstHxuMisc::flashCheckMarkShowsAndHides()
{
    RegisterMessageBeepProc([this] { FCalls << QStringLiteral("beep"); });
    FlashCheckMark();
    // The flash beeps, shows a check mark with alignment value 2, and then hides it again.
    QCOMPARE(FCalls, QStringList({"beep", QStringLiteral("show \u2713 2"), "hide"}));
}

void TstHxuMisc::initSettingsPlacesBothStores()
{
    QTemporaryDir Dir;
    // Points the registry store at a hive inside the temporary folder, so the real settings are
    // never touched.
    qputenv("SERTAVO_CONFIG_DIR", QFile::encodeName(Dir.filePath(QStringLiteral("hive"))));
    // Both stores must start empty, and the test resets them at the end so the next test starts
    // the same way.
    QVERIFY(!RegSettings && !IniSettings);
    InitSettings(QStringLiteral("Software/Vorlix/Sertavo"), false, Dir.filePath(QStringLiteral("x.ini")));
    // The key gets a backslash at both ends as its prefix. With false as the second argument, only
    // the registry store writes defaults back.
    QCOMPARE(RegSettings->KeyPrefix(), QStringLiteral("\\Software\\Vorlix\\Sertavo\\"));
    QCOMPARE(RegSettings->Root(), hkCurrentUser);
    QCOMPARE(RegSettings->Win32Root(), rr6432);
    QVERIFY(RegSettings->WriteBack());
    QVERIFY(!IniSettings->WriteBack());
    QCOMPARE(IniSettings->Filename(), Dir.filePath(QStringLiteral("x.ini")));
    // Reading an absent value returns the default that follows the last \r, 9600 here, and
    // write-back stores that default.
    QCOMPARE(RegSettings->RdInteger(QStringLiteral("COM Port\rLast BaudRate\r9600")), 9600);
    // The written-back default is in the hive once the store has flushed.
    RegSettings->Flush();
    QVERIFY(TRegistrySettings::KeyExists(QStringLiteral("Software/Vorlix/Sertavo/COM Port"), hkCurrentUser));
    // The INI store does not write back, so its file is never created.
    QVERIFY(!QFile::exists(IniSettings->Filename()));

    // A second call replaces both stores.
    InitSettings(QStringLiteral("Software/Vorlix/Other"), true, Dir.filePath(QStringLiteral("y.ini")));
    QCOMPARE(RegSettings->KeyPrefix(), QStringLiteral("\\Software\\Vorlix\\Other\\"));
    QVERIFY(IniSettings->WriteBack());
    RegSettings.reset();
    IniSettings.reset();
}

void TstHxuMisc::initSettingsDefaultsFollowTheProgram()
{
    QTemporaryDir Dir;
    qputenv("SERTAVO_CONFIG_DIR", QFile::encodeName(Dir.filePath(QStringLiteral("hive"))));
    // With no key and no INI name, the key is named after the program's file name, and the INI
    // file is the program's full path plus .ini.
    InitSettings(QString(), false);
    const QFileInfo Program(QCoreApplication::applicationFilePath());
    QCOMPARE(RegSettings->KeyPrefix(), QStringLiteral("\\Software\\Vorlix\\%1\\").arg(Program.fileName()));
    QCOMPARE(IniSettings->Filename(), Program.absoluteFilePath() + QStringLiteral(".ini"));
    RegSettings.reset();
    IniSettings.reset();
}

QTEST_GUILESS_MAIN(TstHxuMisc)
#include "tst_hxumisc.moc"
