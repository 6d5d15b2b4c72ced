/*
 * Tests the functions that turn a window's placement into a stored text and back, with monitors
 * passed in as rectangles so that no display is needed. FormPlacementText writes left, top, width,
 * height, state and monitor number as a comma-separated list, with the position taken relative to
 * the window's monitor and the monitor number left empty for the primary one.
 * RestoredFormPlacement parses such a text against a monitor list, a primary index, a design
 * geometry and sizing rules, and returns whether anything was stored, the state, the monitor index
 * and the geometry to use. Its optional minimum size and frame margins make it keep a normal
 * window wholly on its monitor.
 */
#include "ui/HxuFormPlacement.h"

#include <QTest>

class TstFormPlacement : public QObject
{
    Q_OBJECT
private slots:
    void saveText_data();
    void saveText();
    void restore_data();
    void restore();
    void restoreWhollyOnScreen_data();
    void restoreWhollyOnScreen();
};

void TstFormPlacement::saveText_data()
{
    QTest::addColumn<QRect>("window");
    QTest::addColumn<int>("state");
    QTest::addColumn<QRect>("monitor");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("text");
    const QRect Primary(0, 0, 1920, 1080);
    QTest::newRow("normal on the primary monitor")
        << QRect(120, 80, 871, 640) << int(psNormal) << Primary << -1 << QStringLiteral("120,80,871,640,0,");
    // The maximised state is written as 2, and the geometry is written as passed in.
    QTest::newRow("maximised") << QRect(0, 0, 1920, 1050) << int(psMaximized) << Primary << -1
                               << QStringLiteral("0,0,1920,1050,2,");
    // At -500, 500 of the window's 871 pixels lie off the left edge, which is more than half, so X
    // is written as 0; at -400 less than half is off, so the position is kept, even with Y at
    // -300.
    QTest::newRow("more than half off the left edge")
        << QRect(-500, 10, 871, 640) << int(psNormal) << Primary << -1 << QStringLiteral("0,10,871,640,0,");
    QTest::newRow("less than half off the left edge")
        << QRect(-400, -300, 871, 640) << int(psNormal) << Primary << -1
        << QStringLiteral("-400,-300,871,640,0,");
    // 2000 on the monitor that starts at 1920 is written as 80, and monitor number 1 is added at
    // the end.
    QTest::newRow("second monitor, relative position")
        << QRect(2000, 100, 800, 600) << int(psNormal) << QRect(1920, 0, 1280, 1024) << 1
        << QStringLiteral("80,100,800,600,0,1");
}

void TstFormPlacement::saveText()
{
    QFETCH(QRect, window);
    QFETCH(int, state);
    QFETCH(QRect, monitor);
    QFETCH(int, number);
    QFETCH(QString, text);
    QCOMPARE(FormPlacementText(window, TPlacementState(state), monitor, number), text);
}

void TstFormPlacement::restore_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("sizeable");
    QTest::addColumn<bool>("isStored");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("monitor");
    QTest::addColumn<QRect>("geometry");
    // Two monitors side by side; the window starts at its design place on the primary one.
    const QRect Design(100, 100, 871, 602);
    // With no text, Stored is false and the other fields are not checked.
    QTest::newRow("nothing stored") << QString() << true << false << int(psNormal) << -1 << QRect();
    QTest::newRow("primary monitor") << QStringLiteral("120,80,900,640,0,") << true << true << int(psNormal)
                                     << -1 << QRect(120, 80, 900, 640);
    // A window that cannot be resized takes the stored position but keeps its design size of 871 x
    // 602.
    QTest::newRow("fixed size keeps its size") << QStringLiteral("120,80,900,640,0,") << false << true
                                               << int(psNormal) << -1 << QRect(120, 80, 871, 602);
    // Monitor 1's left edge of 1920 is added back, so the stored 10 becomes 1930.
    QTest::newRow("second monitor") << QStringLiteral("10,20,800,600,0,1") << true << true << int(psNormal)
                                    << 1 << QRect(1930, 20, 800, 600);
    // Monitor 5 is not in the list of two, so the position is read on the primary monitor and
    // MonitorIndex is -1.
    QTest::newRow("monitor that is gone") << QStringLiteral("10,20,800,600,0,5") << true << true
                                          << int(psNormal) << -1 << QRect(10, 20, 800, 600);
    // X 2500 lies beyond the primary's width of 1920, so X is moved to the middle, 960.
    QTest::newRow("X beyond the monitor goes to its middle")
        << QStringLiteral("2500,20,800,600,0,") << true << true << int(psNormal) << -1
        << QRect(960, 20, 800, 600);
    // The width of 2500 is more than monitor 1's 1280 and is shrunk to 1260, at that monitor's
    // left edge of 1920.
    QTest::newRow("wider than the monitor") << QStringLiteral("0,0,2500,600,0,1") << true << true
                                            << int(psNormal) << 1 << QRect(1920, 0, 1260, 600);
    // 700 of 800 off to the left and 400 of 600 off the top are both more than half, so both
    // coordinates become 0.
    QTest::newRow("far off the left edge") << QStringLiteral("-700,-400,800,600,0,") << true << true
                                           << int(psNormal) << -1 << QRect(0, 0, 800, 600);
    // A maximised entry returns the design rectangle 100,100,871,602 instead of the stored
    // 5,5,300,300.
    QTest::newRow("maximised keeps the normal position")
        << QStringLiteral("5,5,300,300,2,") << true << true << int(psMaximized) << -1 << Design;
    QTest::newRow("state out of range is normal")
        << QStringLiteral("5,5,300,300,7,") << true << true << int(psNormal) << -1 << QRect(5, 5, 300, 300);
    // Fields that are missing read as 0, so only X is set.
    QTest::newRow("missing fields read as 0")
        << QStringLiteral("5") << true << true << int(psNormal) << -1 << QRect(5, 0, 0, 0);
}

void TstFormPlacement::restore()
{
    QFETCH(QString, stored);
    QFETCH(bool, sizeable);
    QFETCH(bool, isStored);
    QFETCH(int, state);
    QFETCH(int, monitor);
    QFETCH(QRect, geometry);
    const QList<QRect> Monitors = {QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
    // Index 0 marks the first rectangle as the primary monitor.
    const TRestoredPlacement Result =
        RestoredFormPlacement(stored, QRect(100, 100, 871, 602), Monitors, 0, sizeable);
    QCOMPARE(Result.Stored, isStored);
    if (!isStored)
        return;
    QCOMPARE(int(Result.State), state);
    QCOMPARE(Result.MonitorIndex, monitor);
    QCOMPARE(Result.Geometry, geometry);
}

// Whatever was stored, a normal window opens wholly on its monitor with its frame (a title bar of
// 20 and borders of 1 here) and at least its minimum size (400 x 300).
void TstFormPlacement::restoreWhollyOnScreen_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("sizeable");
    QTest::addColumn<bool>("scaled");
    QTest::addColumn<QRect>("geometry");
    // At QT_SCALE_FACTOR=2 a 1280 x 1024 screen is 640 x 512; the entry was stored at scale 1.
    QTest::newRow("scale 2, stored at scale 1")
        << QStringLiteral("120,80,871,640,0,") << true << true << QRect(18, 0, 620, 491);
    QTest::newRow("tiny size grows to the minimum")
        << QStringLiteral("600,400,50,40,0,") << true << false << QRect(600, 400, 400, 300);
    // 1800 plus 800 plus two borders passes 1920, so X moves left to 1920 - 802 = 1118.
    QTest::newRow("right edge beyond the monitor")
        << QStringLiteral("1800,100,800,600,0,") << true << false << QRect(1118, 100, 800, 600);
    // 1000 plus 600 plus the 21 of frame passes 1080, so Y moves up to 1080 - 621 = 459.
    QTest::newRow("bottom edge beyond the monitor")
        << QStringLiteral("10,1000,800,600,0,") << true << false << QRect(10, 459, 800, 600);
    // 1075 plus 21 does not fit in 1080 even at Y 0, so the height shrinks to 1059.
    QTest::newRow("taller than the monitor with its title bar")
        << QStringLiteral("0,0,800,1075,0,") << true << false << QRect(0, 0, 800, 1059);
    // The design size 871 x 602 is kept and only X moves, to 1920 - 873 = 1047.
    QTest::newRow("fixed size moved in")
        << QStringLiteral("1800,100,900,640,0,") << false << false << QRect(1047, 100, 871, 602);
    // On monitor 1, 1920 + 1000 + 802 passes its right edge of 3200, so X becomes 3200 - 802 =
    // 2398.
    QTest::newRow("second monitor, right edge beyond it")
        << QStringLiteral("1000,10,800,600,0,1") << true << false << QRect(2398, 10, 800, 600);
    // The minimum size wins over the stored 300 x 200 even on the scaled 640 x 512 screen.
    QTest::newRow("small screen, size below the minimum")
        << QStringLiteral("0,0,300,200,0,") << true << true << QRect(0, 0, 400, 300);
}

void TstFormPlacement::restoreWhollyOnScreen()
{
    QFETCH(QString, stored);
    QFETCH(bool, sizeable);
    QFETCH(bool, scaled);
    QFETCH(QRect, geometry);
    const QList<QRect> Monitors = scaled ? QList<QRect>{QRect(0, 0, 640, 512)}
                                         : QList<QRect>{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
    const QMargins Frame(1, 20, 1, 1);
    const TRestoredPlacement Result = RestoredFormPlacement(stored, QRect(100, 100, 871, 602), Monitors, 0,
                                                            sizeable, QSize(400, 300), Frame);
    QCOMPARE(int(Result.State), int(psNormal));
    QCOMPARE(Result.Geometry, geometry);
    // A MonitorIndex of -1 stands for the primary monitor, which is index 0 in both lists.
    const QRect Monitor = Monitors.at(qMax(0, Result.MonitorIndex));
    // The position is the frame's; the frame holds the window's size.
    const QSize Outer = Result.Geometry.size().grownBy(Frame);
    // Each case must fit the whole frame, not only the client area, inside its monitor.
    QVERIFY(Monitor.contains(QRect(Result.Geometry.topLeft(), Outer)));
}

QTEST_GUILESS_MAIN(TstFormPlacement)
#include "tst_hxuformplacement.moc"
