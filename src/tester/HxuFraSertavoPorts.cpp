// The frame's port list: names with what is known of their devices, refilled when ports come
// and go.
#include "tester/HxuFraSertavo.h"

#include "channels/HxuComPort.h"
#include "ui/HxuAppException.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFileSystemWatcher>
#include <QTimer>

#include <algorithm>

namespace {

// Plugging an adapter in changes /dev many times within a moment (the node, then udev's links);
// the list is refilled once things have settled, and never more often than this.
const int PortRefreshDelayMs = 1000;

} // namespace

// Sorted as the list box of ports sorts: by text, ignoring case. The field keeps its text.
void TFraSertavo::FillComPortList()
{
    QList<TComPortItem> Items = GetComPortItems(FTtyClassDir, FByIdDir);
    std::stable_sort(Items.begin(), Items.end(), [](const TComPortItem &A, const TComPortItem &B) {
        return QString::compare(A.Name, B.Name, Qt::CaseInsensitive) < 0;
    });
    const QString Text = CmbComPort->currentText();
    CmbComPort->clear();
    for (const TComPortItem &Item : Items) {
        CmbComPort->addItem(Item.Name);
        if (!Item.Description.isEmpty())
            CmbComPort->setItemData(CmbComPort->count() - 1, Item.Description, Qt::ToolTipRole);
    }
    CmbComPort->setEditText(Text);
}

void TFraSertavo::WatchPorts()
{
    if (!FPortWatcher) {
        FPortWatcher = new QFileSystemWatcher(this);
        FPortRefreshTimer = new QTimer(this);
        FPortRefreshTimer->setSingleShot(true);
        FPortRefreshTimer->setInterval(PortRefreshDelayMs);
        connect(FPortWatcher, &QFileSystemWatcher::directoryChanged, FPortRefreshTimer, [this] {
            if (!FPortRefreshTimer->isActive())
                FPortRefreshTimer->start();
        });
        connect(FPortRefreshTimer, &QTimer::timeout, this, GuardedHandler([this] {
                    // An open list is not changed under the user's pointer; it refills on closing.
                    if (CmbComPort->view()->isVisible()) {
                        FPortRefreshTimer->start();
                        return;
                    }
                    FillComPortList();
                    WatchPorts(); // the stable-name folder comes and goes with the adapters
                }));
    }
    const QStringList Old = FPortWatcher->directories();
    if (!Old.isEmpty())
        FPortWatcher->removePaths(Old);
    for (const QString &Dir : {FWatchDir, FByIdDir}) {
        if (QDir(Dir).exists())
            FPortWatcher->addPath(Dir);
    }
}

void TFraSertavo::SetPortListSources(const QString &TtyClassDir, const QString &ByIdDir,
                                     const QString &WatchDir)
{
    FTtyClassDir = TtyClassDir;
    FByIdDir = ByIdDir;
    FWatchDir = WatchDir;
    FillComPortList();
    WatchPorts();
}
