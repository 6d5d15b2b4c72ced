#pragma once

#include <QFrame>
#include <QString>
#include <QStringList>
#include <functional>

class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QPaintEvent;

// A panel that accepts files dropped from the desktop and reports their names once per drop, and
// that lets its owner paint before (or instead of) and after its own painting.
class THxcDropFilePanel : public QFrame
{
    Q_OBJECT
public:
    using TFileDroppedProc = std::function<void(const QStringList &Filenames)>;
    using TBeforePaintProc = std::function<void(QObject *Sender, bool &Done)>;
    using TNotifyEvent = std::function<void(QObject *Sender)>;

    explicit THxcDropFilePanel(QWidget *AOwner = nullptr);

    TFileDroppedProc OnFilesDropped;
    TBeforePaintProc OnBeforePaint;
    TNotifyEvent OnAfterPaint;

    bool EnableDrop() const { return FEnableDrop; }
    void SetEnableDrop(bool value);

    // Drawn centred, as a panel's caption is.
    QString Caption() const { return FCaption; }
    void SetCaption(const QString &value);

protected:
    // Called once per drop with the names in the order the desktop delivered them; the default calls
    // OnFilesDropped when assigned.
    virtual void DoFilesDropped(const QStringList &filenames);

    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool FEnableDrop = true;
    QString FCaption;
};
