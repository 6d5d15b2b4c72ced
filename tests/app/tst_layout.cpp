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
#include <QComboBox>
#include <QDir>
#include <QLabel>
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

} // namespace

class TstLayout : public QObject
{
    Q_OBJECT
private slots:
    // A first start each run: the test's own hive starts empty, not with what the last run left.
    void initTestCase()
    {
        const QString ConfigDir = qEnvironmentVariable("SERTAVO_CONFIG_DIR");
        if (ConfigDir.contains(QStringLiteral("tst_layout")))
            QDir(ConfigDir).removeRecursively();
    }
    void init();
    void firstStartAtDesktopFontSizes_data();
    void firstStartAtDesktopFontSizes();
    void columnShrinksAndSplitterIsKept();
};

// Every case is a first start: nothing stored from an earlier case or run.
void TstLayout::init()
{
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

void TstLayout::columnShrinksAndSplitterIsKept()
{
    QApplication::setFont(QFont(QApplication::font().family(), 11));
    int Natural = 0;
    {
        TFrmMain Form;
        Form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&Form));
        QSplitter *Splitter = Form.FraSertavo->SplHorz;
        Natural = Splitter->sizes().at(0);
        // moved well to the left of what the column's controls need: the column scrolls
        Splitter->setSizes({Natural / 2, Form.width() - Natural / 2 - Splitter->handleWidth()});
        QCOMPARE(Splitter->sizes().at(0), Natural / 2);
        Form.close();
    }
    QCOMPARE(RegSettings->RdInteger(QStringLiteral("Forms\rFrmMain.SplHorz")), Natural / 2);
    TFrmMain Again;
    Again.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Again));
    QCOMPARE(Again.FraSertavo->SplHorz->sizes().at(0), Natural / 2);
    auto *Scroller = Again.findChild<QScrollArea *>(QStringLiteral("ScrLeft"));
    QVERIFY(Scroller->horizontalScrollBar()->isVisible());
    Again.close();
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
