/*
 * Tests the popup message window: its size rules on a 96 dpi screen, where its text sits, how it
 * trims text, the status-text stack that shows and hides it, and the nested wait cursor. main
 * either runs the test class or, given exactly the argument --block-with-popup, runs
 * BlockWithPopup instead. That second mode is for visibleWhileTheCallerBlocks, which starts this
 * same binary through a script in an X11 session and reads the POPUP line it prints. cleanup hides
 * the popup after every test, so each test starts with no instance.
 */
#include "TestCommon.h"
#include "X11Session.h"

#include "settings/HxuMisc.h"
#include "ui/HxuFrmPopupMsg.h"
#include "ui/HxuVCL.h"

#include <QApplication>
#include <QImage>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <cstdio>

namespace {

// With --block-with-popup: a black main window, then the status text "✓" over it while the
// program blocks, as the check-mark flash does; prints where the popup is and its colour.
int BlockWithPopup()
{
    // Done first, as initTestCase does for the suite, so that PushStatusText below reaches the
    // popup.
    InstallUiHooks();
    QWidget Main;
    Main.setWindowTitle(QStringLiteral("Sertavo popup test"));
    QPalette Black = Main.palette();
    Black.setColor(QPalette::Window, Qt::black);
    // The main window is black, so any part of the popup left unpainted reads as black and fails
    // the face check against BgColor.
    Main.setPalette(Black);
    Main.setAutoFillBackground(true);
    Main.resize(640, 480);
    SetApplicationMainForm(&Main);
    Main.show();
    // Exit code 2 marks a window that never got exposed; the parent test accepts only 0.
    if (!QTest::qWaitForWindowExposed(&Main))
        return 2;
    QTest::qWait(500);
    PushStatusText(QString(QChar(0x2713)), nullptr, taCenter);
    const TFrmPopupMsg *Popup = TFrmPopupMsg::Instance();
    // Global coordinates, so the parent can find the popup directly in the screenshot's pixels.
    const QRect Where(Popup->mapToGlobal(QPoint(0, 0)), Popup->size());
    // Prints one line "POPUP x y w h r g b", eight space-separated fields, which the parent splits
    // and checks for exactly eight.
    std::printf("POPUP %d %d %d %d %d %d %d\nBLOCKING\n", Where.x(), Where.y(), Where.width(), Where.height(),
                Popup->BgColor().red(), Popup->BgColor().green(), Popup->BgColor().blue());
    std::fflush(stdout);
    // Sleeps without running the event loop, so whatever is on screen during these 2.5 seconds was
    // painted before PushStatusText returned.
    QThread::msleep(2500);
    PopStatusText();
    return 0;
}

} // namespace

class TstHxuFrmPopupMsg : public QObject
{
    Q_OBJECT
private:
    // The primary screen's geometry is the monitor size that the expected popup sizes are computed
    // from.
    static QRect monitor() { return QGuiApplication::primaryScreen()->geometry(); }

private slots:
    void initTestCase() { InstallUiHooks(); }
    // Hide also drops the instance, as hideAndShowAgain shows.
    void cleanup() { TFrmPopupMsg::Hide(); }

    void oneWordGetsAQuarterOfTheMonitor()
    {
        TFrmPopupMsg::ShowMsg(QStringLiteral("Moment"));
        TFrmPopupMsg *popup = TFrmPopupMsg::Instance();
        QVERIFY(popup && popup->isVisible());
        QCOMPARE(popup->objectName(), QStringLiteral("FrmPopupMsg"));
        // The design width, 392 pixels on a screen of 96 dpi (the offscreen one), is the floor:
        // the window only grows.
        QCOMPARE(qRound(popup->screen()->logicalDotsPerInch()), 96);
        // Width is the larger of 392 and a quarter of the monitor: 1920 pixels wide gives 480,
        // while 1024 gives 256 and so 392.
        QCOMPARE(popup->width(), qMax(392, monitor().width() / 4));
        const QRect text = popup->GetTextRect();
        // A tolerance of 2 pixels allows for integer halving on both sides.
        QVERIFY(qAbs(text.center().y() - popup->height() / 2) <= 2);
        QVERIFY(qAbs(text.center().x() - popup->width() / 2) <= 2);
    }

    void onlyGrows()
    {
        // Two hundred W characters force the width past the 392 floor.
        const QString wide = QString(200, QLatin1Char('W'));
        TFrmPopupMsg::ShowMsg(wide + QStringLiteral("\nzwei\ndrei\nvier"));
        TFrmPopupMsg *popup = TFrmPopupMsg::Instance();
        const QSize big = popup->size();
        QCOMPARE(qRound(popup->screen()->logicalDotsPerInch()), 96);
        QVERIFY(big.width() > 392);
        TFrmPopupMsg::ShowMsg(QStringLiteral("kurz"), nullptr, taLeftJustify);
        QCOMPARE(TFrmPopupMsg::Instance(), popup);
        QCOMPARE(popup->size(), big);
        // A shorter text on the same instance keeps the grown size.
        QCOMPARE(popup->Text(), QStringLiteral("kurz"));
        // Left-justified text starts two line heights in: a line height of 16 gives a left edge of
        // 32.
        QCOMPARE(popup->GetTextRect().left(), 2 * QFontMetrics(popup->font()).height());
    }

    void tallTextIsCutToThreeQuarters()
    {
        QStringList lines;
        for (int i = 0; i < 300; ++i)
            lines << QString::number(i);
        TFrmPopupMsg::ShowMsg(lines.join(QLatin1Char('\n')));
        // Three hundred lines exceed the cap, so the height is three quarters of the monitor in
        // integer arithmetic: 1080 gives 810.
        QCOMPARE(TFrmPopupMsg::Instance()->height(), monitor().height() * 3 / 4);
    }

    // Under a window manager the popup is mapped after show(); painted too early, it stays blank
    // on the screen for the whole blocking call.
    void visibleWhileTheCallerBlocks()
    {
        const QString Missing = TestCommon::x11SessionUnavailable();
        if (!Missing.isEmpty())
            QSKIP(qPrintable(Missing));
        QTemporaryDir Dir;
        QVERIFY(Dir.isValid());
        const QString Shot = Dir.filePath(QStringLiteral("screen.png"));
        QByteArray Output;
        // The script gets this binary, a text output path and the screenshot path; Output receives
        // what the session printed.
        const int Code = TestCommon::runInX11Session({QStringLiteral(SERTAVO_TEST_UI_DIR "/x11_popup.sh"),
                                                      QCoreApplication::applicationFilePath(),
                                                      Dir.filePath(QStringLiteral("out.txt")), Shot},
                                                     Output);
        QCOMPARE(Code, 0);
        // Takes the text from POPUP to the end of that line and splits it on blanks.
        const QList<QByteArray> Fields = Output.mid(Output.indexOf("POPUP")).split('\n').first().split(' ');
        QCOMPARE(Fields.size(), 8);
        const QRect Popup(Fields[1].toInt(), Fields[2].toInt(), Fields[3].toInt(), Fields[4].toInt());
        const QColor Background(Fields[5].toInt(), Fields[6].toInt(), Fields[7].toInt());
        const QImage Screen(Shot);
        QVERIFY(!Screen.isNull());
        // The whole popup must lie inside the screenshot; on failure the session output is shown.
        QVERIFY2(QRect(Screen.rect()).contains(Popup), Output.constData());

        // The popup's face is on the screen, and the check mark on it.
        const QPoint Face(Popup.left() + 4, Popup.top() + 4);
        QCOMPARE(Screen.pixelColor(Face).rgb(), Background.rgb());
        int Ink = 0;
        // Counts pixels darker than mid-grey inside a 2-pixel inset; more than four means the
        // check mark was drawn on the face.
        for (int y = Popup.top() + 2; y < Popup.bottom() - 2; ++y)
            for (int x = Popup.left() + 2; x < Popup.right() - 2; ++x)
                Ink += qGray(Screen.pixel(x, y)) < 128;
        QVERIFY2(Ink > 4, "no check mark drawn");
    }

    void blankLinesAroundAreNotShown()
    {
        // Lines holding only whitespace, before and after the text, are dropped, and so is the
        // blank in front of the word.
        TFrmPopupMsg::ShowMsg(QStringLiteral("\r\n  \n Text\r\n\r\n"));
        QCOMPARE(TFrmPopupMsg::Instance()->Text(), QStringLiteral("Text"));
    }

    void userCannotCloseIt()
    {
        TFrmPopupMsg::ShowMsg(QStringLiteral("busy"));
        // The close request is refused, so the popup stays visible.
        TFrmPopupMsg::Instance()->close();
        QVERIFY(TFrmPopupMsg::Instance()->isVisible());
    }

    void hideAndShowAgain()
    {
        // Hide with no instance does nothing.
        TFrmPopupMsg::Hide(); // nothing to hide
        QVERIFY(!TFrmPopupMsg::Instance());
        TFrmPopupMsg::ShowMsg(QStringLiteral("eins"));
        TFrmPopupMsg::Hide();
        QVERIFY(!TFrmPopupMsg::Instance());
        TFrmPopupMsg::ShowMsg(QStringLiteral("zwei"));
        QCOMPARE(TFrmPopupMsg::Instance()->Text(), QStringLiteral("zwei"));
    }

    void colours()
    {
        TFrmPopupMsg::ShowMsg(QStringLiteral("x"));
        TFrmPopupMsg *popup = TFrmPopupMsg::Instance();
        QVERIFY(popup->BgColor() != QColor(Qt::white));
        const QImage image = popup->grab().toImage();
        // Pixel (0,0) is border and pixel (width/2, 3) is face, so the top border is less than
        // three pixels thick.
        QCOMPARE(image.pixelColor(0, 0).rgb(), popup->BorderColor().rgb());
        QCOMPARE(image.pixelColor(image.width() / 2, 3).rgb(), popup->BgColor().rgb());
    }

    void statusTextStackDrivesThePopup()
    {
        // Each push shows the top text, a pop restores the one below, and the last pop removes the
        // instance.
        PushStatusText(QStringLiteral("Verbinde ..."));
        QCOMPARE(TFrmPopupMsg::Instance()->Text(), QStringLiteral("Verbinde ..."));
        PushStatusText(QStringLiteral("Sende ..."));
        QCOMPARE(TFrmPopupMsg::Instance()->Text(), QStringLiteral("Sende ..."));
        PopStatusText();
        QCOMPARE(TFrmPopupMsg::Instance()->Text(), QStringLiteral("Verbinde ..."));
        PopStatusText();
        QVERIFY(!TFrmPopupMsg::Instance());
        // The check-mark flash leaves no popup behind once it returns.
        FlashCheckMark();
        QVERIFY(!TFrmPopupMsg::Instance());
    }

    void waitCursorHooks()
    {
        // Nesting is counted: after two begins, one end keeps the wait cursor and only the second
        // removes the override.
        BeginWaitCursor();
        BeginWaitCursor();
        QCOMPARE(ScreenCursor(), Qt::WaitCursor);
        EndWaitCursor();
        QCOMPARE(ScreenCursor(), Qt::WaitCursor);
        EndWaitCursor();
        QVERIFY(!QApplication::overrideCursor());
    }
};

int main(int argc, char **argv)
{
    QApplication App(argc, argv);
    // Exactly one extra argument selects the blocking child mode.
    if (argc == 2 && qstrcmp(argv[1], "--block-with-popup") == 0)
        return BlockWithPopup();
    TstHxuFrmPopupMsg Test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&Test, argc, argv);
}
#include "tst_hxufrmpopupmsg.moc"
