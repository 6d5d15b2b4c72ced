#pragma once

#include <QList>
#include <QMargins>
#include <QRect>
#include <QString>

class QWidget;
class TSettings;

// Window placement: position relative to its monitor, size, state and monitor number, stored as
// one text entry "X,Y,W,H,State,Monitor" (monitor empty for the primary one).

// Writes the placement of Form under the store's form section and the form's objectName. A null
// Settings means the program-wide registry store; with none at all nothing happens.
void SaveFormPlacement(QWidget *Form, TSettings *Settings = nullptr);
// Applies a stored placement; false when nothing was stored.
bool RestoreFormPlacement(QWidget *Form, TSettings *Settings = nullptr);

// The rules themselves, free of any window, so that monitor layouts can be checked.
enum TPlacementState
{
    psNormal = 0,
    psMinimized = 1,
    psMaximized = 2
};

// Window is the window's frame position with its size; MonitorNumber -1 for the primary monitor.
QString FormPlacementText(const QRect &Window, TPlacementState State, const QRect &Monitor,
                          int MonitorNumber);

struct TRestoredPlacement
{
    bool Stored = false;
    TPlacementState State = psNormal;
    // The stored monitor number when it names an existing monitor, else -1.
    int MonitorIndex = -1;
    // Position and size to apply when the state is normal; Size only for sizeable windows.
    QRect Geometry;
};

// Monitors are the screen rectangles in Qt's order. Window is the window's current frame
// position with its size; the monitor it is on decides, unless the entry names an existing one.
// A normal window ends wholly on that monitor, frame included (Frame: the window manager's frame
// around the size), and a sizeable one at least Minimum in size as far as the monitor allows.
TRestoredPlacement RestoredFormPlacement(const QString &Stored, const QRect &Window,
                                         const QList<QRect> &Monitors, int PrimaryIndex, bool Sizeable,
                                         const QSize &Minimum = QSize(), const QMargins &Frame = QMargins());
