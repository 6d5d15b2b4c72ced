// The main window and the program's application object, on the offscreen platform.
#include "MsgBoxRecorder.h"
#include "PtyPair.h"
#include "TestCommon.h"

#include "app/HxuApplication.h"
#include "app/Main.h"
#include "channels/HxuChannel.h"
#include "settings/HxuMisc.h"
#include "settings/HxuSettings.h"
#include "tester/HxuFraSertavo.h"
#include "tester/HxuLineView.h"
#include "ui/HxuFrmAbout.h"
#include "ui/HxuVCL.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {

using TestCommon::RecordMsgBox;
using TestCommon::ShownMessages;

const QString PlacementEntry = QStringLiteral("Forms\rFrmMain");

// The log pane's lines, each followed by CR LF.
QString LogPaneText(TFrmMain &Form)
{
    return Form.FraSertavo->LogStore().Text();
}

} // namespace

class TstFrmMain : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void settingsCreatedAtFirstShow();
    void header();
    void placementSavedAndRestored();
    void maximisedStoredAsState2();
    void plainSKeyAppendsSeparator();
    void failedSendShownAndProgramGoesOn();
};

void TstFrmMain::initTestCase()
{
    RegisterMsgBoxProcs(RecordMsgBox, nullptr, nullptr);
}

void TstFrmMain::init()
{
    ShownMessages.clear();
}

// Runs first: nothing has created the settings stores yet.
void TstFrmMain::settingsCreatedAtFirstShow()
{
    TFrmMain Form;
    QVERIFY(!RegSettings);
    QCOMPARE(Form.windowTitle(), QStringLiteral("Vorlix Sertavo"));
    Form.show();
    QVERIFY(RegSettings);
    QCOMPARE(Form.windowTitle(), QStringLiteral("Vorlix Sertavo 1.3.1"));
    // The frame has been initialised: the log format was written back.
    QCOMPARE(RegSettings->RdString(QStringLiteral("Log\rData Format")), QStringLiteral("TXT"));
    QCOMPARE(Form.FraSertavo->CmbComPort->maxVisibleItems(), 30);
    Form.close();
}

void TstFrmMain::header()
{
    TFrmMain Form;
    Form.show();
    QCOMPARE(Form.Panel1->height(), 61);
    QCOMPARE(Form.Panel1->palette().color(QPalette::Window), QColor(Qt::white));
    QCOMPARE(Form.Label1->text(), QStringLiteral("Sertavo"));
    QCOMPARE(Form.ImgLogo->pixmap().size(), QSize(120, 23));
    QCOMPARE(Form.ImgLogo->geometry().right(), Form.width() - 21 - 1);
    QCOMPARE(Form.ImgLogo->cursor().shape(), Qt::PointingHandCursor);
    QSignalSpy Clicks(&Form, &TFrmMain::ImgLogoClicked);
    // Each click opens the about box for the product; it is closed here with Esc.
    QStringList Titles;
    for (QLabel *Clickable : {Form.ImgLogo, Form.Label1}) {
        QTimer::singleShot(0, &Form, [&Titles] {
            auto *Box = qobject_cast<TFrmAbout *>(QApplication::activeModalWidget());
            if (!Box)
                return;
            Titles << Box->LblAppTitle->text() + QLatin1Char(' ') +
                          Box->LblVersion->text().section(' ', 0, 0);
            QTest::keyClick(Box, Qt::Key_Escape);
        });
        QTest::mouseClick(Clickable, Qt::LeftButton);
    }
    QCOMPARE(Titles, QStringList(2, QStringLiteral("Sertavo 1.3.1")));
    QCOMPARE(Clicks.count(), 2);
    Form.close();
}

void TstFrmMain::placementSavedAndRestored()
{
    {
        TFrmMain Form;
        Form.show();
        Form.move(20, 30);
        Form.resize(760, 500);
        Form.close();
    }
    QCOMPARE(RegSettings->RdString(PlacementEntry), QStringLiteral("20,30,760,500,0,"));
    TFrmMain Again;
    Again.show();
    QCOMPARE(Again.pos(), QPoint(20, 30));
    QCOMPARE(Again.size(), QSize(760, 500));
    Again.close();
}

void TstFrmMain::maximisedStoredAsState2()
{
    RegSettings->WrString(PlacementEntry, QStringLiteral("30,40,760,500,0,"));
    {
        TFrmMain Form;
        Form.show();
        QCOMPARE(Form.pos(), QPoint(30, 40));
        Form.setWindowState(Qt::WindowMaximized);
        Form.close();
    }
    QCOMPARE(RegSettings->RdString(PlacementEntry).section(QLatin1Char(','), 4), QStringLiteral("2,"));
    TFrmMain Again;
    Again.show();
    QVERIFY(Again.windowState() & Qt::WindowMaximized);
    Again.close();
}

void TstFrmMain::plainSKeyAppendsSeparator()
{
    TFrmMain Form;
    Form.show();
    QVERIFY(QTest::qWaitForWindowActive(&Form));
    QWidget *Log = Form.FraSertavo->MmoLog;
    Log->setFocus();
    QTest::keyClick(Log, Qt::Key_S);
    QCOMPARE(LogPaneText(Form), QString(51, QLatin1Char('-')) + QStringLiteral("\r\n"));
    QTest::keyClick(Log, Qt::Key_Delete);
    QCOMPARE(LogPaneText(Form), QString());
    Form.close();
}

// A send that fails raises out of the click handler; the application object shows the message
// and the window keeps working.
void TstFrmMain::failedSendShownAndProgramGoesOn()
{
    TFrmMain Form;
    Form.show();
    QVERIFY(QTest::qWaitForWindowActive(&Form));
    TFraSertavo &F = *Form.FraSertavo;
    PtyPair Pty;
    F.CmbComPort->setEditText(Pty.slavePath());
    F.BtnConnect->click();
    QVERIFY(F.Channel());
    // Without the tick the frame does not notice the hang-up before the send.
    F.Timer->stop();
    Pty.closeMaster();
    F.EdtSend->setText(QStringLiteral("ATZ"));
    QTest::mouseClick(F.BtnSend, Qt::LeftButton);
    QCOMPARE(ShownMessages.size(), 1);
    QVERIFY2(ShownMessages.first().Text.contains(QStringLiteral("Unable to send")),
             qPrintable(ShownMessages.first().Text));
    QCOMPARE(ShownMessages.first().Flags, MB_ICONERROR | MB_OK);
    // The settings of a failed send are not written.
    QCOMPARE(RegSettings->RdString(QStringLiteral("Send\rLast")), QString());
    // The program goes on: the next event is handled as usual.
    F.Timer->start();
    QTest::mouseClick(F.BtnConnect, Qt::LeftButton);
    QVERIFY(!F.Channel());
    QCOMPARE(ShownMessages.size(), 1);
    Form.close();
}

int main(int argc, char **argv)
{
    TSertavoApplication App(argc, argv);
    TstFrmMain Test;
    return QTest::qExec(&Test, argc, argv);
}

#include "tst_main.moc"
