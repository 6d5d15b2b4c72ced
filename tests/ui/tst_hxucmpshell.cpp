/*
 * Tests a label that looks and acts like a web link, and the HxuShellOpen function, without
 * starting a browser. For the whole test case, QDesktopServices passes http, https and file
 * addresses to Recorder, and Recorder's Opened list collects each address that gets opened. init
 * empties the list so that each test sees only its own opens, and cleanupTestCase removes the
 * handlers again. The label tests cover its look, how its tooltip follows the URL, and which
 * clicks open the address.
 */
#include "UrlRecorder.h"
#include "ui/HxuCmpShell.h"

#include <QDesktopServices>
#include <QUrl>
#include <QtTest>

class TstHxuCmpShell : public QObject
{
    Q_OBJECT
    UrlRecorder Recorder;

private slots:
    void initTestCase()
    {
        // setUrlHandler makes QDesktopServices::openUrl call the receiver's method named open with
        // the address instead of handing it to the system.
        for (const char *Scheme : {"http", "https", "file"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(Scheme), &Recorder, "open");
    }
    void cleanupTestCase()
    {
        for (const char *Scheme : {"http", "https", "file"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(Scheme));
    }
    void init() { Recorder.Opened.clear(); }

    void looksLikeALink()
    {
        THxcHyperlinkLabel Label;
        QCOMPARE(Label.palette().color(QPalette::WindowText), QColor(Qt::blue));
        QVERIFY(Label.font().underline());
        QCOMPARE(Label.cursor().shape(), Qt::PointingHandCursor);
        // A new label has no address, so a click on it has nothing to open.
        QVERIFY(Label.URL().isEmpty());
    }

    void hintFollowsUrlUntilSetOtherwise()
    {
        THxcHyperlinkLabel Label;
        // As long as the tooltip was never set by hand, each new URL also becomes the tooltip.
        Label.SetURL(QStringLiteral("https://a.example"));
        QCOMPARE(Label.toolTip(), QStringLiteral("https://a.example"));
        Label.SetURL(QStringLiteral("https://b.example"));
        QCOMPARE(Label.toolTip(), QStringLiteral("https://b.example"));

        // Once the tooltip has been set to other text, later URLs change only URL and leave that
        // text in place.
        Label.setToolTip(QStringLiteral("Unsere Homepage"));
        Label.SetURL(QStringLiteral("https://c.example"));
        QCOMPARE(Label.URL(), QStringLiteral("https://c.example"));
        QCOMPARE(Label.toolTip(), QStringLiteral("Unsere Homepage"));
    }

    void sameUrlAgainChangesNothing()
    {
        THxcHyperlinkLabel Label;
        Label.SetURL(QStringLiteral("https://a.example"));
        Label.setToolTip(QString());
        // Setting the URL it already has changes nothing, so the tooltip cleared above is not
        // filled in again.
        Label.SetURL(QStringLiteral("https://a.example"));
        QVERIFY(Label.toolTip().isEmpty());
    }

    void clickOpensTheAddress()
    {
        THxcHyperlinkLabel Label;
        Label.setText(QStringLiteral("www.vorlix.de"));
        Label.SetURL(QStringLiteral("https://www.vorlix.de/support"));
        // The label needs a size so that mouseClick, which clicks at the widget's centre, hits
        // inside it.
        Label.resize(120, 20);
        QTest::mouseClick(&Label, Qt::LeftButton);
        QCOMPARE(Recorder.Opened, QList<QUrl>{QUrl(QStringLiteral("https://www.vorlix.de/support"))});
    }

    void assignedHandlerWinsOverTheAddress()
    {
        THxcHyperlinkLabel Label;
        Label.SetURL(QStringLiteral("https://a.example"));
        Label.resize(120, 20);
        int Calls = 0;
        // With OnClick assigned, a left click runs the handler once and the address is not opened.
        Label.OnClick = [&Calls] { ++Calls; };
        QTest::mouseClick(&Label, Qt::LeftButton);
        QCOMPARE(Calls, 1);
        QVERIFY(Recorder.Opened.isEmpty());
    }

    void emptyAddressOpensNothing()
    {
        THxcHyperlinkLabel Label;
        Label.resize(120, 20);
        QTest::mouseClick(&Label, Qt::LeftButton);
        // Neither a mouse click nor a call to Click opens anything while the address is empty.
        Label.Click();
        QVERIFY(Recorder.Opened.isEmpty());
    }

    void rightButtonIsNoClick()
    {
        THxcHyperlinkLabel Label;
        Label.SetURL(QStringLiteral("https://a.example"));
        Label.resize(120, 20);
        // Only the left button counts as a click, so a right click leaves Opened empty.
        QTest::mouseClick(&Label, Qt::RightButton);
        QVERIFY(Recorder.Opened.isEmpty());
    }

    void shellOpenTurnsPathsIntoFileAddresses_data()
    {
        QTest::addColumn<QString>("Target");
        QTest::addColumn<QUrl>("Expected");
        // A folder path becomes a file address, a bare host name gets http added as its scheme,
        // and a full address with a query passes through unchanged.
        QTest::newRow("folder") << QStringLiteral("/tmp/x y/")
                                << QUrl::fromLocalFile(QStringLiteral("/tmp/x y/"));
        QTest::newRow("web without scheme")
            << QStringLiteral("www.vorlix.de") << QUrl(QStringLiteral("http://www.vorlix.de"));
        QTest::newRow("web") << QStringLiteral("https://x.example/a?b=1")
                             << QUrl(QStringLiteral("https://x.example/a?b=1"));
    }
    void shellOpenTurnsPathsIntoFileAddresses()
    {
        QFETCH(QString, Target);
        QFETCH(QUrl, Expected);
        // The call must succeed, and exactly one address must reach the recorder.
        QVERIFY(HxuShellOpen(Target));
        QCOMPARE(Recorder.Opened, QList<QUrl>{Expected});
    }
};

QTEST_MAIN(TstHxuCmpShell)
#include "tst_hxucmpshell.moc"
