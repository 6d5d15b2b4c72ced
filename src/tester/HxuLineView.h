#pragma once

#include "tester/HxuLineSource.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QList>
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
    // The other end of the selection; the caret itself when nothing is selected.
    TTextPos Anchor() const { return FAnchor; }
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

    // While the view follows the end (the default), a source's request to scroll to the end is
    // carried out; otherwise the view stays where it is, and its selection and first line keep
    // to their text as older lines drop off the top.
    bool FollowsEnd() const { return FFollowEnd; }
    void SetFollowEnd(bool Follow);
    // Selects Length characters from Column of the line with the key LineKey (TLineSource) and
    // brings them into view. False, and nothing selected, when that line has gone.
    bool ShowMatch(qint64 LineKey, qsizetype Column, qsizetype Length);

    // The colours of the source's line tints 1, 2, ... (TLineSource::ViewLineTint); a tint without
    // a colour here draws in the text colour.
    void SetTints(const QList<QColor> &Colours);
    QList<QColor> Tints() const { return FTints; }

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
    void KeepPlaces();
    void FollowPlaces();

    TLineSource *FSource = nullptr;
    QList<QColor> FTints;
    QTimer *FFrameTimer;
    quint64 FSeenRevision = ~quint64(0);
    TTextPos FAnchor;
    TTextPos FCaret;
    bool FFollowEnd = true;
    // The keys of the lines of the anchor, the caret and the first line in view, as last set.
    qint64 FAnchorKey = 0, FCaretKey = 0, FTopKey = 0;
};
