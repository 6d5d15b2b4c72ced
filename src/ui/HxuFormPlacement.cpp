#include "ui/HxuFormPlacement.h"

#include "settings/HxuMisc.h"
#include "settings/HxuSettings.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <QWindow>

namespace {

int FieldInt(const QStringList &Fields, int Index, int Default)
{
    bool Ok = false;
    const int Value = Index < Fields.size() ? Fields.at(Index).trimmed().toInt(&Ok) : 0;
    return Ok ? Value : Default;
}

// The monitor holding the centre of Rect, else the one it overlaps most, else the primary.
int MonitorOf(const QRect &Rect, const QList<QRect> &Monitors, int PrimaryIndex)
{
    for (int i = 0; i < Monitors.size(); ++i)
        if (Monitors.at(i).contains(Rect.center()))
            return i;
    int Best = PrimaryIndex;
    qint64 BestArea = 0;
    for (int i = 0; i < Monitors.size(); ++i) {
        const QRect Common = Monitors.at(i).intersected(Rect);
        const qint64 Area = qint64(Common.width()) * Common.height();
        if (!Common.isEmpty() && Area > BestArea) {
            Best = i;
            BestArea = Area;
        }
    }
    return Best;
}

// Moves Rect by the least amount that puts it wholly on Monitor (top-left first when too big).
QRect FullyVisibleOn(QRect Rect, const QRect &Monitor)
{
    if (Rect.right() > Monitor.right())
        Rect.moveRight(Monitor.right());
    if (Rect.bottom() > Monitor.bottom())
        Rect.moveBottom(Monitor.bottom());
    if (Rect.left() < Monitor.left())
        Rect.moveLeft(Monitor.left());
    if (Rect.top() < Monitor.top())
        Rect.moveTop(Monitor.top());
    return Rect;
}

// One axis of the restore rule: off by more than half the size -> 0; beyond the monitor -> its
// middle; larger than the monitor -> the monitor's size less 20.
void FitAxis(int &Pos, int &Size, int MonitorSize)
{
    if (Pos < -(Size / 2))
        Pos = 0;
    if (Pos >= MonitorSize)
        Pos = MonitorSize / 2;
    if (MonitorSize < Size)
        Size = MonitorSize - 20;
}

QString PlacementEntry(const TSettings *Settings, const QWidget *Form)
{
    return Settings->FormSection() + QLatin1Char('\r') + Form->objectName();
}

QList<QRect> ScreenRects()
{
    QList<QRect> Rects;
    for (const QScreen *Screen : QGuiApplication::screens())
        Rects.append(Screen->geometry());
    return Rects;
}

// Puts the window's frame, not its client area, at Pos. Until the window manager has framed a
// shown window Qt knows no frame, and a plain move would put the client area there: the window
// would open one title bar lower than stored, and be stored higher at every close. The widget's
// own geometry is made to agree first, so that showing the window does not undo the request.
void MoveFrameTo(QWidget *Form, const QPoint &Pos)
{
    Form->move(Pos);
    if (QWindow *Handle = Form->windowHandle())
        Handle->setFramePosition(Pos);
}

// The window manager's frame around the window. Before it has framed the window Qt knows none;
// a title bar and thin borders are assumed then, so that the bottom edge is not placed off the
// screen by the height of the title bar.
QMargins FrameAround(const QWidget *Form)
{
    const QRect Outer = Form->frameGeometry(), Inner = Form->geometry();
    if (Outer != Inner)
        return QMargins(Inner.left() - Outer.left(), Inner.top() - Outer.top(), Outer.right() - Inner.right(),
                        Outer.bottom() - Inner.bottom());
    const int TitleBar = Form->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, Form);
    return QMargins(4, TitleBar + 4, 4, 4);
}

} // namespace

QString FormPlacementText(const QRect &Window, TPlacementState State, const QRect &Monitor, int MonitorNumber)
{
    int X = Window.left() - Monitor.left();
    if (X < -(Window.width() / 2))
        X = 0;
    int Y = Window.top() - Monitor.top();
    if (Y < -(Window.height() / 2))
        Y = 0;
    return QStringLiteral("%1,%2,%3,%4,%5,%6")
        .arg(X)
        .arg(Y)
        .arg(Window.width())
        .arg(Window.height())
        .arg(int(State))
        .arg(MonitorNumber < 0 ? QString() : QString::number(MonitorNumber));
}

TRestoredPlacement RestoredFormPlacement(const QString &Stored, const QRect &Window,
                                         const QList<QRect> &Monitors, int PrimaryIndex, bool Sizeable,
                                         const QSize &Minimum, const QMargins &Frame)
{
    TRestoredPlacement Result;
    if (Stored.isEmpty() || Monitors.isEmpty())
        return Result;
    Result.Stored = true;
    const QStringList Fields = Stored.split(QLatin1Char(','));
    QRect Current = Window;
    const int Index = FieldInt(Fields, 5, -1);
    if (Index >= 0 && Index < Monitors.size()) {
        Result.MonitorIndex = Index;
        Current = FullyVisibleOn(Current, Monitors.at(Index));
    }
    const int State = FieldInt(Fields, 4, 0);
    Result.State = State >= 0 && State <= 2 ? TPlacementState(State) : psNormal;
    Result.Geometry = Current;
    if (Result.State != psNormal)
        return Result;

    const QRect Monitor = Monitors.at(MonitorOf(Current, Monitors, PrimaryIndex));
    int X = FieldInt(Fields, 0, 0), Y = FieldInt(Fields, 1, 0);
    int W = FieldInt(Fields, 2, 0), H = FieldInt(Fields, 3, 0);
    FitAxis(X, W, Monitor.width());
    FitAxis(Y, H, Monitor.height());
    // Whatever was stored (another scale factor, a smaller screen), the window opens usable and
    // wholly on its monitor: no smaller than its minimum, no larger than the monitor less its
    // frame, and moved in until its right and bottom edges are on it.
    const int FrameW = Frame.left() + Frame.right(), FrameH = Frame.top() + Frame.bottom();
    if (Sizeable) {
        W = qMin(qMax(W, Minimum.width()), Monitor.width() - FrameW);
        H = qMin(qMax(H, Minimum.height()), Monitor.height() - FrameH);
    }
    const QSize Size = Sizeable ? QSize(W, H) : Window.size();
    X = qBound(0, X, qMax(0, Monitor.width() - Size.width() - FrameW));
    Y = qBound(0, Y, qMax(0, Monitor.height() - Size.height() - FrameH));
    Result.Geometry.moveTo(X + Monitor.left(), Y + Monitor.top());
    Result.Geometry.setSize(Size);
    return Result;
}

void SaveFormPlacement(QWidget *Form, TSettings *Settings)
{
    if (!Settings)
        Settings = RegSettings.get();
    if (!Settings)
        return;
    QScreen *Screen = Form->screen();
    if (!Screen)
        Screen = QGuiApplication::primaryScreen();
    if (!Screen)
        return;
    const int Number =
        Screen == QGuiApplication::primaryScreen() ? -1 : QGuiApplication::screens().indexOf(Screen);
    const Qt::WindowStates WindowState = Form->windowState();
    const TPlacementState State = WindowState & Qt::WindowMinimized   ? psMinimized
                                  : WindowState & Qt::WindowMaximized ? psMaximized
                                                                      : psNormal;
    Settings->WrString(PlacementEntry(Settings, Form), FormPlacementText(QRect(Form->pos(), Form->size()),
                                                                         State, Screen->geometry(), Number));
}

bool RestoreFormPlacement(QWidget *Form, TSettings *Settings)
{
    if (!Settings)
        Settings = RegSettings.get();
    const QString Stored = Settings ? Settings->RdString(PlacementEntry(Settings, Form)) : QString();
    const QList<QScreen *> Screens = QGuiApplication::screens();
    const TRestoredPlacement Placement =
        RestoredFormPlacement(Stored, QRect(Form->pos(), Form->size()), ScreenRects(),
                              qMax(0, Screens.indexOf(QGuiApplication::primaryScreen())),
                              Form->minimumSize() != Form->maximumSize(),
                              Form->minimumSize().expandedTo(Form->minimumSizeHint()), FrameAround(Form));
    if (!Placement.Stored)
        return false;
    if (Placement.State == psNormal) {
        Form->resize(Placement.Geometry.size());
        Form->setWindowState(Form->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
    } else {
        Form->setWindowState(Placement.State == psMaximized ? Qt::WindowMaximized : Qt::WindowMinimized);
    }
    // last: a resize would make the position the client area's again
    MoveFrameTo(Form, Placement.Geometry.topLeft());
    return true;
}
