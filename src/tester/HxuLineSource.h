#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

// A run of characters in a shown line that is drawn in the dimmed colour (control bytes in caret
// notation), so that it cannot be mistaken for text that was typed or received as such.
struct TTextRun
{
    int Start = 0;
    int Length = 0;
};

// What a line view shows: numbered lines of text. A view asks only for the lines it paints, so a
// source may hold millions of lines compactly and build each shown line on demand.
class TLineSource
{
public:
    virtual ~TLineSource() = default;

    // A source shows a document: its text is the lines joined by line feeds, so a text that ends
    // with a line break shows an empty last line after it, and an empty text no line at all.
    virtual qsizetype ViewLineCount() const = 0;
    // The text of line Index as shown; Dimmed (when given) receives the runs drawn dimmed.
    virtual QString ViewLine(qsizetype Index, QList<TTextRun> *Dimmed = nullptr) const = 0;
    // The longest line in characters, or an upper bound of it: the width of the horizontal scroll.
    virtual qsizetype MaxLineLength() const = 0;
    // Changes with every change of the content; a view repaints when it has moved on.
    virtual quint64 Revision() const = 0;
    // True once after someone asked for the caret at the end with the newest line in view.
    virtual bool TakeScrollRequest() { return false; }
    // The colour class of line Index: 0 draws it in the view's text colour, a larger number in the
    // view's tint of that number (THxcLineView::SetTints), so that a source can tell lines of
    // different origin apart without knowing colours.
    virtual int ViewLineTint(qsizetype) const { return 0; }

    // A number that stays with line Index while older lines drop off the top, so that a place in
    // the text (a selection, a search hit) keeps to its line. Keys grow with the line's place and
    // are never given again: lines that come later, also after a clear, get larger ones. A source
    // that never drops or clears lines may keep the index as the key.
    virtual qint64 LineKey(qsizetype Index) const { return Index; }
    // The first line whose key is Key or larger, ViewLineCount() when there is none; the line with
    // Key itself has gone when the key found there differs.
    virtual qsizetype LineAtKey(qint64 Key) const { return qBound<qint64>(0, Key, ViewLineCount()); }
};
