// The find bars of the receive view and the log pane, driven by keys as a user drives them: on the
// offscreen platform, and once more on an X server with a window manager, where the keys come
// through the server and the window manager's focus.
#include "PtyPair.h"
#include "TestCommon.h"
#include "X11Session.h"

#include "channels/HxuChannel.h"
#include "settings/HxuMisc.h"
#include "settings/HxuSettings.h"
#include "tester/HxuFindBar.h"
#include "tester/HxuFraSertavo.h"
#include "tester/HxuLineView.h"
#include "tester/HxuTextFinder.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

namespace {

// "one needle" / fillers / "NEEDLE two" / fillers / "four needle needle": far enough apart that
// each hit has to be scrolled to.
QStringList HitLines()
{
    QStringList Lines{QStringLiteral("one needle")};
    for (int i = 0; i < 100; ++i)
        Lines << QStringLiteral("filler %1").arg(i);
    Lines << QStringLiteral("NEEDLE two");
    for (int i = 100; i < 200; ++i)
        Lines << QStringLiteral("filler %1").arg(i);
    Lines << QStringLiteral("four needle needle");
    return Lines;
}

bool LineInView(const THxcLineView *View, qsizetype Line)
{
    const int Top = View->verticalScrollBar()->value();
    const int Visible = View->viewport()->height() / QFontMetrics(View->font()).lineSpacing();
    return Line >= Top && Line < Top + Visible;
}

// The selection as "line:column-column".
QString Selection(const THxcLineView *View)
{
    if (!View->HasSelection())
        return QStringLiteral("none");
    const TTextPos From = qMin(View->Anchor(), View->Caret());
    const TTextPos To = qMax(View->Anchor(), View->Caret());
    return QStringLiteral("%1:%2-%3").arg(From.Line).arg(From.Column).arg(To.Column);
}

} // namespace

class TstFindBar : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void keysMoveBetweenHits_data();
    void keysMoveBetweenHits();
    void hitKeepsToItsLineWhileLogTrims();
    void receiveViewHeldWhileDataArrives();
    void textsFollowLanguage();
    void keysUnderWindowManager();
    void keysThroughX11();

private:
    void Fill(bool Log, const QStringList &Lines);
    void Press(QWidget *Widget, int Key, Qt::KeyboardModifiers Modifiers = Qt::NoModifier);

    std::unique_ptr<TFraSertavo> FFrame;
    // Under the X server the keys go through xdotool, as a user's keyboard would send them.
    bool FThroughX11 = false;
};

void TstFindBar::initTestCase()
{
    InitSettings(QStringLiteral("Software/Vorlix/Sertavo"), false, QString());
    QVERIFY(RegSettings);
}

void TstFindBar::init()
{
    FFrame = std::make_unique<TFraSertavo>();
    FFrame->resize(1000, 700);
    FFrame->show();
    FFrame->Initialize(QString());
    FFrame->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(FFrame.get()));
}

void TstFindBar::cleanup()
{
    FFrame.reset();
}

void TstFindBar::Fill(bool Log, const QStringList &Lines)
{
    if (Log) {
        for (const QString &Line : Lines)
            FFrame->LogStore().AppendLine(Line);
    } else {
        FFrame->RecvStore().Append(Lines.join(QLatin1String("\r\n")).toLatin1() + "\r\n");
    }
    THxcLineView *View = Log ? FFrame->MmoLog : FFrame->MmoRecv;
    View->Refresh();
    View->ScrollToEnd();
}

void TstFindBar::Press(QWidget *Widget, int Key, Qt::KeyboardModifiers Modifiers)
{
    if (!FThroughX11) {
        QTest::keyClick(Widget, Qt::Key(Key), Modifiers);
        return;
    }
    QString Name = Key == Qt::Key_F3       ? QStringLiteral("F3")
                   : Key == Qt::Key_Escape ? QStringLiteral("Escape")
                   : Key == Qt::Key_Return ? QStringLiteral("Return")
                                           : QKeySequence(Key).toString().toLower();
    if (Modifiers & Qt::ShiftModifier)
        Name.prepend(QLatin1String("shift+"));
    if (Modifiers & Qt::ControlModifier)
        Name.prepend(QLatin1String("ctrl+"));
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), Name}), 0);
    // what the server sent arrives through the event loop
    QTest::qWait(150);
}

void TstFindBar::keysMoveBetweenHits_data()
{
    QTest::addColumn<bool>("log");
    QTest::newRow("receive view") << false;
    QTest::newRow("log pane") << true;
}

void TstFindBar::keysMoveBetweenHits()
{
    QFETCH(bool, log);
    TFraSertavo &F = *FFrame;
    Fill(log, HitLines());
    THxcLineView *View = log ? F.MmoLog : F.MmoRecv;
    THxcFindBar *Bar = log ? F.FindLog : F.FindRecv;
    QVERIFY(Bar->isHidden());
    View->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), View);
    Press(View, Qt::Key_F, Qt::ControlModifier);
    QTRY_VERIFY(Bar->isVisible());
    QTRY_COMPARE(QApplication::focusWidget(), Bar->EdtFind);
    QVERIFY(!Bar->ChkFindCase->isChecked());

    // typed at the end of the text: from the top, without a word about wrapping
    if (FThroughX11)
        QCOMPARE(
            QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("needle")}),
            0);
    else
        QTest::keyClicks(Bar->EdtFind, QStringLiteral("needle"));
    QTRY_COMPARE(Selection(View), QStringLiteral("0:4-10"));
    QCOMPARE(Bar->LblFindState->text(), QString());
    const struct
    {
        QWidget *Target;
        int Key;
        Qt::KeyboardModifiers Modifiers;
        const char *Selected, *State;
    } Steps[] = {
        {Bar->EdtFind, Qt::Key_F3, Qt::NoModifier, "101:0-6", ""},
        {Bar->EdtFind, Qt::Key_Return, Qt::NoModifier, "202:5-11", ""},
        {View, Qt::Key_F3, Qt::NoModifier, "202:12-18", ""},
        {Bar->EdtFind, Qt::Key_F3, Qt::NoModifier, "0:4-10", "Vom Anfang fortgesetzt"},
        {Bar->EdtFind, Qt::Key_F3, Qt::ShiftModifier, "202:12-18", "Vom Ende fortgesetzt"},
        {View, Qt::Key_F3, Qt::ShiftModifier, "202:5-11", ""},
        {Bar->EdtFind, Qt::Key_Return, Qt::ShiftModifier, "101:0-6", ""},
    };
    for (const auto &Step : Steps) {
        if (Step.Target == View)
            View->setFocus();
        else
            Bar->EdtFind->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), Step.Target);
        Press(Step.Target, Step.Key, Step.Modifiers);
        QTRY_COMPARE(Selection(View), QLatin1String(Step.Selected));
        QCOMPARE(Bar->LblFindState->text(), QString::fromUtf8(Step.State));
        QVERIFY(LineInView(View, View->Caret().Line));
        QCOMPARE(View->SelectedText().toLower(), QStringLiteral("needle"));
    }

    // capitals told apart: the "NEEDLE" shown is passed over, and "Needle" is nowhere
    Bar->ChkFindCase->click();
    QCOMPARE(Selection(View), QStringLiteral("202:5-11"));
    Bar->EdtFind->selectAll();
    Bar->EdtFind->setFocus();
    QTest::keyClicks(Bar->EdtFind, QStringLiteral("Needle"));
    QTRY_COMPARE(Bar->LblFindState->text(), QStringLiteral("Nicht gefunden"));
    QVERIFY(Bar->isVisible()); // said in the bar, no box

    // Esc closes the bar and gives the view its focus back
    Press(Bar->EdtFind, Qt::Key_Escape);
    QTRY_VERIFY(Bar->isHidden());
    QTRY_COMPARE(QApplication::focusWidget(), View);
    QVERIFY(View->FollowsEnd());
    // F3 in the view opens it again on the same text
    Press(View, Qt::Key_F3);
    QTRY_VERIFY(Bar->isVisible());
    QCOMPARE(Bar->EdtFind->text(), QStringLiteral("Needle"));
}

// The memo logger trims the log at its line limit while a hit is shown: the hit stays on its text
// and the view stays where it is, until the hit's own line goes.
void TstFindBar::hitKeepsToItsLineWhileLogTrims()
{
    TFraSertavo &F = *FFrame;
    QStringList Lines;
    for (int i = 0; i < 300; ++i)
        Lines << QStringLiteral("log line %1").arg(i);
    Fill(true, Lines);
    F.MmoLog->setFocus();
    F.MnuLogFind->trigger();
    QVERIFY(F.FindLog->isVisible());
    QTest::keyClicks(F.FindLog->EdtFind, QStringLiteral("line 150"));
    QTRY_COMPARE(Selection(F.MmoLog), QStringLiteral("150:4-12"));
    const int Top = F.MmoLog->verticalScrollBar()->value();
    QVERIFY(!F.MmoLog->FollowsEnd());

    F.LogStore().DropLeadingLines(100);
    F.LogStore().AppendLine(QStringLiteral("a new line"));
    F.LogStore().ScrollToEnd(); // what the logger asks for after each line
    F.MmoLog->Refresh();
    QCOMPARE(Selection(F.MmoLog), QStringLiteral("50:4-12"));
    QCOMPARE(F.MmoLog->SelectedText(), QStringLiteral("line 150"));
    QCOMPARE(F.MmoLog->verticalScrollBar()->value(), Top - 100);

    F.LogStore().DropLeadingLines(51);
    F.MmoLog->Refresh();
    QCOMPARE(Selection(F.MmoLog), QStringLiteral("none"));
    // the next hit is one that is still there
    F.FindLog->EdtFind->setFocus();
    Press(F.FindLog->EdtFind, Qt::Key_F3);
    QTRY_COMPARE(F.FindLog->LblFindState->text(), QStringLiteral("Nicht gefunden"));

    // closed, the pane follows the logger to the end again
    Press(F.FindLog->EdtFind, Qt::Key_Escape);
    F.LogStore().AppendLine(QStringLiteral("last"));
    F.LogStore().ScrollToEnd();
    F.MmoLog->Refresh();
    QVERIFY(F.MmoLog->CaretAtEnd());
}

// Bytes come in from a pty while a hit is shown: the receive view stays on the hit; when the cap
// drops the hit's line the selection goes with it, and nothing points at another line.
void TstFindBar::receiveViewHeldWhileDataArrives()
{
    TFraSertavo &F = *FFrame;
    PtyPair Pty;
    QVERIFY(Pty.isValid());
    F.CmbComPort->setEditText(Pty.slavePath());
    F.BtnConnect->click();
    QVERIFY(F.IsConnected());
    const auto Receive = [&](const QByteArray &Bytes) {
        const qint64 Total = F.ReceivedTotal() + Bytes.size();
        QVERIFY(Pty.writeMaster(Bytes));
        QTRY_COMPARE(F.ReceivedTotal(), Total);
        F.MmoRecv->Refresh();
    };
    QByteArray Fillers;
    for (int i = 0; i < 50; ++i)
        Fillers += "filler " + QByteArray::number(i) + "\r\n";
    Receive("first needle\r\n" + Fillers + "second needle\r\n" + Fillers);
    F.MmoRecv->setFocus();
    Press(F.MmoRecv, Qt::Key_F, Qt::ControlModifier);
    QTest::keyClicks(F.FindRecv->EdtFind, QStringLiteral("needle"));
    QTRY_COMPARE(Selection(F.MmoRecv), QStringLiteral("0:6-12"));
    Press(F.FindRecv->EdtFind, Qt::Key_F3);
    QTRY_COMPARE(Selection(F.MmoRecv), QStringLiteral("51:7-13"));

    Receive(Fillers + Fillers);
    QCOMPARE(Selection(F.MmoRecv), QStringLiteral("51:7-13"));
    QVERIFY(!F.MmoRecv->CaretAtEnd());
    QVERIFY(LineInView(F.MmoRecv, 51));

    // the cap drops the oldest lines: the hit moves up with its text, below the notice line
    const qsizetype Held = F.RecvStore().Bytes().size();
    F.RecvStore().SetCap(Held - 20);
    Receive("more\r\n");
    F.MmoRecv->Refresh();
    QVERIFY(F.RecvStore().DroppedBytes() > 0);
    QCOMPARE(F.MmoRecv->SelectedText(), QStringLiteral("needle"));
    QVERIFY(F.MmoRecv->Caret().Line < 51);
    QVERIFY(F.MmoRecv->LineText(F.MmoRecv->Caret().Line).startsWith(QLatin1String("second")));
    // and once its line has gone, nothing is selected rather than some other line
    F.RecvStore().SetCap(Fillers.size());
    Receive(Fillers);
    QCOMPARE(Selection(F.MmoRecv), QStringLiteral("none"));
    Press(F.FindRecv->EdtFind, Qt::Key_F3);
    QTRY_COMPARE(F.FindRecv->LblFindState->text(), QStringLiteral("Nicht gefunden"));

    // closed, the view follows what comes in again
    Press(F.FindRecv->EdtFind, Qt::Key_Escape);
    QTRY_VERIFY(F.FindRecv->isHidden());
    Receive("after\r\n");
    QVERIFY(F.MmoRecv->CaretAtEnd());
    F.BtnConnect->click();
}

// Both bars switch with the frame's language, also a state already shown.
void TstFindBar::textsFollowLanguage()
{
    TFraSertavo &F = *FFrame;
    F.FindRecv->Open();
    F.FindRecv->EdtFind->setText(QStringLiteral("nowhere"));
    F.FindRecv->FindNext();
    QCOMPARE(F.FindRecv->LblFindState->text(), QStringLiteral("Nicht gefunden"));
    F.MnuLangEnglish->trigger();
    for (THxcFindBar *Bar : {F.FindRecv, F.FindLog}) {
        QCOMPARE(Bar->LblFind->text(), QStringLiteral("Searc&h:"));
        QCOMPARE(Bar->ChkFindCase->text(), QStringLiteral("&Match case"));
        QCOMPARE(Bar->BtnFindNext->text(), QStringLiteral("Next"));
        QCOMPARE(Bar->BtnFindPrev->toolTip(), QStringLiteral("Previous match (Shift+F3)"));
        QCOMPARE(Bar->BtnFindClose->toolTip(), QStringLiteral("Close the search (Esc)"));
    }
    QCOMPARE(F.FindRecv->LblFindState->text(), QStringLiteral("Not found"));
    QCOMPARE(F.MnuLogFind->text(), QStringLiteral("Find..."));
    QCOMPARE(F.BtnFindRecv->toolTip(), QStringLiteral("Find (Ctrl+F)"));
    F.MnuLangGerman->trigger();
    QCOMPARE(F.FindLog->BtnFindPrev->text(), QStringLiteral("Zurück"));
    QCOMPARE(F.FindRecv->LblFindState->text(), QStringLiteral("Nicht gefunden"));
    QCOMPARE(F.MnuLogFind->text(), QStringLiteral("Suchen..."));
}

void TstFindBar::keysUnderWindowManager()
{
    if (FThroughX11 || QGuiApplication::platformName() == QLatin1String("xcb"))
        QSKIP("runs the X11 session itself");
    const QString Missing = TestCommon::x11SessionUnavailable();
    if (!Missing.isEmpty())
        QSKIP(qPrintable(Missing));
    QByteArray Output;
    const int Code = TestCommon::runInX11Session(
        {QCoreApplication::applicationFilePath(), QStringLiteral("keysThroughX11")}, Output);
    QVERIFY2(Code == 0 && Output.contains("PASS   : TstFindBar::keysThroughX11()"), Output.constData());
}

// Only on the X server of keysUnderWindowManager.
void TstFindBar::keysThroughX11()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("runs on the X server of keysUnderWindowManager");
    FThroughX11 = true;
    for (bool Log : {false, true}) {
        cleanup();
        init();
        Fill(Log, HitLines());
        THxcLineView *View = Log ? FFrame->MmoLog : FFrame->MmoRecv;
        THxcFindBar *Bar = Log ? FFrame->FindLog : FFrame->FindRecv;
        View->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), View);
        Press(View, Qt::Key_F, Qt::ControlModifier);
        QTRY_COMPARE(QApplication::focusWidget(), Bar->EdtFind);
        QCOMPARE(
            QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("needle")}),
            0);
        QTRY_COMPARE(Selection(View), QStringLiteral("0:4-10"));
        Press(Bar->EdtFind, Qt::Key_F3);
        QTRY_COMPARE(Selection(View), QStringLiteral("101:0-6"));
        Press(Bar->EdtFind, Qt::Key_Return);
        QTRY_COMPARE(Selection(View), QStringLiteral("202:5-11"));
        Press(Bar->EdtFind, Qt::Key_F3, Qt::ShiftModifier);
        QTRY_COMPARE(Selection(View), QStringLiteral("101:0-6"));
        View->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), View);
        Press(View, Qt::Key_F3);
        QTRY_COMPARE(Selection(View), QStringLiteral("202:5-11"));
        Press(View, Qt::Key_Escape);
        QTRY_VERIFY(Bar->isHidden());
        QTRY_COMPARE(QApplication::focusWidget(), View);
    }
    FThroughX11 = false;
}

int main(int argc, char **argv)
{
    QApplication App(argc, argv);
    TstFindBar Test;
    return QTest::qExec(&Test, argc, argv);
}

#include "tst_hxufindbar.moc"
