#pragma once

#include "tester/HxuLineSource.h"

#include <QAbstractScrollArea>
#include <QString>

class QTimer;

// A place in a line view's text: a line and a column counted in UTF-16 code units of the shown line.
struct TTextPos
{
    qsizetype Line = 0;
    qsizetype Column = 0;
    friend bool operator==(const TTextPos &, const TTextPos &) = default;
    friend auto operator<=>(const TTextPos &, const TTextPos &) = default;
};

// A read-only text view over a line source that lays out and paints only the lines in view, so
// its cost does not grow with what the source holds. It offers what the memo controls offered the
// frame: selecting with the mouse and Ctrl+A, copying the selection with Ctrl+C (lines separated
// by CR LF), a caret that follows the end of the text, and scrolling to it.
//
// The view looks for changes of its source at most once a frame (Refresh), on the UI thread; the
// source may change from other threads in between when it is safe for that.
class THxcLineView : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit THxcLineView(QWidget *Parent = nullptr);

    TLineSource *Source() const { return FSource; }
    // The source stays owned by the caller and must outlive the view or be replaced first.
    void SetSource(TLineSource *Source);

    qsizetype LineCount() const;
    QString LineText(qsizetype Line) const;
    // The whole text, lines joined by Separator.
    QString Text(QStringView Separator = u"\n") const;

    TTextPos Caret() const { return FCaret; }
    bool HasSelection() const { return FAnchor != FCaret; }
    QString SelectedText(QStringView Separator = u"\n") const;
    // Selects from Anchor to Caret (either order) and brings the caret into view: the find bar's
    // way to show a match.
    void SetSelection(TTextPos Anchor, TTextPos Caret);
    void SelectAll();
    void ClearSelection();
    // The position after the last character.
    TTextPos EndPos() const;
    bool CaretAtEnd() const { return !HasSelection() && FCaret == EndPos(); }
    // Caret after the last character, nothing selected, the last line in view.
    void ScrollToEnd();
    void EnsureVisible(TTextPos Pos);
    // Takes over the source's changes now instead of at the next frame.
    void Refresh();

    static constexpr int FrameMs = 30;

signals:
    void fontChanged();

protected:
    void paintEvent(QPaintEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;
    void changeEvent(QEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;
    void mousePressEvent(QMouseEvent *Event) override;
    void mouseMoveEvent(QMouseEvent *Event) override;
    void scrollContentsBy(int Dx, int Dy) override;

private:
    void UpdateScrollBars();
    int LineHeight() const;
    int VisibleLines() const;
    TTextPos PosAt(const QPoint &ViewportPoint) const;
    TTextPos Clamped(TTextPos Pos) const;
    void PaintLine(QPainter &Painter, qsizetype Line, int Y);
    void CopySelection();

    TLineSource *FSource = nullptr;
    QTimer *FFrameTimer;
    quint64 FSeenRevision = ~quint64(0);
    TTextPos FAnchor;
    TTextPos FCaret;
};
