/*
 * Shows a single status popup over the application. ShowMsg builds it on the first call, centred
 * over the owner window or the primary screen. It shows the popup without taking focus and waits a
 * bounded time for it to be exposed, then hands the text to SetMsg. The one instance lives in the
 * file's guarded pointer: Hide deletes the widget, which nulls that pointer, so Instance and the
 * next ShowMsg both see that there is none. SetMsg normalises and measures the text, invalidates
 * the old and new text rectangles, grows the window when needed and repaints at once. paintEvent
 * draws through GetTextRect, the same rectangle the invalidation uses.
 */
#include "ui/HxuFrmPopupMsg.h"

#include "ui/HxuFrmMsgBox.h"
#include "ui/HxuVCL.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDeadlineTimer>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QThread>
#include <QWindow>

namespace {

// Guarded pointer to the one popup: it turns null by itself when the widget is deleted, which is
// how ShowMsg notices a Hide that ran during WaitUntilExposed.
QPointer<TFrmPopupMsg> GPopup;

// Long enough for a busy window manager, short enough not to matter when there is none.
constexpr int ExposeTimeoutMs = 1000;

// Folds CR LF and lone CR into LF so trimmed() sees one kind of break, then stores every break as
// CR LF; for example "\r\nBusy\r" becomes "\nBusy\n" and then "Busy".
QString NormaliseAndTrim(const QString &text)
{
    QString result = text;
    result.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    result.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    result = result.trimmed();
    result.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return result;
}

// Undoes the CR LF storage form so drawText breaks lines on a single LF and draws no stray CR.
QString ForDrawing(const QString &text)
{
    QString result = text;
    result.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return result;
}

// Under a window manager the window is mapped some time after show(), and whatever is painted
// before that never reaches the screen; the caller is about to block, so nothing would show
// until it is done. Waits for the exposure, a bounded time, running no user input meanwhile.
void WaitUntilExposed(const QPointer<TFrmPopupMsg> &popup)
{
    const QDeadlineTimer deadline(ExposeTimeoutMs);
    // The guarded pointer is tested first in every round, since events processed in the loop may
    // delete the popup; a missing native window also ends the wait.
    while (popup && popup->windowHandle() && !popup->windowHandle()->isExposed() && !deadline.hasExpired()) {
        // Keyboard and mouse input stay queued, so nothing the user does runs before the caller
        // has finished; the 2 ms sleep keeps the loop from spinning at full speed.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        QThread::msleep(2);
    }
}

} // namespace

TFrmPopupMsg *TFrmPopupMsg::Instance()
{
    // Converts the guarded pointer, so it gives null after Hide or any other deletion.
    return GPopup;
}

// A frameless tool window that does not accept focus: it floats over its owner and leaves keyboard
// input where it was.
TFrmPopupMsg::TFrmPopupMsg(QWidget *owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus), FOwner(owner)
{
    setObjectName(QStringLiteral("FrmPopupMsg"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    // A close never deletes the widget; only Hide does, which keeps GPopup the only way to reach
    // it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // Worked example: at 96 DPI ScaleUnit gives 4, so the starting size is 392 by 70; at 144 DPI
    // it gives 6, so 588 by 105.
    const int u = ScaleUnit(owner ? owner->screen() : QGuiApplication::primaryScreen());
    resize(392 * u / 4, 70 * u / 4);
}

void TFrmPopupMsg::ShowMsg(const QString &Text, QWidget *OwnerForm, TAlignment Align)
{
    // Only the first call builds the window. Later calls just replace the text, so the colours,
    // font and owner stay as they were at creation.
    if (!GPopup) {
        QWidget *mainForm = ApplicationMainForm();
        // The owner is OwnerForm's top-level window, so a child widget passed in still centres the
        // popup over the whole form.
        QWidget *owner = OwnerForm ? OwnerForm->window() : mainForm;
        auto *popup = new TFrmPopupMsg(owner);
        if (mainForm)
            popup->setFont(mainForm->font());
        const QPalette pal = QApplication::palette();
        popup->FBgColor = pal.color(QPalette::Button);
        // Pure white is replaced by a light grey.
        if (popup->FBgColor.rgb() == qRgb(255, 255, 255))
            popup->FBgColor = QColor(240, 240, 240);
        popup->FBorderColor = pal.color(QPalette::Dark);
        // Compared as a Windows colour number (blue in the high byte): too light a shadow is no frame.
        const QColor &b = popup->FBorderColor;
        if ((quint32(b.blue()) << 16 | quint32(b.green()) << 8 | quint32(b.red())) > 0xEFF0F0u)
            popup->FBorderColor = QColor(160, 160, 160);
        QPalette own = popup->palette();
        own.setColor(QPalette::Window, popup->FBgColor);
        popup->setPalette(own);
        // Centres over the owner's frame, else the primary screen, else an assumed 1024 by 768
        // area.
        const QRect area =
            owner ? owner->frameGeometry()
                  : (QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry()
                                                      : QRect(0, 0, 1024, 768));
        popup->move(area.center() - QPoint(popup->width() / 2, popup->height() / 2));
        popup->show();
        // At least 1, because it is the unit for the text margins, the window growth and the
        // border width.
        popup->FEmQuad = qMax(1, QFontMetrics(popup->font()).height());
        // Set before the wait so a Hide run by a timer during the wait finds the popup and deletes
        // it.
        GPopup = popup;
        WaitUntilExposed(GPopup);
        if (!GPopup)
            return; // hidden by a timer that ran while waiting
    }
    // Reached on both paths; on a new popup SetMsg grows the starting window to fit the text.
    GPopup->SetMsg(Text, Align);
}

void TFrmPopupMsg::Hide()
{
    delete GPopup.data();
}

QRect TFrmPopupMsg::GetTextRect() const
{
    int x;
    // Left puts the text two em quads from the left edge, right two from the right edge, and
    // anything else centres it. For example, width 392 and a text 100 wide give x = 196 - 50 = 146
    // when centred.
    switch (FAlign) {
    case taLeftJustify:
        x = 2 * FEmQuad;
        break;
    case taRightJustify:
        x = width() - 2 * FEmQuad - FTextWidth;
        break;
    default:
        x = width() / 2 - FTextWidth / 2;
    }
    // Spans the text height around the vertical middle with slack above and below: height 70 and
    // text height 20 give top 24 and a last row of 46.
    const int top = height() / 2 - FTextHeight / 2 - 1;
    const int bottom = height() / 2 + FTextHeight / 2 + 2;
    return QRect(QPoint(x, top), QPoint(x + FTextWidth + 1, bottom - 1));
}

void TFrmPopupMsg::InvalidateTextRect()
{
    // One pixel wider on each side than the text rectangle.
    update(GetTextRect().adjusted(-1, 0, 1, 0));
}

void TFrmPopupMsg::SetMsg(const QString &Text, TAlignment Align)
{
    // The old rectangle is invalidated before the fields change and the new one after, so the
    // stale text is erased and the new text painted.
    InvalidateTextRect();
    FText = NormaliseAndTrim(Text);
    FAlign = Align;
    const QFontMetrics fm(font());
    FTextWidth = TextBlockWidth(fm, FText);
    FTextHeight = TextBlockHeight(fm, FText);
    InvalidateTextRect();

    const QScreen *scr = screen() ? screen() : QGuiApplication::primaryScreen();
    const QRect monitor = scr ? scr->geometry() : QRect(0, 0, 1024, 768);
    // The text height is capped at three quarters of the monitor. The width is at least a quarter
    // of the monitor and at most all of it: on a 1920 by 1080 monitor with FEmQuad 16, a text 300
    // wide gives w = max(480, 364) = 480.
    const int maxH = monitor.height() * 3 / 4;
    FTextHeight = qMin(FTextHeight, maxH);
    int w = qMin(qMax(monitor.width() / 4, FTextWidth + 4 * FEmQuad), monitor.width());
    int h = qMin(FTextHeight + 4 * FEmQuad, maxH);

    // The window only grows; it stays centred over its owner as far as the monitor allows.
    if (width() < w) {
        // Recentres horizontally over the owner, with the left edge kept at 0 or more.
        int left = x();
        if (FOwner) {
            const QRect owner = FOwner->frameGeometry();
            left = qMax(0, owner.left() + owner.width() / 2 - w / 2);
            if (left + width() > monitor.width())
                w = monitor.width() - left;
        }
        setGeometry(left, y(), w, height());
        update();
    }
    if (height() < h) {
        // The same for the height, recentred vertically over the owner.
        int top = y();
        if (FOwner) {
            const QRect owner = FOwner->frameGeometry();
            top = qMax(0, owner.top() + owner.height() / 2 - h / 2);
            if (top + height() > monitor.height())
                h = monitor.height() - top;
        }
        setGeometry(x(), top, width(), h);
        update();
    }
    // raise brings the popup back above windows opened since it appeared; repaint paints at once
    // because the caller may not return to the event loop soon.
    raise();
    repaint();
}

void TFrmPopupMsg::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), FBgColor);
    // The border is one pixel up to FEmQuad 7, then an eighth of it, for example 2 for FEmQuad 16.
    const int penWidth = FEmQuad > 7 ? FEmQuad / 8 : 1;
    QPen pen(FBorderColor, penWidth);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Insets by half the pen width so the whole stroke falls inside the widget.
    const qreal half = penWidth / 2.0;
    painter.drawRect(QRectF(rect()).adjusted(half, half, -half, -half));

    const int align = FAlign == taLeftJustify    ? Qt::AlignLeft
                      : FAlign == taRightJustify ? Qt::AlignRight
                                                 : Qt::AlignHCenter;
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    // With TextDontClip, text beyond the computed rectangle is still drawn, for example when its
    // height was capped in SetMsg.
    painter.drawText(GetTextRect(), align | Qt::AlignTop | Qt::TextExpandTabs | Qt::TextDontClip,
                     ForDrawing(FText));
}

// Refuses every close request, from the window manager or from the keyboard alike.
void TFrmPopupMsg::closeEvent(QCloseEvent *event)
{
    // Only Hide removes the popup.
    event->ignore();
}
