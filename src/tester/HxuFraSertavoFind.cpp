// Finding text in the receive view and the log pane: a find bar under each, opened with Ctrl+F
// in the view, from the log menu or from the receive view's header.
#include "tester/HxuFraSertavo.h"

#include "tester/HxuFindBar.h"
#include "tester/HxuLineView.h"
#include "tester/HxuToolIcons.h"

#include <QAction>
#include <QBoxLayout>
#include <QMenu>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QAction *NewFindAction(THxcLineView *View, THxcFindBar *Bar, const char *Name)
{
    auto *Item = new QAction(View);
    Item->setObjectName(QLatin1String(Name));
    Item->setShortcut(QKeySequence::Find);
    // Each view has a bar of its own: the key opens the one of the view that has the focus.
    Item->setShortcutContext(Qt::WidgetShortcut);
    View->addAction(Item);
    QObject::connect(Item, &QAction::triggered, Bar, &THxcFindBar::Open);
    return Item;
}

} // namespace

void TFraSertavo::CreateFindBars()
{
    FindRecv = new THxcFindBar(MmoRecv, PnlRecv);
    FindRecv->setObjectName(QStringLiteral("PnlFindRecv"));
    static_cast<QBoxLayout *>(PnlRecv->layout())->addWidget(FindRecv);
    ActFindRecv = NewFindAction(MmoRecv, FindRecv, "ActFindRecv");
    BtnFindRecv = new QToolButton(PnlRecv);
    BtnFindRecv->setObjectName(QStringLiteral("BtnFindRecv"));
    BtnFindRecv->setIcon(DrawToolIcon(tiFind));
    BtnFindRecv->setAutoRaise(true);
    BtnFindRecv->setToolTip(QStringLiteral("Suchen (Strg+F)"));
    // beside the copy and clear buttons in the header strip
    if (auto *Header = qobject_cast<QBoxLayout *>(BtnClearRecv->parentWidget()->layout()))
        Header->insertWidget(Header->indexOf(BtnClearRecv) + 1, BtnFindRecv);
    connect(BtnFindRecv, &QToolButton::clicked, FindRecv, &THxcFindBar::Open);

    // The log pane and its bar share the splitter's right side.
    PnlLog = new QWidget(SplHorz);
    PnlLog->setObjectName(QStringLiteral("PnlLog"));
    auto *Column = new QVBoxLayout(PnlLog);
    Column->setContentsMargins(0, 0, 0, 0);
    Column->setSpacing(0);
    Column->addWidget(MmoLog, 1);
    FindLog = new THxcFindBar(MmoLog, PnlLog);
    FindLog->setObjectName(QStringLiteral("PnlFindLog"));
    FindLog->layout()->setContentsMargins(4, 2, 4, 2);
    Column->addWidget(FindLog);
    MnuLogFind = NewFindAction(MmoLog, FindLog, "MnuLogFind");
    MnuLogFind->setText(QStringLiteral("Suchen..."));
    MnuLog->insertAction(N1, MnuLogFind);
}

void TFraSertavo::ApplyFindTexts()
{
    const auto Translate = [this](const QString &German) { return Lang(German); };
    FindRecv->ApplyTexts(Translate);
    FindLog->ApplyTexts(Translate);
}
