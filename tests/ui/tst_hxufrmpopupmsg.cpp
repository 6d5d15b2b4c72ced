#include "settings/HxuMisc.h"
#include "ui/HxuFrmPopupMsg.h"
#include "ui/HxuVCL.h"

#include <QApplication>
#include <QScreen>
#include <QtTest>

class TstHxuFrmPopupMsg : public QObject
{
    Q_OBJECT
private:
    static QRect monitor() { return QGuiApplication::primaryScreen()->geometry(); }

private slots:
    void initTestCase() { InstallUiHooks(); }
    void cleanup() { TFrmPopupMsg::Hide(); }

    void oneWordGetsAQuarterOfTheMonitor()
    {
        TFrmPopupMsg::ShowMsg(QStringLiteral("Moment"));
        TFrmPopupMsg *popup = TFrmPopupMsg::Instance();
        QVERIFY(popup && popup->isVisible());
        QCOMPARE(popup->objectName(), QStringLiteral("FrmPopupMsg"));
        // The design width is the floor: the window only grows.
        const int design = 392 * ScaleUnit(popup->screen()) / 4;
        QCOMPARE(popup->width(), qMax(design, monitor().width() / 4));
        const QRect text = popup->GetTextRect();
        QVERIFY(qAbs(text.center().y() - popup->height() / 2) <= 2);
        QVERIFY(qAbs(text.center().x() - popup->width() / 2) <= 2);
    }

    void onlyGrows()
    {
        const QString wide = QString(200, QLatin1Char('W'));
        TFrmPopupMsg::ShowMsg(wide + QStringLiteral("\nzwei\ndrei\nvier"));
        TFrmPopupMsg *popup = TFrmPopupMsg::Instance();
        const QSize big = popup->size();
        QVERIFY(big.width() > 392 * ScaleUnit(popup->screen()) / 4);
        TFrmPopupMsg::ShowMsg(QStringLiteral("kurz"), nullptr, taLeftJustify);
        QCOMPARE(TFrmPopupMsg::Instance(), popup);
        QCOMPARE(popup->size(), big);
        QCOMPARE(popup->Text(), QStringLiteral("kurz"));
        QCOMPARE(popup->GetTextRect().left(), 2 * QFontMetrics(popup->font()).height());
    }

    void tallTextIsCutToThreeQuarters()
    {
        QStringList lines;
        for (int i = 0; i < 300; ++i)
            lines << QString::number(i);
        TFrmPopupMsg::ShowMsg(lines.join(QLatin1Char('\n')));
        QCOMPARE(TFrmPopupMsg::Instance()->height(), monitor().height() * 3 / 4);
    }

    void blankLinesAroundAreNotShown()
    {
        TFrmPopupMsg::ShowMsg(QStringLiteral("\r\n  \n Text\r\n\r\n"));
        QCOMPARE(TFrmPopupMsg::Instance()->Text(), QStringLiteral("Text"));
    }

    void userCannotCloseIt()
    {
        TFrmPopupMsg::ShowMsg(QStringLiteral("busy"));
        TFrmPopupMsg::Instance()->close();
        QVERIFY(TFrmPopupMsg::Instance()->isVisible());
    }

    void hideAndShowAgain()
    {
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
        QCOMPARE(image.pixelColor(0, 0).rgb(), popup->BorderColor().rgb());
        QCOMPARE(image.pixelColor(image.width() / 2, 3).rgb(), popup->BgColor().rgb());
    }

    void statusTextStackDrivesThePopup()
    {
        PushStatusText(QStringLiteral("Verbinde ..."));
        QCOMPARE(TFrmPopupMsg::Instance()->Text(), QStringLiteral("Verbinde ..."));
        PushStatusText(QStringLiteral("Sende ..."));
        QCOMPARE(TFrmPopupMsg::Instance()->Text(), QStringLiteral("Sende ..."));
        PopStatusText();
        QCOMPARE(TFrmPopupMsg::Instance()->Text(), QStringLiteral("Verbinde ..."));
        PopStatusText();
        QVERIFY(!TFrmPopupMsg::Instance());
        FlashCheckMark();
        QVERIFY(!TFrmPopupMsg::Instance());
    }

    void waitCursorHooks()
    {
        BeginWaitCursor();
        BeginWaitCursor();
        QCOMPARE(ScreenCursor(), Qt::WaitCursor);
        EndWaitCursor();
        QCOMPARE(ScreenCursor(), Qt::WaitCursor);
        EndWaitCursor();
        QVERIFY(!QApplication::overrideCursor());
    }
};

QTEST_MAIN(TstHxuFrmPopupMsg)
#include "tst_hxufrmpopupmsg.moc"
