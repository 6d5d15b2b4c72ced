#pragma once

#include "logging/HxuMemoLogger.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QString>

class QScreen;
class QTimer;
class QWidget;

// The memo of the loggers on a QPlainTextEdit. The memo's text is kept here as well, so that line
// count and text read exactly as a memo's without touching the document: every appended line is one
// line, also an empty one, and Text() ends each line with CR LF.
//
// Appending is the hot path of the traffic log, so the control shows new lines in batches: they
// reach the document in one insert at most FlushIntervalMs after they were written (at once when the
// outermost update bracket closes). Code that reads the document directly (copying the log) calls
// Flush() first. A change of the document from outside (say, clear()) is taken over as the memo's
// text, and lines still waiting for display are dropped with the old text.
class TPlainTextMemo : public QObject, public TCustomMemo
{
    Q_OBJECT
public:
    // The one adapter of `edit`, created on first use as its child: every logger writing into the
    // same control shares it.
    static TPlainTextMemo *Of(QPlainTextEdit *edit);

    QPlainTextEdit *Edit() const { return FEdit; }

    qsizetype LineCount() const override;
    QString Text() override;
    void SetText(const QString &Text) override;
    void AppendLine(const QString &Line) override;
    void Clear() override;
    void BeginUpdate() override;
    void EndUpdate() override;
    void ScrollToEnd() override;
    bool IsDestroying() const override;

    // Moves the waiting lines into the document and performs a pending scroll to the end.
    void Flush();

    static constexpr int FlushIntervalMs = 50;

private:
    explicit TPlainTextMemo(QPlainTextEdit *edit);
    void EnsureText() const;
    void ScheduleFlush();
    void DocumentChanged();
    template <typename F> void EditDocument(F change);

    QPointer<QPlainTextEdit> FEdit;
    QTimer *FFlushTimer;
    QElapsedTimer FSinceFlush;
    mutable QString FText;
    mutable qsizetype FLines = 0;
    mutable bool FTextValid = true;
    QString FPending; // document text not yet inserted
    bool FScrollPending = false;
    bool FSelfEdit = false;
    int FUpdateCount = 0;
};

// The application's main window: the one registered, else the top-level window named "FrmMain",
// else the first visible QMainWindow.
QWidget *ApplicationMainForm();
void SetApplicationMainForm(QWidget *form);

// Sizes of a form designed at 96 DPI scale with this unit: the screen's DPI (at least 96) / 24.
int ScaleUnit(const QScreen *screen);

// The one application-wide cursor (the toolkit's override cursor); Qt::ArrowCursor means none.
Qt::CursorShape ScreenCursor();
void SetScreenCursor(Qt::CursorShape shape);

// Installs the user interface behind the application utilities' hooks: the message box, the status
// popup, the wait cursor and the information sound. main() calls it once after creating the
// application object.
void InstallUiHooks();
