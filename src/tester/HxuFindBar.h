#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class THxcLineView;
class TTextFinder;

// The small bar under a line view that finds text in it: a field for the text, a box for telling
// capitals apart, next and previous (also Enter, Shift+Enter, F3, Shift+F3 in the view or the bar)
// and Esc to close. A hit is selected in the view and scrolled into view; the view then stays
// there instead of following new lines to the end until the bar closes. A search over a large
// view runs in slices behind the window, and the bar says that it is searching.
class THxcFindBar : public QWidget
{
    Q_OBJECT
public:
    THxcFindBar(THxcLineView *View, QWidget *Parent);
    ~THxcFindBar() override;

    THxcLineView *View() const { return FView; }
    TTextFinder *Finder() const { return FFinder; }
    bool Searching() const;

    // Shows the bar with the focus in its field, which takes the view's selection when that is a
    // part of one line.
    void Open();
    // Ends a search that runs, hides the bar and gives the focus back to the view.
    void Close();
    void FindNext();
    void FindPrevious();

    // Captions and hints through Translate, which is given the German text.
    void ApplyTexts(const std::function<QString(const QString &)> &Translate);

    QLabel *LblFind, *LblFindState;
    QLineEdit *EdtFind;
    QCheckBox *ChkFindCase;
    QPushButton *BtnFindNext, *BtnFindPrev;
    QToolButton *BtnFindClose;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void Search(bool Backward, bool FromSelectionStart);
    void Found(qint64 LineKey, qsizetype Column, qsizetype Length, bool Wrapped);
    void NotFound();
    void ShowState(const char *German);
    QString Tr(const char *German) const;

    THxcLineView *FView;
    TTextFinder *FFinder;
    std::function<QString(const QString &)> FTranslate;
    const char *FState = "";
    bool FFromEnd = false; // the search began at the very end of the text
};
