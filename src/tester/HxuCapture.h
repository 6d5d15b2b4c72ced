#pragma once

#include "logging/HxuMemoLogger.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>

class QTimer;

// A file that takes a copy of the traffic while a capture runs. What is written is kept in memory
// and reaches the file at the latest FlushIntervalMs later, and when the capture is closed.
//
// A write that fails (a full disk) or a file that is no longer where it was opened (its folder was
// removed: on Linux the writes would then go on into a file nobody can reach) ends the capture:
// the file is closed, what was still buffered is dropped, and the failure handler gets one message.
class TCaptureFile : public QObject
{
    Q_OBJECT
public:
    using TFailProc = std::function<void(const QString &Message)>;

    static constexpr int FlushIntervalMs = 500;
    // More than this much waiting goes to the file at once.
    static constexpr qsizetype BufferLimit = 256 * 1024;

    explicit TCaptureFile(TFailProc Fail, QObject *Parent = nullptr);
    ~TCaptureFile() override;

    // Append keeps what the file holds; otherwise it starts empty. False with the reason in
    // ErrorString() when the file cannot be opened.
    bool Open(const QString &FileName, bool Append);
    // Also asked from other threads (the log's capture memo).
    bool IsOpen() const { return FOpen.load(); }
    QString FileName() const { return FFile.fileName(); }
    QString ErrorString() const { return FFile.errorString(); }

    void Write(QByteArrayView Bytes);
    // One line of text as UTF-8 with a line feed; a line break inside it becomes a line feed too,
    // as the log pane shows it.
    void WriteLine(const QString &Line);
    // The bytes WriteLine writes for Line, appended to To.
    static void AppendLineBytes(QByteArray &To, const QString &Line);
    // Writes out what is waiting and closes; a failure of that last write is reported as well.
    void Close();

private:
    void Flush();
    // Writes what waits, then Extra.
    void FlushWith(QByteArrayView Extra);
    // False when the write failed and the capture ended.
    bool WriteAll(QByteArrayView Bytes);
    void Fail(const QString &Reason);

    TFailProc FFail;
    QFile FFile;
    std::atomic<bool> FOpen{false};
    QByteArray FBuffer;
    QTimer *FTimer;
};

// The log pane's memo as the loggers see it: every line goes into the pane and, while a capture
// runs, into the capture file. The pane may drop its oldest lines; the file keeps them all.
//
// Loggers write from the thread that receives as well: such lines wait here, in the order the pane
// got them, until the capture's thread takes them (DrainCapture, or its own next line), so the file
// is only ever written from that thread and holds the pane's lines in the pane's order. They wait
// as the bytes the file gets, in one block: under a flood a late window leaves hundreds of
// thousands of them waiting, and one string each took three times the room and never gave it
// back. The memo behind must be safe for several threads itself.
class TCaptureMemo : public TCustomMemo
{
public:
    TCaptureMemo(TCustomMemo *Memo, TCaptureFile *Capture) : FMemo(Memo), FCapture(Capture) {}

    qsizetype LineCount() const override { return FMemo->LineCount(); }
    QString Text() override { return FMemo->Text(); }
    void SetText(const QString &Text) override { FMemo->SetText(Text); }
    void AppendLine(const QString &Line) override;
    void Clear() override { FMemo->Clear(); }
    void BeginUpdate() override { FMemo->BeginUpdate(); }
    void EndUpdate() override { FMemo->EndUpdate(); }
    void ScrollToEnd() override { FMemo->ScrollToEnd(); }
    bool DropLeadingLines(qsizetype Count) override { return FMemo->DropLeadingLines(Count); }
    bool IsDestroying() const override { return FMemo->IsDestroying(); }

    // On the capture's thread: the waiting lines go to the file.
    void DrainCapture();

private:
    TCustomMemo *FMemo;
    TCaptureFile *FCapture;
    QMutex FLock;
    QByteArray FPending;
};
