/*
 * Shows a line source read-only and paints only the rows currently in view, so drawing cost
 * depends on the window, not on the text size. A frame timer calls Refresh, which compares the
 * source's revision with the last one seen and repaints only when it moved or a scroll to the end
 * was asked for. The selection is two positions, anchor and caret, and the vertical scroll value
 * is the first line in view. Every change to these is followed by KeepPlaces, which stores their
 * line keys. FollowPlaces later turns those keys back into indices after lines were dropped or
 * added above them.
 */
#include "tester/HxuLineView.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <climits>

namespace {

// Pixels between the viewport edge and the text; painting, hit testing, scrolling and the scroll
// ranges all offset by it.
constexpr int Margin = 4;

// Halfway between text and base colour per channel, e.g. black on white gives (127, 127, 127).
QColor Dimmed(const QPalette &Palette)
{
    const QColor Text = Palette.color(QPalette::Text);
    const QColor Base = Palette.color(QPalette::Base);
    return QColor((Text.red() + Base.red()) / 2, (Text.green() + Base.green()) / 2,
                  (Text.blue() + Base.blue()) / 2);
}

} // namespace

// The timer runs from construction on; without a source, Refresh just returns.
THxcLineView::THxcLineView(QWidget *Parent) : QAbstractScrollArea(Parent), FFrameTimer(new QTimer(this))
{
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    // paintEvent fills the whole viewport with the base colour itself.
    viewport()->setAutoFillBackground(false);
    FFrameTimer->setInterval(FrameMs);
    connect(FFrameTimer, &QTimer::timeout, this, &THxcLineView::Refresh);
    FFrameTimer->start();
}

void THxcLineView::SetSource(TLineSource *Source)
{
    FSource = Source;
    FAnchor = FCaret = TTextPos();
    // Unlikely to equal a source revision, so the Refresh below takes the new source over instead
    // of skipping it as already seen.
    FSeenRevision = ~quint64(0);
    // Stores keys for the reset positions, so FollowPlaces in Refresh starts from the new source's
    // lines.
    KeepPlaces();
    Refresh();
}

void THxcLineView::SetTints(const QList<QColor> &Colours)
{
    FTints = Colours;
    viewport()->update();
}

qsizetype THxcLineView::LineCount() const
{
    return FSource ? FSource->ViewLineCount() : 0;
}

QString THxcLineView::LineText(qsizetype Line) const
{
    return FSource ? FSource->ViewLine(Line) : QString();
}

// Asks the source for every line; the cost grows with the line count.
QString THxcLineView::Text(QStringView Separator) const
{
    QString Result;
    const qsizetype Count = LineCount();
    for (qsizetype i = 0; i < Count; ++i) {
        if (i > 0)
            Result += Separator;
        Result += LineText(i);
    }
    return Result;
}

TTextPos THxcLineView::EndPos() const
{
    const qsizetype Count = LineCount();
    return Count == 0 ? TTextPos() : TTextPos{Count - 1, LineText(Count - 1).size()};
}

TTextPos THxcLineView::Clamped(TTextPos Pos) const
{
    const qsizetype Count = LineCount();
    if (Count == 0)
        return TTextPos();
    Pos.Line = qBound<qsizetype>(0, Pos.Line, Count - 1);
    Pos.Column = qBound<qsizetype>(0, Pos.Column, LineText(Pos.Line).size());
    return Pos;
}

QString THxcLineView::SelectedText(QStringView Separator) const
{
    const TTextPos From = qMin(FAnchor, FCaret);
    const TTextPos To = qMax(FAnchor, FCaret);
    QString Result;
    // Also stops at LineCount, in case the source shrank since the selection was made.
    for (qsizetype Line = From.Line; Line <= To.Line && Line < LineCount(); ++Line) {
        const QString Text = LineText(Line);
        const qsizetype Start = Line == From.Line ? From.Column : 0;
        const qsizetype End = Line == To.Line ? To.Column : Text.size();
        if (Line > From.Line)
            Result += Separator;
        // A start beyond the end, possible after clamping, yields an empty part instead of a
        // negative length.
        Result += QStringView(Text).mid(Start, qMax<qsizetype>(End - Start, 0));
    }
    return Result;
}

void THxcLineView::SetSelection(TTextPos Anchor, TTextPos Caret)
{
    FAnchor = Clamped(Anchor);
    FCaret = Clamped(Caret);
    EnsureVisible(FCaret);
    KeepPlaces();
    viewport()->update();
}

void THxcLineView::SelectAll()
{
    FAnchor = TTextPos();
    FCaret = EndPos();
    KeepPlaces();
    viewport()->update();
}

void THxcLineView::ClearSelection()
{
    FAnchor = FCaret;
    KeepPlaces();
    viewport()->update();
}

void THxcLineView::ScrollToEnd()
{
    // The ranges must match the current line count first, or maximum would be stale.
    UpdateScrollBars();
    FAnchor = FCaret = EndPos();
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    EnsureVisible(FCaret);
    KeepPlaces();
    viewport()->update();
}

void THxcLineView::EnsureVisible(TTextPos Pos)
{
    UpdateScrollBars();
    QScrollBar *V = verticalScrollBar();
    const int Visible = qMax(VisibleLines(), 1);
    if (Pos.Line < V->value())
        V->setValue(int(Pos.Line));
    else if (Pos.Line >= V->value() + Visible)
        V->setValue(int(Pos.Line - Visible + 1));
    const QFontMetricsF Metrics(font());
    // Horizontal position in content pixels; when scrolling left, a margin's width is left before
    // it.
    const int X = int(Metrics.horizontalAdvance(LineText(Pos.Line).left(Pos.Column))) + Margin;
    QScrollBar *H = horizontalScrollBar();
    const int Width = viewport()->width() - 2 * Margin;
    if (X < H->value())
        H->setValue(qMax(X - Margin, 0));
    else if (X > H->value() + Width)
        H->setValue(X - Width);
}

void THxcLineView::Refresh()
{
    if (!FSource)
        return;
    // Taken on every tick, so a request that arrives while not following the end is consumed and
    // dropped.
    const bool ScrollRequest = FSource->TakeScrollRequest();
    const quint64 Revision = FSource->Revision();
    if (Revision == FSeenRevision && !ScrollRequest)
        return;
    FSeenRevision = Revision;
    // Maps stored keys to current indices before clamping, as lines may have gone from the top.
    FollowPlaces();
    if (ScrollRequest && FFollowEnd) {
        ScrollToEnd();
    } else {
        FAnchor = Clamped(FAnchor);
        FCaret = Clamped(FCaret);
        KeepPlaces();
    }
    viewport()->update();
}

void THxcLineView::SetFollowEnd(bool Follow)
{
    FFollowEnd = Follow;
}

bool THxcLineView::ShowMatch(qint64 LineKey, qsizetype Column, qsizetype Length)
{
    // Brings the source's changes in first, so the key is looked up against the lines as they are
    // now.
    Refresh();
    const qsizetype Line = FSource ? FSource->LineAtKey(LineKey) : 0;
    // LineAtKey gives the first line with that key or a larger one; a different key there means
    // the wanted line has dropped off.
    if (!FSource || Line >= LineCount() || FSource->LineKey(Line) != LineKey) {
        ClearSelection();
        return false;
    }
    SetSelection(TTextPos{Line, Column}, TTextPos{Line, Column + Length});
    return true;
}

void THxcLineView::KeepPlaces()
{
    if (!FSource)
        return;
    // Run after every selection or scroll change, so the keys always match what is shown.
    FAnchorKey = FSource->LineKey(FAnchor.Line);
    FCaretKey = FSource->LineKey(FCaret.Line);
    FTopKey = FSource->LineKey(verticalScrollBar()->value());
}

// Moves the selection and the first line in view with their text after lines above them went
// or came; a selection whose line has gone is given up, as its text is no longer there.
void THxcLineView::FollowPlaces()
{
    const qsizetype Anchor = FSource->LineAtKey(FAnchorKey);
    const qsizetype Caret = FSource->LineAtKey(FCaretKey);
    const qsizetype Top = FSource->LineAtKey(FTopKey);
    if (FSource->LineKey(Anchor) == FAnchorKey && FSource->LineKey(Caret) == FCaretKey) {
        FAnchor.Line = Anchor;
        FCaret.Line = Caret;
    } else {
        FAnchor = FCaret = TTextPos{Caret, 0};
    }
    UpdateScrollBars();
    // The scroll bar holds an int; setValue then clamps to the range just set.
    verticalScrollBar()->setValue(int(qMin<qsizetype>(Top, INT_MAX)));
}

int THxcLineView::LineHeight() const
{
    return qMax(fontMetrics().lineSpacing(), 1);
}

int THxcLineView::VisibleLines() const
{
    // Counts full lines only, e.g. a height of 404 with 16-pixel lines gives 25.
    return qMax(viewport()->height() - Margin, 0) / LineHeight();
}

void THxcLineView::UpdateScrollBars()
{
    const qsizetype Count = LineCount();
    const int Visible = VisibleLines();
    // The maximum puts the last line at the bottom row; fewer lines than rows give range 0.
    verticalScrollBar()->setRange(0, int(std::clamp<qsizetype>(Count - Visible, 0, INT_MAX)));
    verticalScrollBar()->setPageStep(qMax(Visible, 1));
    verticalScrollBar()->setSingleStep(1);
    const qsizetype Chars = FSource ? FSource->MaxLineLength() : 0;
    // Estimated from the source's longest line times the width of 'M', plus one character for a
    // caret at the end and both margins.
    const qint64 Width = qint64(Chars + 1) * fontMetrics().horizontalAdvance(QLatin1Char('M')) + 2 * Margin;
    horizontalScrollBar()->setRange(0, int(std::clamp<qint64>(Width - viewport()->width(), 0, INT_MAX)));
    horizontalScrollBar()->setPageStep(qMax(viewport()->width(), 1));
    horizontalScrollBar()->setSingleStep(fontMetrics().horizontalAdvance(QLatin1Char('M')));
}

void THxcLineView::resizeEvent(QResizeEvent *Event)
{
    QAbstractScrollArea::resizeEvent(Event);
    UpdateScrollBars();
}

void THxcLineView::changeEvent(QEvent *Event)
{
    QAbstractScrollArea::changeEvent(Event);
    if (Event->type() == QEvent::FontChange) {
        UpdateScrollBars();
        viewport()->update();
        emit fontChanged();
    }
}

void THxcLineView::scrollContentsBy(int, int)
{
    // Ignores the deltas: painting reads the scroll values directly, so the viewport is simply
    // repainted and the new top line's key stored.
    KeepPlaces();
    viewport()->update();
}

void THxcLineView::paintEvent(QPaintEvent *)
{
    QPainter Painter(viewport());
    Painter.fillRect(viewport()->rect(), palette().color(QPalette::Base));
    Painter.setFont(font());
    const qsizetype First = verticalScrollBar()->value();
    // Two more than the full rows, to cover a partly visible last row.
    const qsizetype Last = qMin(LineCount(), First + VisibleLines() + 2);
    for (qsizetype Line = First; Line < Last; ++Line)
        PaintLine(Painter, Line, Margin + int(Line - First) * LineHeight());
}

// Runs of normal and dimmed text, then the selected part once more in the highlight's colours.
void THxcLineView::PaintLine(QPainter &Painter, qsizetype Line, int Y)
{
    QList<TTextRun> DimRuns;
    const QString Text = FSource->ViewLine(Line, &DimRuns);
    const QFontMetricsF Metrics(font());
    const qreal X0 = Margin - horizontalScrollBar()->value();
    // Measures the whole prefix, so proportional fonts and wide characters land where the text
    // actually draws.
    const auto XAt = [&](qsizetype Column) { return X0 + Metrics.horizontalAdvance(Text.left(Column)); };
    const int Baseline = Y + fontMetrics().ascent();
    const auto DrawRuns = [&](const QColor &Normal, const QColor &Dim) {
        qsizetype Column = 0;
        // Runs are drawn in the given order, each starting where the previous one ended.
        for (const TTextRun &Run : DimRuns) {
            Painter.setPen(Normal);
            Painter.drawText(QPointF(XAt(Column), Baseline), Text.mid(Column, Run.Start - Column));
            Painter.setPen(Dim);
            Painter.drawText(QPointF(XAt(Run.Start), Baseline), Text.mid(Run.Start, Run.Length));
            Column = Run.Start + Run.Length;
        }
        Painter.setPen(Normal);
        Painter.drawText(QPointF(XAt(Column), Baseline), Text.mid(Column));
    };
    const int Tint = FSource->ViewLineTint(Line);
    const QColor Normal =
        Tint > 0 && Tint <= FTints.size() ? FTints.at(Tint - 1) : palette().color(QPalette::Text);
    DrawRuns(Normal, Dimmed(palette()));

    const TTextPos From = qMin(FAnchor, FCaret);
    const TTextPos To = qMax(FAnchor, FCaret);
    if (From == To || Line < From.Line || Line > To.Line)
        return;
    const qreal Left = XAt(Line == From.Line ? From.Column : 0);
    qreal Right = XAt(Line == To.Line ? To.Column : Text.size());
    if (Line < To.Line)
        Right += Metrics.horizontalAdvance(QLatin1Char(' ')); // the line break is selected too
    const QRectF Selected(Left, Y, Right - Left, LineHeight());
    Painter.save();
    // The clip keeps the second pass inside the highlight, so the text outside keeps its first
    // colours.
    Painter.setClipRect(Selected);
    Painter.fillRect(Selected, palette().color(QPalette::Highlight));
    const QColor Highlighted = palette().color(QPalette::HighlightedText);
    DrawRuns(Highlighted, Highlighted);
    Painter.restore();
}

// An empty source gives (0, 0); a point above or below the text clamps to the first or last line.
TTextPos THxcLineView::PosAt(const QPoint &Point) const
{
    const qsizetype Count = LineCount();
    if (Count == 0)
        return TTextPos();
    const qsizetype Line = std::clamp<qsizetype>(
        verticalScrollBar()->value() + qMax(Point.y() - Margin, 0) / LineHeight(), 0, Count - 1);
    const QString Text = LineText(Line);
    const QFontMetricsF Metrics(font());
    const qreal X = Point.x() - Margin + horizontalScrollBar()->value();
    // The column whose left edge is nearest: advances grow with the column.
    qsizetype Low = 0, High = Text.size();
    while (Low < High) {
        // E.g. "ab" with 8-pixel characters and X at 5: Mid 1 has edge 4, so Low becomes 1; Mid 2
        // has edge 12, so High becomes 1; the result is column 1.
        const qsizetype Mid = (Low + High + 1) / 2;
        const qreal Edge =
            (Metrics.horizontalAdvance(Text.left(Mid - 1)) + Metrics.horizontalAdvance(Text.left(Mid))) / 2;
        if (Edge <= X)
            Low = Mid;
        else
            High = Mid - 1;
    }
    return TTextPos{Line, Low};
}

void THxcLineView::mousePressEvent(QMouseEvent *Event)
{
    if (Event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(Event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    FCaret = PosAt(Event->position().toPoint());
    // Shift keeps the existing anchor and extends the selection to the click.
    if (!(Event->modifiers() & Qt::ShiftModifier))
        FAnchor = FCaret;
    KeepPlaces();
    viewport()->update();
}

void THxcLineView::mouseMoveEvent(QMouseEvent *Event)
{
    // Only a drag with the left button extends the selection; EnsureVisible scrolls only as move
    // events arrive.
    if (!(Event->buttons() & Qt::LeftButton))
        return;
    FCaret = PosAt(Event->position().toPoint());
    EnsureVisible(FCaret);
    KeepPlaces();
    viewport()->update();
}

void THxcLineView::CopySelection()
{
    // Lines are joined with CR LF on the clipboard.
    if (HasSelection())
        QApplication::clipboard()->setText(SelectedText(u"\r\n"));
}

void THxcLineView::keyPressEvent(QKeyEvent *Event)
{
    if (Event->matches(QKeySequence::SelectAll)) {
        SelectAll();
        return;
    }
    if (Event->matches(QKeySequence::Copy)) {
        CopySelection();
        return;
    }
    QScrollBar *V = verticalScrollBar();
    switch (Event->key()) {
    // Arrow and page keys scroll the view only; the caret and selection stay as they are.
    case Qt::Key_Up:
        V->triggerAction(QAbstractSlider::SliderSingleStepSub);
        break;
    case Qt::Key_Down:
        V->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        break;
    case Qt::Key_PageUp:
        V->triggerAction(QAbstractSlider::SliderPageStepSub);
        break;
    case Qt::Key_PageDown:
        V->triggerAction(QAbstractSlider::SliderPageStepAdd);
        break;
    case Qt::Key_Home:
        // Without Ctrl, Home only scrolls to the left edge.
        if (Event->modifiers() & Qt::ControlModifier)
            V->setValue(0);
        horizontalScrollBar()->setValue(0);
        break;
    case Qt::Key_End:
        // Ctrl+End also moves the caret to the end and clears the selection; plain End only
        // scrolls down.
        if (Event->modifiers() & Qt::ControlModifier)
            ScrollToEnd();
        else
            V->setValue(V->maximum());
        break;
    default:
        QAbstractScrollArea::keyPressEvent(Event);
        return;
    }
}
