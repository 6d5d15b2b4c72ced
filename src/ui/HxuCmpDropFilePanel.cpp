/*
 * Accepts drags that carry local file URLs while drops are enabled, hands their names to
 * DoFilesDropped once per drop, and runs owner callbacks before, instead of, or after its own
 * painting. LocalFileNames filters the drag data, and the enter, move and drop handlers all apply
 * the same test. As a result, the panel only takes a drag that its drop would accept.
 */
#include "ui/HxuCmpDropFilePanel.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QUrl>

namespace {

// Null data or data without URLs gives an empty list, and non-local URLs are skipped, so a drag of
// web links alone is refused.
QStringList LocalFileNames(const QMimeData *data)
{
    QStringList names;
    if (!data || !data->hasUrls())
        return names;
    for (const QUrl &url : data->urls()) {
        // Desktop drops of files are local file URLs; anything else is not a dropped file.
        const QString name = url.isLocalFile() ? url.toLocalFile() : QString();
        if (!name.isEmpty())
            names.append(name);
    }
    return names;
}

} // namespace

THxcDropFilePanel::THxcDropFilePanel(QWidget *AOwner) : QFrame(AOwner)
{
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    // Going through the setter makes the flag and the widget's drop attribute start out equal.
    SetEnableDrop(true);
}

void THxcDropFilePanel::SetEnableDrop(bool value)
{
    FEnableDrop = value;
    // A widget attribute survives re-parenting and re-creation of the native window, so the panel
    // accepts drops exactly while EnableDrop is set.
    setAcceptDrops(value);
}

void THxcDropFilePanel::SetCaption(const QString &value)
{
    FCaption = value;
    // The repaint shows the new caption.
    update();
}

void THxcDropFilePanel::DoFilesDropped(const QStringList &filenames)
{
    if (OnFilesDropped)
        OnFilesDropped(filenames);
}

void THxcDropFilePanel::dragEnterEvent(QDragEnterEvent *event)
{
    if (FEnableDrop && !LocalFileNames(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

// The test is repeated on each move, so clearing EnableDrop during a drag stops the panel from
// accepting it.
void THxcDropFilePanel::dragMoveEvent(QDragMoveEvent *event)
{
    if (FEnableDrop && !LocalFileNames(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void THxcDropFilePanel::dropEvent(QDropEvent *event)
{
    const QStringList names = LocalFileNames(event->mimeData());
    // The flag is checked again here, since it may have changed after the drag entered.
    if (!FEnableDrop || names.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    DoFilesDropped(names);
}

void THxcDropFilePanel::paintEvent(QPaintEvent *event)
{
    bool done = false;
    if (OnBeforePaint)
        OnBeforePaint(this, done);
    // When OnBeforePaint sets done, the frame, the caption and OnAfterPaint are all skipped.
    if (done)
        return;
    QFrame::paintEvent(event);
    if (!FCaption.isEmpty()) {
        QPainter painter(this);
        painter.drawText(contentsRect(), Qt::AlignCenter, FCaption);
    }
    if (OnAfterPaint)
        OnAfterPaint(this);
}
