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
    QTest::newRow("maximised") << QRect(0, 0, 1920, 1050) << int(psMaximized) << Primary << -1
                               << QStringLiteral("0,0,1920,1050,2,");
    QTest::newRow("more than half off the left edge")
        << QRect(-500, 10, 871, 640) << int(psNormal) << Primary << -1 << QStringLiteral("0,10,871,640,0,");
    QTest::newRow("less than half off the left edge")
        << QRect(-400, -300, 871, 640) << int(psNormal) << Primary << -1
        << QStringLiteral("-400,-300,871,640,0,");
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
    QTest::newRow("nothing stored") << QString() << true << false << int(psNormal) << -1 << QRect();
    QTest::newRow("primary monitor") << QStringLiteral("120,80,900,640,0,") << true << true << int(psNormal)
                                     << -1 << QRect(120, 80, 900, 640);
    QTest::newRow("fixed size keeps its size") << QStringLiteral("120,80,900,640,0,") << false << true
                                               << int(psNormal) << -1 << QRect(120, 80, 871, 602);
    QTest::newRow("second monitor") << QStringLiteral("10,20,800,600,0,1") << true << true << int(psNormal)
                                    << 1 << QRect(1930, 20, 800, 600);
    QTest::newRow("monitor that is gone") << QStringLiteral("10,20,800,600,0,5") << true << true
                                          << int(psNormal) << -1 << QRect(10, 20, 800, 600);
    QTest::newRow("X beyond the monitor goes to its middle")
        << QStringLiteral("2500,20,800,600,0,") << true << true << int(psNormal) << -1
        << QRect(960, 20, 800, 600);
    QTest::newRow("wider than the monitor") << QStringLiteral("0,0,2500,600,0,1") << true << true
                                            << int(psNormal) << 1 << QRect(1920, 0, 1260, 600);
    QTest::newRow("far off the left edge") << QStringLiteral("-700,-400,800,600,0,") << true << true
                                           << int(psNormal) << -1 << QRect(0, 0, 800, 600);
    QTest::newRow("maximised keeps the normal position")
        << QStringLiteral("5,5,300,300,2,") << true << true << int(psMaximized) << -1 << Design;
    QTest::newRow("state out of range is normal")
        << QStringLiteral("5,5,300,300,7,") << true << true << int(psNormal) << -1 << QRect(5, 5, 300, 300);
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
    const TRestoredPlacement Result =
        RestoredFormPlacement(stored, QRect(100, 100, 871, 602), Monitors, 0, sizeable);
    QCOMPARE(Result.Stored, isStored);
    if (!isStored)
        return;
    QCOMPARE(int(Result.State), state);
    QCOMPARE(Result.MonitorIndex, monitor);
    QCOMPARE(Result.Geometry, geometry);
}

QTEST_GUILESS_MAIN(TstFormPlacement)
#include "tst_hxuformplacement.moc"
