// The main window's layout follows the desktop font: on a 1920 x 1200 offscreen desktop.
#include "app/HxuApplication.h"
#include "app/Main.h"
#include "logging/HxuLogger.h"
#include "settings/HxuMisc.h"
#include "settings/HxuSettings.h"
#include "tester/HxuFraSertavo.h"
#include "tester/HxuLineView.h"
#include "ui/HxuCmpDropFilePanel.h"

#include "RecordingLogger.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTest>

namespace {

QString Hex16LogLine()
{
    RecordingLogger Logger;
    Logger.SetLogDataFormat(lfHexDump16);
    Logger.LogBytes(QByteArray("\x00\x41\x7f\xff 0123456789AB", 16), ltReceive);
    return Logger.Entries.isEmpty() ? QString() : Logger.Entries.first().Line;
}

// A control narrower or lower than its text needs shows that text cut.
QStringList CutControls(QWidget *Column)
{
    QStringList Cut;
    for (QWidget *Control : Column->findChildren<QWidget *>()) {
        const bool Captioned = qobject_cast<QLabel *>(Control) || qobject_cast<QAbstractButton *>(Control) ||
                               qobject_cast<QComboBox *>(Control);
        if (!Captioned || !Control->isVisibleTo(Column))
            continue;
        const QSize Needed = Control->sizeHint();
        if (Control->width() < Needed.width() || Control->height() < Needed.height())
            Cut << QStringLiteral("%1 %2x%3 < %4x%5")
                       .arg(Control->objectName())
                       .arg(Control->width())
                       .arg(Control->height())
                       .arg(Needed.width())
                       .arg(Needed.height());
    }
    return Cut;
}

// Buttons of the column that are cut: narrower or lower than the least their caption needs,
// outside their panel, or, once scrolled into view, outside the column's visible part or the
// window.
QStringList CutButtons(QWidget *Form, TFraSertavo &F)
{
    auto *Scroller = F.findChild<QScrollArea *>(QStringLiteral("ScrLeft"));
    QStringList Cut;
    // scrolling sideways to reach a button counts as cutting it
    if (F.PnlLeft->width() > Scroller->viewport()->width())
        Cut << QStringLiteral("column %1 wider than its view %2")
                   .arg(F.PnlLeft->width())
                   .arg(Scroller->viewport()->width());
    for (QAbstractButton *Button : F.PnlLeft->findChildren<QAbstractButton *>()) {
        if (!Button->isVisibleTo(Form))
            continue;
        const auto Name = [Button](const char *What, const QRect &Rect) {
            return QStringLiteral("%1 %2 %3,%4 %5x%6")
                .arg(Button->objectName(), QLatin1String(What))
                .arg(Rect.x())
                .arg(Rect.y())
                .arg(Rect.width())
                .arg(Rect.height());
        };
        const QSize Least = Button->minimumSizeHint();
        if (Button->width() < Least.width() || Button->height() < Least.height())
            Cut << Name("smaller than its caption needs", Button->geometry()) +
                       QStringLiteral(" < %1x%2").arg(Least.width()).arg(Least.height());
        if (!Button->parentWidget()->rect().contains(Button->geometry()))
            Cut << Name("outside its panel", Button->geometry());
        Scroller->ensureWidgetVisible(Button, 0, 0);
        const QRect InView(Button->mapTo(Scroller->viewport(), QPoint()), Button->size());
        if (!Scroller->viewport()->rect().contains(InView))
            Cut << Name("outside the column's view", InView);
        const QRect InWindow(Button->mapTo(Form, QPoint()), Button->size());
        if (!Form->rect().contains(InWindow))
            Cut << Name("outside the window", InWindow);
    }
    return Cut;
}

int VisibleLines(const THxcLineView *View)
{
    // the view keeps a margin of a few pixels above its first line
    return (View->viewport()->height() - 4) / View->fontMetrics().lineSpacing();
}

// A port name as udev makes it for a USB adapter.
const QString ByIdPort = QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");

} // namespace

class TstLayout : public QObject
{
    Q_OBJECT
private slots:
    // A first start each run: the test's own hive starts empty, not with what the last run left.
    void initTestCase()
    {
        FDesktopFont = QApplication::font();
        const QString ConfigDir = qEnvironmentVariable("SERTAVO_CONFIG_DIR");
        if (ConfigDir.contains(QStringLiteral("tst_layout")))
            QDir(ConfigDir).removeRecursively();
    }
    void init();
    void firstStartAtDesktopFontSizes_data();
    void firstStartAtDesktopFontSizes();
    void columnGivesWayToTheLog_data();
    void columnGivesWayToTheLog();
    void splitterKeepsTheColumnWhole();
    void portNameShownWhole();

private:
    QFont FDesktopFont;
};

// Every case is a first start: nothing stored from an earlier case or run.
void TstLayout::init()
{
    QApplication::setFont(FDesktopFont);
    InitSettings(QLatin1String(SettingsProfilePath), false, QString());
    RegSettings->DelSection(QStringLiteral("Forms"));
}

void TstLayout::firstStartAtDesktopFontSizes_data()
{
    QTest::addColumn<int>("points");
    for (int Points : {9, 10, 11, 12})
        QTest::addRow("%d pt", Points) << Points;
}

void TstLayout::firstStartAtDesktopFontSizes()
{
    QFETCH(int, points);
    QFont Font = QApplication::font();
    Font.setPointSize(points);
    QApplication::setFont(Font);

    TFrmMain Form;
    Form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Form));
    TFraSertavo &F = *Form.FraSertavo;
    for (QWidget *Panel : QList<QWidget *>{F.PnlSend, F.PnlSendMultiline}) {
        // both send panels take their turn
        F.PnlSend->setVisible(Panel == F.PnlSend);
        F.PnlSendMultiline->setVisible(Panel == F.PnlSendMultiline);
        QApplication::processEvents();
        const QStringList Cut = CutControls(F.PnlLeft);
        QVERIFY2(Cut.isEmpty(), qPrintable(Cut.join(QStringLiteral("; "))));
    }
    // The column is whole beside the log, and the log shows a whole hex-16 line.
    auto *Scroller = Form.findChild<QScrollArea *>(QStringLiteral("ScrLeft"));
    QVERIFY(Scroller);
    QVERIFY(!Scroller->horizontalScrollBar()->isVisible());
    const QString Line = Hex16LogLine();
    QVERIFY(Line.size() > 16 + 50);
    const int LineWidth = QFontMetrics(F.MmoLog->font()).horizontalAdvance(Line);
    QVERIFY2(F.MmoLog->viewport()->width() > LineWidth,
             qPrintable(QStringLiteral("%1 <= %2").arg(F.MmoLog->viewport()->width()).arg(LineWidth)));
    Form.close();
}

void TstLayout::columnGivesWayToTheLog_data()
{
    QTest::addColumn<int>("points"); // 0: the desktop's font
    QTest::addColumn<int>("width");  // 0: as at first start, -1: the window's least size
    QTest::addColumn<int>("leastLog");
    QTest::addColumn<int>("leastLines");
    QTest::newRow("first start") << 0 << 0 << 300 << 16;
    QTest::newRow("910 px wide") << 0 << 910 << 300 << 16;
    QTest::newRow("least size") << 0 << -1 << 0 << 4;
    QTest::newRow("first start, 12 pt") << 12 << 0 << 300 << 16;
    QTest::newRow("least size, 12 pt") << 12 << -1 << 0 << 4;
}

// In a narrower window the column gives way before the log pane, its fields before its buttons;
// the receive view has the height the panels above it do not need.
void TstLayout::columnGivesWayToTheLog()
{
    QFETCH(int, points);
    QFETCH(int, width);
    QFETCH(int, leastLog);
    QFETCH(int, leastLines);
    if (points > 0)
        QApplication::setFont(QFont(QApplication::font().family(), points));
    TFrmMain Form;
    Form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Form));
    TFraSertavo &F = *Form.FraSertavo;
    if (width > 0)
        Form.resize(width, Form.height());
    else if (width < 0)
        Form.resize(Form.minimumSize());
    QApplication::processEvents();
    if (width > 0)
        QCOMPARE(Form.width(), width);
    for (QWidget *Panel : QList<QWidget *>{F.PnlSend, F.PnlSendMultiline}) {
        F.PnlSend->setVisible(Panel == F.PnlSend);
        F.PnlSendMultiline->setVisible(Panel == F.PnlSendMultiline);
        QApplication::processEvents();
        const QStringList Cut = CutButtons(&Form, F);
        QVERIFY2(Cut.isEmpty(),
                 qPrintable(Panel->objectName() + QStringLiteral(": ") + Cut.join(QStringLiteral("; "))));
        QVERIFY2(F.MmoLog->width() >= leastLog, qPrintable(QStringLiteral("%1 beside a column of %2")
                                                               .arg(F.MmoLog->width())
                                                               .arg(F.SplHorz->sizes().at(0))));
        if (Panel == F.PnlSend)
            QVERIFY2(VisibleLines(F.MmoRecv) >= leastLines,
                     qPrintable(QString::number(VisibleLines(F.MmoRecv))));
    }
    Form.close();
}

// Dragged as far to the left as it goes, the splitter stops where the column's buttons are still
// whole; where it was left is where it is at the next start.
void TstLayout::splitterKeepsTheColumnWhole()
{
    QApplication::setFont(QFont(QApplication::font().family(), 11));
    int Kept = 0;
    {
        TFrmMain Form;
        Form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&Form));
        TFraSertavo &F = *Form.FraSertavo;
        QSplitter *Splitter = F.SplHorz;
        auto *Scroller = Form.findChild<QScrollArea *>(QStringLiteral("ScrLeft"));
        const int Natural = Splitter->sizes().at(0);
        QWidget *Handle = Splitter->handle(1);
        const QPoint Grip = Handle->rect().center();
        QTest::mousePress(Handle, Qt::LeftButton, {}, Grip);
        QTest::mouseMove(Handle, Grip - QPoint(Natural, 0));
        QTest::mouseRelease(Handle, Qt::LeftButton, {}, Grip - QPoint(Natural, 0));
        QApplication::processEvents();
        const int Least = Splitter->sizes().at(0);
        QVERIFY2(Least < Natural * 9 / 10, qPrintable(QStringLiteral("%1 of %2").arg(Least).arg(Natural)));
        QVERIFY(Least >= Scroller->minimumSizeHint().width());
        QVERIFY(!Scroller->horizontalScrollBar()->isVisible());
        const QStringList Cut = CutButtons(&Form, F);
        QVERIFY2(Cut.isEmpty(), qPrintable(Cut.join(QStringLiteral("; "))));
        // below the least width by program too
        Splitter->setSizes({Least / 2, Form.width() - Least / 2 - Splitter->handleWidth()});
        QCOMPARE(Splitter->sizes().at(0), Least);
        Kept = (Least + Natural) / 2;
        Splitter->setSizes({Kept, Form.width() - Kept - Splitter->handleWidth()});
        QCOMPARE(Splitter->sizes().at(0), Kept);
        Form.close();
    }
    QCOMPARE(RegSettings->RdInteger(QStringLiteral("Forms\rFrmMain.SplHorz")), Kept);
    TFrmMain Again;
    Again.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Again));
    QCOMPARE(Again.FraSertavo->SplHorz->sizes().at(0), Kept);
    Again.close();
}

// A by-id name shows whole in the port field at the first-start size; where the field is
// narrower, it shows both ends with an ellipsis between them while the user does not edit it.
void TstLayout::portNameShownWhole()
{
    TFrmMain Form;
    Form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Form));
    TFraSertavo &F = *Form.FraSertavo;
    F.CmbComPort->setEditText(ByIdPort);
    QLineEdit *Field = F.CmbComPort->lineEdit();
    F.EdtHost->setFocus();
    QApplication::processEvents();
    const int NameWidth = Field->fontMetrics().horizontalAdvance(ByIdPort);
    QVERIFY2(Field->width() > NameWidth,
             qPrintable(QStringLiteral("%1 <= %2").arg(Field->width()).arg(NameWidth)));

    Form.resize(Form.minimumSize());
    QApplication::processEvents();
    QVERIFY(Field->width() < NameWidth);
    // painted as a field holding the elided name would be painted, also disabled while connected
    const QString Text = Field->fontMetrics().elidedText(ByIdPort, Qt::ElideMiddle, Field->width() - 4);
    QVERIFY(Text.startsWith(QStringLiteral("/dev/")) && Text.endsWith(QStringLiteral("-if00-port0")));
    for (bool Enabled : {true, false}) {
        F.CmbComPort->setEnabled(Enabled);
        const QImage Shown = Field->grab().toImage();
        QLineEdit Elided;
        Elided.setFrame(false);
        Elided.setFont(Field->font());
        Elided.setPalette(Field->palette());
        Elided.setTextMargins(Field->textMargins());
        Elided.resize(Field->size());
        Elided.setText(Text);
        Elided.setCursorPosition(0);
        Elided.setEnabled(Enabled);
        QCOMPARE(Shown.convertToFormat(QImage::Format_RGB32),
                 Elided.grab().toImage().convertToFormat(QImage::Format_RGB32));
    }
    QCOMPARE(F.CmbComPort->currentText(), ByIdPort);
    Form.close();
}

int main(int argc, char **argv)
{
    // a desktop as large as a common monitor, where the offscreen platform's default is 800 x 600
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen")
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" SERTAVO_TEST_APP_DIR "/offscreen-1920.json");
    TSertavoApplication App(argc, argv);
    TstLayout Test;
    return QTest::qExec(&Test, argc, argv);
}

#include "tst_layout.moc"
