/*
 * Tests the message box: MsgBox, MsgBox3, TFrmMsgBox::Execute and WrapTextToWidth. Because these
 * block in a modal loop, each test first queues an action with whenShown, which waits for the
 * modal dialog, inspects its children by object name and closes it by key, click or done(). The
 * action stores what it saw in locals of the test, which are compared after the call returns.
 * Tests that change the active language set German again before their checks.
 */
#include "lang/HxuDmLang.h"
#include "settings/HxuMisc.h"
#include "ui/HxuFrmMsgBox.h"
#include "ui/HxuVCL.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>

using TBoxAction = std::function<void(QDialog *box)>;

// Runs `action` on the message box as soon as it is shown modally. Should the action leave the box
// open, it is closed after a while with 999 so that a failing test cannot hang.
static void whenShown(TBoxAction action)
{
    // No parent; the timer deletes itself with deleteLater once it has run the action.
    auto *poll = new QTimer;
    poll->setInterval(5);
    // Shared, so the count survives across the copies of the lambda Qt holds.
    auto polls = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, [poll, action, polls] {
        auto *box = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        // Keys reach the box only once it is the active window.
        if (!box || !box->isVisible() || (QApplication::activeWindow() != box && ++*polls < 200))
            return;
        poll->stop();
        poll->deleteLater();
        // QPointer, because the action or the end of the modal call may destroy the box before the
        // fallback fires.
        QPointer<QDialog> guard(box);
        action(box);
        // Three seconds after the action returns, a box that is still visible is ended with 999,
        // which fails every result comparison.
        QTimer::singleShot(3000, [guard] {
            if (guard && guard->isVisible())
                guard->done(999);
        });
    });
    poll->start();
}

// Looks up a child of the box by object name; returns nullptr if none of that type has the name.
template <typename T> static T *child(QDialog *box, const char *name)
{
    return box->findChild<T *>(QLatin1String(name));
}

class TstHxuFrmMsgBox : public QObject
{
    Q_OBJECT
private slots:
    // Installed once before the first box is shown.
    void initTestCase() { InstallUiHooks(); }

    // A warning with only OK shows one German "&OK" button, hides the other two and the
    // don't-show-again panel, keeps the close button and shows an icon.
    void warningWithGermanOkReturnsOneOnEsc()
    {
        QStringList captions;
        bool closeBox = false, icon = false, buttonsHidden = false;
        whenShown([&](QDialog *box) {
            captions << child<QPushButton>(box, "Button1")->text();
            buttonsHidden = !child<QPushButton>(box, "Button2")->isVisible() &&
                            !child<QPushButton>(box, "Button3")->isVisible() &&
                            !child<QWidget>(box, "PnlDsa")->isVisible();
            closeBox = box->windowFlags() & Qt::WindowCloseButtonHint;
            icon = !child<QLabel>(box, "ImgIcon")->pixmap().isNull();
            QTest::keyClick(box, Qt::Key_Escape);
        });
        // Esc on an OK-only box returns IDOK.
        QCOMPARE(MsgBox(QStringLiteral("Bitte den COM-Port angeben."), HxuWin::MB_ICONWARNING), HxuWin::IDOK);
        QCOMPARE(captions, QStringList{QStringLiteral("&OK")});
        QVERIFY(buttonsHidden);
        QVERIFY(closeBox);
        QVERIFY(icon);
    }

    // The box takes the widget named FrmMain as parent and is centred on it.
    void ownerIsTheMainForm()
    {
        QWidget mainForm;
        mainForm.setObjectName(QStringLiteral("FrmMain"));
        mainForm.setGeometry(100, 100, 500, 400);
        mainForm.show();
        QWidget *owner = nullptr;
        QPoint centre;
        whenShown([&](QDialog *box) {
            owner = box->parentWidget();
            centre = box->geometry().center();
            box->done(0);
        });
        MsgBox(QStringLiteral("x"), HxuWin::MB_OK);
        QCOMPARE(owner, &mainForm);
        // A few pixels of slack for rounding in the centring.
        QVERIFY((centre - mainForm.frameGeometry().center()).manhattanLength() <= 4);
    }

    // Custom captions return -1 for the first button and -2 for the second; the close button
    // returns 2.
    void customButtons_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("result");
        QTest::newRow("first") << "click1" << -1;
        QTest::newRow("second") << "click2" << -2;
        QTest::newRow("Esc triggers the last caption") << "esc" << -2;
        QTest::newRow("close box") << "close" << 2;
        QTest::newRow("Enter on the default button") << "enter" << -1;
    }
    void customButtons()
    {
        QFETCH(QString, action);
        QFETCH(int, result);
        QStringList captions;
        whenShown([&](QDialog *box) {
            auto *b1 = child<QPushButton>(box, "Button1");
            auto *b2 = child<QPushButton>(box, "Button2");
            captions << b1->text() << b2->text();
            QVERIFY(!child<QPushButton>(box, "Button3")->isVisible());
            if (action == QLatin1String("click1"))
                QTest::mouseClick(b1, Qt::LeftButton);
            else if (action == QLatin1String("click2"))
                QTest::mouseClick(b2, Qt::LeftButton);
            else if (action == QLatin1String("esc"))
                QTest::keyClick(box, Qt::Key_Escape);
            else if (action == QLatin1String("enter"))
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            else
                box->close();
        });
        QCOMPARE(MsgBox3(QStringLiteral("Frage"), QStringLiteral("Weiter?"), QStringLiteral("Yes|No"),
                         HxuWin::MB_ICONWARNING, nullptr),
                 result);
        QCOMPARE(captions, (QStringList{QStringLiteral("Yes"), QStringLiteral("No")}));
    }

    // The flag values select a standard button set; 7 is not a set and falls back to OK.
    void standardSets_data()
    {
        QTest::addColumn<int>("flags");
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<QList<int>>("results");
        QTest::addColumn<int>("escResult"); // 0: Esc does nothing
        QTest::newRow("OK") << 0 << QStringList{"&OK"} << QList<int>{1} << 1;
        QTest::newRow("unknown set as OK") << 7 << QStringList{"&OK"} << QList<int>{1} << 1;
        QTest::newRow("OK Cancel") << 1 << QStringList{"&OK", "&Abbrechen"} << QList<int>{1, 2} << 2;
        QTest::newRow("Abort Retry Ignore")
            << 2 << QStringList{"&Abbrechen", "&Wiederholen", "&Ignorieren"} << QList<int>{3, 4, 5} << 0;
        QTest::newRow("Yes No Cancel")
            << 3 << QStringList{"&Ja", "&Nein", "&Abbrechen"} << QList<int>{6, 7, 2} << 2;
        QTest::newRow("Yes No") << 4 << QStringList{"&Ja", "&Nein"} << QList<int>{6, 7} << 7;
        QTest::newRow("Retry Cancel")
            << 5 << QStringList{"&Wiederholen", "&Abbrechen"} << QList<int>{4, 2} << 2;
    }
    void standardSets()
    {
        QFETCH(int, flags);
        QFETCH(QStringList, captions);
        QFETCH(QList<int>, results);
        QFETCH(int, escResult);
        // Buttons are filled from Button1 onward; unused ones stay hidden.
        const char *names[] = {"Button1", "Button2", "Button3"};
        // One box per button: clicking the i-th button must return the i-th result.
        for (int i = 0; i < captions.size(); ++i) {
            QStringList shown;
            // i is captured by value, so each queued action clicks its own button.
            whenShown([&, i](QDialog *box) {
                for (const char *name : names)
                    if (child<QPushButton>(box, name)->isVisible())
                        shown << child<QPushButton>(box, name)->text();
                QTest::mouseClick(child<QPushButton>(box, names[i]), Qt::LeftButton);
            });
            QCOMPARE(MsgBox(QStringLiteral("Text"), flags), results.at(i));
            QCOMPARE(shown, captions);
        }
        // A last box checks Esc and the close button for the set.
        bool stillOpen = false, closeBox = true;
        whenShown([&](QDialog *box) {
            closeBox = box->windowFlags() & Qt::WindowCloseButtonHint;
            QTest::keyClick(box, Qt::Key_Escape);
            // For abort/retry/ignore, Esc and close are both ignored and the box stays open until
            // a button is clicked; Button2 is Retry, result 4.
            if (escResult == 0) {
                box->close(); // Alt+F4 and the window manager's close end here
                stillOpen = box->isVisible();
                QTest::mouseClick(child<QPushButton>(box, "Button2"), Qt::LeftButton);
            }
        });
        const int result = MsgBox(QStringLiteral("Text"), flags);
        if (escResult == 0) {
            QVERIFY(stillOpen);
            QVERIFY(!closeBox);
            QCOMPARE(result, 4);
        } else {
            QVERIFY(closeBox);
            QCOMPARE(result, escResult);
        }
    }

    void defaultButtonHasFocus_data()
    {
        QTest::addColumn<int>("flags");
        QTest::addColumn<QString>("focused");
        QTest::newRow("first") << HxuWin::MB_YESNOCANCEL << "Button1";
        QTest::newRow("second") << (HxuWin::MB_YESNOCANCEL | HxuWin::MB_DEFBUTTON2) << "Button2";
        QTest::newRow("third") << (HxuWin::MB_YESNOCANCEL | HxuWin::MB_DEFBUTTON3) << "Button3";
        // DEFBUTTON3 with only two buttons falls back to the first.
        QTest::newRow("third missing") << (HxuWin::MB_YESNO | HxuWin::MB_DEFBUTTON3) << "Button1";
    }
    void defaultButtonHasFocus()
    {
        QFETCH(int, flags);
        QFETCH(QString, focused);
        QString name;
        whenShown([&](QDialog *box) {
            // Waits, because focus can arrive just after the box becomes active.
            QTRY_VERIFY(QApplication::focusWidget());
            name = QApplication::focusWidget()->objectName();
            box->done(0);
        });
        MsgBox(QStringLiteral("Text"), flags);
        QCOMPARE(name, focused);
    }

    // The widest caption sets the width of every button: its text width plus two scale units.
    void wideCaptionWidensAllButtons()
    {
        const QString wide = QStringLiteral("Einstellungen übernehmen");
        QRect g1, g2, g3;
        int expected = 0;
        whenShown([&](QDialog *box) {
            g1 = child<QPushButton>(box, "Button1")->geometry();
            g2 = child<QPushButton>(box, "Button2")->geometry();
            g3 = child<QPushButton>(box, "Button3")->geometry();
            // ScaleUnit depends on the box's screen; the expected sizes are multiples of it.
            const int u = ScaleUnit(box->screen());
            expected = QFontMetrics(box->font()).horizontalAdvance(wide) + 2 * u;
            // Without the check box the box is as wide as its buttons need, with the top margin on the right.
            QCOMPARE(box->width(), g3.right() + 1 + 16 * u / 4);
            box->done(0);
        });
        MsgBox3(QString(), QStringLiteral("x"), QStringLiteral("Ok|") + wide + QStringLiteral("|C"), 0,
                nullptr);
        QCOMPARE(g1.width(), expected);
        QCOMPARE(g2.width(), expected);
        // The gap between buttons is 16 pixels, not scaled.
        QCOMPARE(g2.left() - g1.right() - 1, 16);
        QCOMPARE(g3.left() - g2.right() - 1, 16);
    }

    // The copy gives the texts before wrapping, with CRLF line ends; a tab becomes "^I", trailing
    // blanks and empty lines are dropped, and headline and message are separated by an empty line.
    void copyGivesTheUnwrappedTexts_data()
    {
        QTest::addColumn<QString>("headline");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("copied");
        QTest::newRow("tab escaped") << "a\tb  \n\n"
                                     << ""
                                     << "a^Ib\r\n";
        QTest::newRow("headline and message") << "Head"
                                              << "line 1\rline 2\n"
                                              << "Head\r\n\r\nline 1\r\nline 2\r\n";
        QTest::newRow("message only becomes headline") << ""
                                                       << "only"
                                                       << "only\r\n";
        // 60 'w' replaced by "word " gives 300 characters, long enough to be wrapped on screen.
        const QString longText =
            QString(60, QLatin1Char('w')).replace(QLatin1Char('w'), QStringLiteral("word "));
        QTest::newRow("wrapped text copied unwrapped")
            << longText.trimmed() << "" << longText.trimmed() + "\r\n";
    }
    void copyGivesTheUnwrappedTexts()
    {
        QFETCH(QString, headline);
        QFETCH(QString, message);
        QFETCH(QString, copied);
        // Each row runs twice: once with Ctrl+C and once through the Copy item of the context
        // menu.
        for (const bool viaMenu : {false, true}) {
            QApplication::clipboard()->clear();
            whenShown([&](QDialog *box) {
                if (viaMenu) {
                    auto *paintBox = child<QWidget>(box, "PaintBox");
                    // Sent directly to the text widget, as a right-click would, opening the menu
                    // at that point.
                    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(2, 2),
                                                paintBox->mapToGlobal(QPoint(2, 2)));
                    QApplication::sendEvent(paintBox, &menuEvent);
                    auto *menu = box->findChild<QMenu *>(QStringLiteral("MnuText"));
                    QTRY_VERIFY(menu->isVisible());
                    QAction *copy = box->findChild<QAction *>(QStringLiteral("MnuCopy"));
                    QCOMPARE(copy->text(), QStringLiteral("&Kopieren"));
                    // The action is clicked at the centre of its place in the menu.
                    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(copy).center());
                } else {
                    QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
                }
                // Esc returns IDOK, so the Execute result can be checked too.
                QTest::keyClick(box, Qt::Key_Escape);
            });
            QCOMPARE(TFrmMsgBox::Execute(headline, message, HxuWin::MB_OK), HxuWin::IDOK);
            QCOMPARE(QApplication::clipboard()->text(), copied);
        }
    }

    // A headline of only blanks and line breaks still leaves the text area at its design height of
    // 33 units.
    void blankHeadlineKeepsDesignHeight()
    {
        int areaHeight = 0;
        whenShown([&](QDialog *box) {
            areaHeight = child<QScrollArea>(box, "ScrollBox")->height();
            box->done(0);
        });
        TFrmMsgBox::Execute(QStringLiteral("  \r\n \n"), QString(), HxuWin::MB_OK);
        QCOMPARE(areaHeight, 33 * ScaleUnit(QGuiApplication::primaryScreen()) / 4);
    }

    // 400 lines are taller than any screen, so the box is capped and the text area scrolls.
    void tallTextScrollsWithinTheScreen()
    {
        QStringList lines;
        for (int i = 0; i < 400; ++i)
            lines << QStringLiteral("Zeile %1").arg(i);
        int areaH = 0, areaW = 0, paintW = 0, screenH = 0, clientH = 0;
        bool bar = false;
        whenShown([&](QDialog *box) {
            auto *area = child<QScrollArea>(box, "ScrollBox");
            areaH = area->height();
            areaW = area->width();
            paintW = child<QWidget>(box, "PaintBox")->width();
            bar = area->verticalScrollBar()->isVisible();
            screenH = box->screen()->geometry().height();
            clientH = box->height();
            box->done(0);
        });
        TFrmMsgBox::Execute(QStringLiteral("Kopf"), lines.join(QLatin1Char('\n')), HxuWin::MB_OK);
        QVERIFY(bar);
        QVERIFY(areaH > 33);
        QVERIFY(clientH < screenH);
        // The text widget gives up exactly the scroll bar's width.
        QCOMPARE(paintW, areaW - QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    }

    // The widest line must stay visible next to the vertical scroll bar, not under it.
    void scrollBarStandsBesideTheLines()
    {
        // one line wider than the buttons need, but narrow enough not to be wrapped
        const QFontMetrics Metrics(QApplication::font());
        QString wide;
        // Adds 'm' until one more would reach 300 pixels, so the line is just under 300 pixels
        // wide.
        while (Metrics.horizontalAdvance(wide + QLatin1Char('m')) < 300)
            wide += QLatin1Char('m');
        QStringList lines{wide};
        for (int i = 0; i < 200; ++i)
            lines << QStringLiteral("Zeile %1").arg(i);
        int areaW = 0, paintW = 0, barW = 0, textW = 0;
        whenShown([&](QDialog *box) {
            auto *area = child<QScrollArea>(box, "ScrollBox");
            areaW = area->width();
            paintW = child<QWidget>(box, "PaintBox")->width();
            barW = area->verticalScrollBar()->isVisible() ? area->verticalScrollBar()->width() : 0;
            textW = QFontMetrics(box->font()).horizontalAdvance(wide);
            box->done(0);
        });
        TFrmMsgBox::Execute(QStringLiteral("Kopf"), lines.join(QLatin1Char('\n')), HxuWin::MB_OK);
        QVERIFY(barW > 0);
        QVERIFY2(paintW >= textW, qPrintable(QStringLiteral("%1 < %2").arg(paintW).arg(textW)));
        // The text and the bar fit side by side inside the area.
        QVERIFY(paintW + barW <= areaW);
    }

    // A don't-show-again text shows the panel with an unchecked box; the checked state is written
    // back through the reference.
    void dontShowAgainBox()
    {
        int width = 0;
        bool shownChecked = true;
        whenShown([&](QDialog *box) {
            auto *check = child<QCheckBox>(box, "ChkDsa");
            QVERIFY(child<QWidget>(box, "PnlDsa")->isVisible());
            QCOMPARE(check->text(), QStringLiteral("Nicht mehr zeigen"));
            shownChecked = check->isChecked();
            width = box->width();
            // Clicked near the left edge, where the check indicator is.
            QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(5, check->height() / 2));
            QTest::keyClick(box, Qt::Key_Escape);
        });
        bool dsa = false;
        QCOMPARE(TFrmMsgBox::Execute(QStringLiteral("x"), QString(), HxuWin::MB_OK,
                                     QStringLiteral("Nicht mehr zeigen"), dsa),
                 HxuWin::IDOK);
        QVERIFY(!shownChecked);
        QVERIFY(dsa);
        // With the panel the box has its fixed width of 481 units.
        QCOMPARE(width, 481 * ScaleUnit(QGuiApplication::primaryScreen()) / 4);
    }

    // The headline is painted in the colour (9, 83, 128), and text in the dark font colour appears
    // only below it.
    void headlineIsDarkBlueAboveTheMessage()
    {
        QImage image;
        whenShown([&](QDialog *box) {
            image = child<QWidget>(box, "PaintBox")->grab().toImage();
            box->done(0);
        });
        TFrmMsgBox::Execute(QStringLiteral("HHHHHHHH"), QStringLiteral("mmmm"), HxuWin::MB_OK);
        int blueRows = 0, blueBottom = -1, darkTop = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Rows are scanned top to bottom; the first headline-coloured pixel marks the row
                // and ends the scan of that row.
                if (c == QColor(9, 83, 128)) {
                    blueBottom = y;
                    ++blueRows;
                    break;
                }
                // The first dark pixel below a headline row marks the top of the message.
                if (c.lightness() < 60 && c != QColor(9, 83, 128) && darkTop < 0 && blueBottom >= 0)
                    darkTop = y;
            }
        QVERIFY(blueRows > 0);
        QVERIFY(darkTop > blueBottom); // the message in the font colour follows below the headline
    }

    void blinkingIcon()
    {
        bool hidden = false, back = false;
        whenShown([&](QDialog *box) {
            auto *icon = child<QLabel>(box, "ImgIcon");
            // The icon must disappear and come back while the box is open; QTRY waits up to its
            // default timeout for each.
            QTRY_VERIFY(!icon->isVisible());
            hidden = true;
            QTRY_VERIFY(icon->isVisible());
            back = true;
            box->done(0);
        });
        // The error icon with blinking and flashing.
        TFrmMsgBox::Execute(QStringLiteral("x"), QString(), HxuWin::MB_ICONERROR, moBlink | moFlash);
        QVERIFY(hidden);
        QVERIFY(back);
    }

    // English buttons for language 2; language 3 has no button texts of its own and shows German.
    void buttonCaptionsFollowTheLanguage_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("cancel");
        QTest::newRow("English") << 2 << "&Cancel";
        QTest::newRow("Russian falls back to German") << 3 << "&Abbrechen";
        QTest::newRow("German") << 1 << "&Abbrechen";
    }
    void buttonCaptionsFollowTheLanguage()
    {
        QFETCH(int, language);
        QFETCH(QString, cancel);
        DmLangHxu()->LangDisp->SetActiveLanguage(language);
        QString caption;
        whenShown([&](QDialog *box) {
            caption = child<QPushButton>(box, "Button2")->text();
            box->done(0);
        });
        MsgBox(QStringLiteral("x"), HxuWin::MB_OKCANCEL);
        // German again before the comparison, so a failure does not leave English active for the
        // later tests.
        DmLangHxu()->LangDisp->SetActiveLanguage(1);
        QCOMPARE(caption, cancel);
    }

    // Widths are in characters of a monospace font, so each row's break is predictable.
    void wrapTextToWidth_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("chars"); // width in characters of a fixed-width font
        QTest::addColumn<QString>("wrapped");
        QTest::newRow("fits") << "short" << 10 << "short";
        QTest::newRow("at blank") << "aaaa bbbb cccc" << 10 << "aaaa bbbb\r\ncccc";
        QTest::newRow("after punctuation") << "aaaa/bbbbbbbbb" << 10 << "aaaa/\r\nbbbbbbbbb";
        // A blank is taken as break point before a later punctuation mark.
        QTest::newRow("blank wins over punctuation") << "aa bb/ccccccc" << 10 << "aa\r\nbb/ccccccc";
        QTest::newRow("at opening bracket") << "aaaaa(bbbbbb" << 10 << "aaaaa(\r\nbbbbbb";
        QTest::newRow("at comma") << "aaaaaa,bbbbbb" << 10 << "aaaaaa,\r\nbbbbbb";
        // With no break character the line is cut after exactly ten characters.
        QTest::newRow("no break character") << "abcdefghijklmno" << 10 << "abcdefghij\r\nklmno";
        QTest::newRow("empty lines kept, trailing removed") << "a\n\nb\r\n\r\n  " << 10 << "a\r\n\r\nb";
        // The blank after "a" is used; the rest is still 12 characters and is cut after ten.
        QTest::newRow("blank near the start") << "a bcdefghijklm" << 10 << "a\r\nbcdefghijk\r\nlm";
        // The leading blank is not used as a break; the line is cut after ten characters and the
        // blank is dropped.
        QTest::newRow("no break in the first fifth") << " bcdefghijklmn" << 10 << "bcdefghij\r\nklmn";
    }
    void wrapTextToWidth()
    {
        QFETCH(QString, text);
        QFETCH(int, chars);
        QFETCH(QString, wrapped);
        // Monospace, so ten 'x' give the width of any ten characters.
        QFont font(QStringLiteral("DejaVu Sans Mono"));
        font.setStyleHint(QFont::Monospace);
        font.setPixelSize(12);
        const QFontMetrics fm(font);
        QCOMPARE(WrapTextToWidth(fm, text, fm.horizontalAdvance(QString(chars, QLatin1Char('x')))), wrapped);
    }
};

QTEST_MAIN(TstHxuFrmMsgBox)
#include "tst_hxufrmmsgbox.moc"
