// The tester frame's connection: the engine that owns the channel, what the frame takes from it
// (the received bytes for the view, the log lines for the pane, the line states, the end) and the
// state of the sends it queued. Nothing here touches the channel: commands are posted to the
// engine's thread, and what comes back arrives as queued calls on the window's thread.
#include "tester/HxuFraSertavo.h"

#include "channels/HxuChannel.h"
#include "channels/HxuComPort.h"
#include "engine/HxuConnectionHold.h"
#include "logging/HxuMemoLogger.h"
#include "tester/HxuCapture.h"
#include "tester/HxuFileSender.h"
#include "tester/HxuLineView.h"
#include "tester/HxuRecvText.h"
#include "ui/HxuAppException.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>

namespace {

QString LineStateText(bool Active)
{
    return Active ? QStringLiteral("\u00d7") : QStringLiteral("\u00b7");
}

// What the view's mailbox may hold before the engine stops reading (TCP) or drops the oldest
// (serial, UDP): the view keeps less than this anyway.
constexpr qint64 ViewMailBound = qint64(32) << 20;
// What a receive capture's mailbox may hold while the file is written: beyond it a TCP peer is held
// back, and a serial line or UDP peer (which cannot be) stops the capture.
constexpr qint64 CaptureMailBound = qint64(64) << 20;
// The view takes at most this often.
constexpr qint64 ViewTakeMs = 20;
// Sends of at least this size show their progress (smaller ones are over before the eye sees it).
constexpr qint64 ShownSendBytes = 64 * 1024;

} // namespace

// Wraps the connected channel in an engine and subscribes the view, the log pane and (while one
// runs) the receive capture.
void TFraSertavo::StartConnection(std::unique_ptr<TChannel> Channel, TChannelType Type)
{
    FChannelType = Type;
    FLinesKnown = false;
    FHeld = false;
    FConnection = std::make_unique<TConnection>(std::move(Channel));
    TConnection *Connection = FConnection.get();
    connect(Connection, &TConnection::SendProgress, this, &TFraSertavo::SendProgressed);
    connect(Connection, &TConnection::SendFinished, this, &TFraSertavo::SendFinished);
    connect(Connection, &TConnection::SendHeld, this, &TFraSertavo::SendHeldChanged);
    connect(Connection, &TConnection::CommandFailed, this,
            [this](const QString &Error) { ShowWarningLater(Error); });
    connect(Connection, &TConnection::Ended, this,
            [this](const QString &Error) { GuardedHandler([&] { ConnectionEnded(Error); })(); });

    // The view and the parts all see the peer's first bytes (a greeting on connecting): nothing is
    // read until every one of them has subscribed.
    const TConnectionHold Hold(*Connection);
    TSubscriptionOptions View;
    View.Log = true;
    View.Lines = true;
    View.Bound = ViewMailBound;
    // Over TCP the peer waits while the window is busy; a serial line or a UDP peer cannot be held,
    // so the view loses its oldest bytes instead, as it would drop them off its top anyway.
    View.AtBound = Type == ctTcp || Type == ctTcpServer ? TAtBound::Backpressure : TAtBound::DropOldest;
    FViewSub = FConnection->Subscribe(
        this, [this] { ViewReady(); }, View);
    if (FRecvCapture->IsOpen())
        SubscribeCapture();
    if (Type == ctRs232)
        FConnection->RequestLines();
    emit ConnectionChanged(Connection, ConnectAddressText());
}

// The engine's thread ends and frees the channel before this returns (a send on its way is
// cancelled); what the view and the capture had not taken yet is taken then.
void TFraSertavo::DropConnection()
{
    if (!FConnection)
        return;
    // The reports of sends that were done before the end still count (their settings are written);
    // the connection's own end is this one.
    FDropping = true;
    FConnection->CloseAndWait();
    QCoreApplication::sendPostedEvents(FConnection.get(), QEvent::MetaCall);
    // The parts let go of the connection (and take what it put in up to its end) before it goes.
    emit ConnectionChanged(nullptr, QString());
    FConnection.reset();
    FDropping = false;
    // What it read and logged up to its end, its closing lines included.
    TakeView();
    TakeCapture();
    if (FViewSub)
        FViewSub->Cancel();
    if (FCaptureSub)
        FCaptureSub->Cancel();
    FViewSub.reset();
    FCaptureSub.reset();
    FSends.clear();
    FOnSent.clear();
    FHeld = false;
    ShowSendState();
}

void TFraSertavo::PostCommand(std::function<void(TChannel &)> Command)
{
    if (FConnection)
        FConnection->Post(std::move(Command));
}

void TFraSertavo::TimerTimer()
{
    // Lines the frame wrote meanwhile reach the log capture in their order.
    FLogMemo->DrainCapture();
    // The modem lines change without data: they are read on every tick.
    if (SerialOpen())
        FConnection->RequestLines();
}

// Under a flood the view takes what came at most every ViewTakeMs: fewer, larger batches cost the
// window far less than one per block, and the eye sees no difference.
void TFraSertavo::ViewReady()
{
    if (FViewTakeQueued)
        return;
    const qint64 Since = FLastViewTake.isValid() ? FLastViewTake.elapsed() : ViewTakeMs;
    if (Since >= ViewTakeMs) {
        TakeView();
        return;
    }
    FViewTakeQueued = true;
    QTimer::singleShot(int(ViewTakeMs - Since), this, [this] {
        FViewTakeQueued = false;
        TakeView();
    });
}

void TFraSertavo::TakeView()
{
    if (!FViewSub)
        return;
    FLastViewTake.start();
    TConnectionBatch Batch = FViewSub->Take();
    if (Batch.Dropped > 0) {
        FRecvStore.Skip(Batch.Dropped);
        FReceivedTotal += Batch.Dropped;
    }
    bool Received = false;
    for (const TConnectionBatch::TData &Block : Batch.Data) {
        if (Block.Sent)
            continue;
        FRecvStore.Append(Block.Bytes);
        FReceivedTotal += Block.Bytes.size();
        Received = true;
    }
    for (const TLogLines::TLine Line : Batch.Log)
        FPaneLogger->PutLine(Line.Text, Line.Type);
    if (Batch.DroppedLog > 0)
        FPaneLogger->PutLine(
            Lang(QStringLiteral("%1 Log-Zeilen verworfen: das Log kam nicht nach")).arg(Batch.DroppedLog),
            ltWarning);
    // A hit the find bar shows holds the view where it is.
    if (Received && MmoRecv->FollowsEnd())
        MmoRecv->ScrollToEnd();
    if (Batch.Lines)
        ShowLineStates(*Batch.Lines);
}

// The connection has ended by itself: the peer closed it, or a receive or send failed (the channel
// has logged why). A serial device that went away is waited for when the user asked for that. A
// connection the peer closed ends with a separator, as one the user closed does.
void TFraSertavo::ConnectionEnded(const QString &Error)
{
    if (!FConnection || FDropping || !FConnection->IsEnded())
        return;
    const bool Vanished = FConnection->DeviceVanished();
    DropConnection();
    if (Error.isEmpty())
        AppendLogSeparator();
    else if (FChannelType == ctRs232 && Vanished && WaitForLostDevice())
        return;
    UpdateControls();
}

void TFraSertavo::SubscribeCapture()
{
    if (!FConnection || FCaptureSub)
        return;
    TSubscriptionOptions Options;
    Options.Bound = CaptureMailBound;
    Options.AtBound =
        FChannelType == ctTcp || FChannelType == ctTcpServer ? TAtBound::Backpressure : TAtBound::Stop;
    FCaptureTaken = 0;
    FCaptureSub = FConnection->Subscribe(
        this, [this] { TakeCapture(); }, Options);
}

void TFraSertavo::TakeCapture()
{
    if (!FCaptureSub)
        return;
    TConnectionBatch Batch = FCaptureSub->Take();
    for (const TConnectionBatch::TData &Block : Batch.Data) {
        if (!FRecvCapture->IsOpen())
            break;
        FRecvCapture->Write(Block.Bytes);
        FCaptureTaken += Block.Bytes.size();
    }
    if (Batch.Stopped && FRecvCapture->IsOpen())
        StopCaptureAtBound(FCaptureTaken);
    if (!FRecvCapture->IsOpen() || Batch.Stopped || Batch.Ended) {
        FCaptureSub->Cancel();
        FCaptureSub.reset();
    }
}

// The line brought more than the file took in time: the capture ends where its bytes are whole,
// and says so, rather than leaving a gap in the file.
void TFraSertavo::StopCaptureAtBound(qint64 Written)
{
    const QString FileName = FRecvCapture->FileName();
    FRecvCapture->Close();
    MnuRecvCapture->setChecked(false);
    const QString Message =
        Lang(QStringLiteral("Empfangsaufzeichnung angehalten: der Empfang kam schneller, als die Datei %1 "
                            "ihn aufnahm; %2 Bytes stehen in der Datei."))
            .arg(FileName)
            .arg(Written);
    LogFrameLine(Message, ltError);
    LblCaptureNotice->setText(Message);
    LblCaptureNotice->show();
}

// Sends ---------------------------------------------------------------------------------------

void TFraSertavo::SendProgressed(quint64 Id, qint64 Written, qint64 Total)
{
    FFileSender->PieceProgress(Id, Written);
    const auto It = FSends.find(Id);
    if (It == FSends.end())
        return;
    It->second.Written = Written;
    It->second.Total = Total;
    ShowSendState();
}

void TFraSertavo::SendFinished(quint64 Id, TSendResult Result, const QString &Error)
{
    // What the connection logged up to the end of this send is in the pane before anything the
    // frame logs about it.
    TakeView();
    FFileSender->PieceFinished(Id, Result);
    FSends.erase(Id);
    if (FSends.empty())
        FHeld = false;
    ShowSendState();
    const auto Remember = FOnSent.extract(Id);
    if (Result == TSendResult::srDone && !Remember.empty())
        Remember.mapped()();
    if (Result != TSendResult::srFailed)
        return;
    StopRepeat();
    FFileSender->Cancel(false);
    // The rest of what was queued would go after a gap.
    if (FConnection)
        FConnection->Cancel();
    // Shown as a failed send always was, by the program's error display, but not from here.
    QMetaObject::invokeMethod(
        this, [Error] { ShowException(Error); }, Qt::QueuedConnection);
}

void TFraSertavo::SendHeldChanged(bool Held)
{
    FHeld = Held && !FSends.empty();
    ShowSendState();
}

// While a large send or a file is on its way, or flow control holds the line, the bar shows how
// far it is and "Abbrechen" stops it.
void TFraSertavo::ShowSendState()
{
    LblSendHeld->setVisible(FHeld);
    if (FFileSender->Busy()) {
        // the file sender's own display
        return;
    }
    qint64 Written = 0, Total = 0;
    for (const auto &[Id, State] : FSends) {
        Written += State.Written;
        Total += State.Total;
    }
    const bool Shown = FHeld || Total >= ShownSendBytes;
    PrgSendFile->setVisible(Shown);
    BtnCancelFile->setVisible(Shown);
    if (!Shown)
        return;
    PrgSendFile->setValue(Total > 0 ? int(Written * 1000 / Total) : 0);
    PrgSendFile->setFormat(Lang(QStringLiteral("Senden: %1 von %2 Bytes")).arg(Written).arg(Total));
}

quint64 TFraSertavo::SendOnChannel(const QByteArray &Data)
{
    if (!FConnection)
        return 0;
    const quint64 Id = FConnection->Send(Data);
    if (Id == 0) {
        ShowWarningLater(QStringLiteral("Senden nicht möglich: es wartet schon zu viel auf das Senden."));
        return 0;
    }
    FSends[Id] = TSendState{0, Data.size()};
    ShowSendState();
    return Id;
}

void TFraSertavo::ShowWarningLater(const QString &Text)
{
    QMetaObject::invokeMethod(
        this, [this, Text] { ShowWarning(Text); }, Qt::QueuedConnection);
}

// Line states ---------------------------------------------------------------------------------

// The output boxes follow the port as it was read back; setting them does not write the lines
// again (a click that is still on its way would be undone).
void TFraSertavo::ShowLineStates(const TConnectionLines &Lines)
{
    FLines = Lines;
    FLinesKnown = true;
    LblCts->setText(LineStateText(Lines.Cts));
    LblDsr->setText(LineStateText(Lines.Dsr));
    LblDcd->setText(LineStateText(Lines.Dcd));
    LblRi->setText(LineStateText(Lines.Ri));
    UpdateOutputLines();
}

void TFraSertavo::ChkRtsClick()
{
    if (!SerialOpen() || ChkRts->isTristate())
        return;
    const bool Raised = ChkRts->isChecked();
    PostCommand([Raised](TChannel &Channel) {
        if (auto *Port = dynamic_cast<TComPort *>(&Channel))
            Port->SetRtsStatus(Raised);
    });
}

void TFraSertavo::ChkDtrClick()
{
    if (!SerialOpen())
        return;
    const bool Raised = ChkDtr->isChecked();
    PostCommand([Raised](TChannel &Channel) {
        if (auto *Port = dynamic_cast<TComPort *>(&Channel))
            Port->SetDtrStatus(Raised);
    });
}

// Where the view's font has no control pictures (a stock install often has none), they would all
// show as the same empty box; caret notation tells them apart.
void TFraSertavo::UpdateControlPictures()
{
    FRecvStore.SetControlPictures(FontShowsControlPictures(MmoRecv->font()));
    MmoRecv->Refresh();
}

void TFraSertavo::BtnClearRecvClick()
{
    FRecvStore.Clear();
    MmoRecv->Refresh();
}

void TFraSertavo::BtnCopyRecvClick()
{
    QApplication::clipboard()->setText(MmoRecv->Text(u"\r\n"));
    QApplication::beep();
}
