/*
 * Tests a panel that takes dropped local files and hands them to its OnFilesDropped callback, and
 * that runs OnBeforePaint and OnAfterPaint hooks around its own painting. init gives every test a
 * fresh shown top-level form that holds the panel, and the panel holds a plain child widget. It
 * also wires OnFilesDropped to append each delivered name list to drops, so the tests can count
 * drop events and compare what each one carried. Drags reach the panel only through dropUrls,
 * which sends the drop only after the drag-enter was accepted.
 */
#include "ui/HxuCmpDropFilePanel.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QtTest>
#include <memory>

// Delivers a drag and drop of `urls` over the middle of `target` through the application's event
// dispatch, which honours acceptDrops and walks up to the parent that takes the drag.
static bool dropUrls(QWidget *target, const QList<QUrl> &urls)
{
    // Both events are sent synchronously before the function returns, so the mime data on the
    // stack outlives every use of it.
    QMimeData data;
    data.setUrls(urls);
    const QPoint pos = target->rect().center();
    QDragEnterEvent enter(pos, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    // When the enter is refused, Qt would deliver no drop either, so no drop is sent and the
    // helper reports false; the tests use this result to tell a refusing panel from one that
    // accepts.
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(pos), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

class TstHxuCmpDropFilePanel : public QObject
{
    Q_OBJECT
private:
    // The form owns the panel and the child through Qt parenting, so resetting it in cleanup
    // deletes all three; panel and child are non-owning pointers that are valid only between init
    // and cleanup.
    std::unique_ptr<QWidget> form;
    THxcDropFilePanel *panel = nullptr;
    QWidget *child = nullptr;
    // Holds one entry per drop event, each the list of names that event delivered; one drop of
    // three files gives a single entry of three names.
    QList<QStringList> drops;

private slots:
    void init()
    {
        form = std::make_unique<QWidget>();
        panel = new THxcDropFilePanel(form.get());
        panel->setObjectName(QStringLiteral("PnlMultiLine"));
        panel->setGeometry(0, 0, 200, 100);
        child = new QWidget(panel); // like the memo the tester frame puts into the panel
        child->setGeometry(10, 10, 50, 50);
        drops.clear();
        panel->OnFilesDropped = [this](const QStringList &names) { drops.append(names); };
        form->show();
        // Waiting until the form is exposed ensures the widgets are really shown before events are
        // delivered to them.
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }
    void cleanup() { form.reset(); }

    void threeFilesArriveInOneEvent()
    {
        QVERIFY(panel->EnableDrop());
        const QList<QUrl> urls{QUrl::fromLocalFile(QStringLiteral("/tmp/b.txt")),
                               QUrl::fromLocalFile(QStringLiteral("/tmp/a b.bin")),
                               QUrl::fromLocalFile(QStringLiteral("/tmp/Ä.log"))};
        // The drag is aimed at the child, which takes no drops itself, so success means the event
        // reached the panel as its parent; the names keep the URL order, and the blank and the
        // non-ASCII letter come through unchanged.
        QVERIFY(dropUrls(child, urls));
        QCOMPARE(drops.size(), 1);
        QCOMPARE(drops.at(0), (QStringList{QStringLiteral("/tmp/b.txt"), QStringLiteral("/tmp/a b.bin"),
                                           QStringLiteral("/tmp/Ä.log")}));
    }

    void onlyLocalFilesAreDropped()
    {
        // A drag that carries only a web address is refused at enter; a mixed drag is accepted,
        // and only the local path reaches the handler.
        QVERIFY(!dropUrls(panel, {QUrl(QStringLiteral("https://example.org/x"))}));
        QVERIFY(dropUrls(panel, {QUrl(QStringLiteral("https://example.org/x")),
                                 QUrl::fromLocalFile(QStringLiteral("/tmp/x"))}));
        QCOMPARE(drops, QList<QStringList>{{QStringLiteral("/tmp/x")}});
    }

    void disabledPanelRefusesUntilEnabledAgain()
    {
        const QList<QUrl> urls{QUrl::fromLocalFile(QStringLiteral("/tmp/a"))};
        // With drop switched off, the drag-enter is refused and the handler never runs; switching
        // it on again makes the same drag succeed.
        panel->SetEnableDrop(false);
        QVERIFY(!dropUrls(panel, urls));
        QVERIFY(drops.isEmpty());
        panel->SetEnableDrop(true);
        QVERIFY(dropUrls(panel, urls));
        QCOMPARE(drops.size(), 1);
    }

    void reparentedPanelKeepsItsChoice()
    {
        const QList<QUrl> urls{QUrl::fromLocalFile(QStringLiteral("/tmp/a"))};
        QWidget other;
        other.show();
        // setParent hides a widget, so show is needed before each drag; the drop setting made on
        // the panel holds across both moves between top-level windows.
        panel->setParent(&other);
        panel->show();
        QVERIFY(dropUrls(panel, urls));
        panel->SetEnableDrop(false);
        panel->setParent(form.get());
        panel->show();
        QVERIFY(!dropUrls(panel, urls));
        QCOMPARE(drops.size(), 1);
    }

    void panelWithoutHandlerStillAcceptsDrops()
    {
        // With no handler assigned, the drop is still accepted and nothing is called.
        panel->OnFilesDropped = nullptr;
        QVERIFY(dropUrls(panel, {QUrl::fromLocalFile(QStringLiteral("/tmp/a"))}));
    }

    void paintHooks_data()
    {
        QTest::addColumn<bool>("done");
        QTest::newRow("hook paints around the panel") << false;
        QTest::newRow("hook takes over") << true;
    }
    void paintHooks()
    {
        QFETCH(bool, done);
        QStringList calls;
        panel->SetCaption(QStringLiteral("Text"));
        // The hook receives the panel as sender and a flag that starts false; setting the flag to
        // true skips the panel's own painting and the after hook.
        panel->OnBeforePaint = [&](QObject *sender, bool &d) {
            QCOMPARE(sender, panel);
            QVERIFY(!d);
            calls << QStringLiteral("before");
            d = done;
        };
        panel->OnAfterPaint = [&](QObject *sender) {
            QCOMPARE(sender, panel);
            calls << QStringLiteral("after");
        };
        // grab paints the panel at once, so calls is complete when it is compared on the next
        // line.
        const QImage image = panel->grab().toImage();
        QCOMPARE(calls, done ? QStringList{QStringLiteral("before")}
                             : (QStringList{QStringLiteral("before"), QStringLiteral("after")}));
        // The caption is the panel's own painting: only there when the hook did not take over.
        QImage blank(image.size(), image.format());
        blank.fill(panel->palette().color(panel->backgroundRole()));
        // The middle 80 x 40 of the 200 x 100 panel, starting at (60,30), lies right of the child
        // at (10,10)-(59,59), so only the caption can make it differ from the plain background;
        // the comparison result therefore equals done.
        const QImage mid = image.copy(60, 30, 80, 40);
        QCOMPARE(mid == blank.copy(60, 30, 80, 40), done);
    }
};

QTEST_MAIN(TstHxuCmpDropFilePanel)
#include "tst_hxucmpdropfilepanel.moc"
