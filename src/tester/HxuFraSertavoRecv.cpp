// The receive view and the modem lines of the tester frame. A thread per connection takes the
// bytes in (TRecvPump); the 100 ms timer puts what came into the view and polls the lines.
#include "tester/HxuFraSertavo.h"

#include "channels/HxuChannel.h"
#include "channels/HxuComPort.h"
#include "channels/HxuSockets.h"
#include "tester/HxuCapture.h"
#include "tester/HxuLineView.h"
#include "tester/HxuRecvPump.h"
#include "tester/HxuRecvText.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QEventLoop>
#include <QLabel>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <utility>

namespace {

QString LineStateText(bool Active)
{
    return Active ? QStringLiteral("\u00d7") : QStringLiteral("\u00b7");
}

// A send that is over within this time does not start an event loop of its own.
constexpr auto QuickSend = std::chrono::milliseconds(20);

// The descriptor of a TCP or UDP channel's socket, -1 when it holds none.
qintptr SocketChannelDescriptor(TChannel *Channel)
{
    const auto *Socket = dynamic_cast<TWinSocket *>(Channel);
    return Socket && Socket->IsSocketValid() ? qintptr(Socket->Socket()) : -1;
}

} // namespace

void TFraSertavo::StartIntake()
{
    if (!FChannel || FPump)
        return;
    const qintptr Descriptor =
        FChannelType == ctRs232 ? ComPort()->Handle() : SocketChannelDescriptor(FChannel.get());
    FPump = std::make_unique<TRecvPump>(FChannel.get(), Descriptor, FChannelLock, FRecvStore.Cap(),
                                        [this] { PostIntakeEnd(); });
}

// The end of a connection is handled at once, as a tick would, not only on the next tick: a
// repetition or a file on its way would meanwhile go to a channel that takes nothing.
void TFraSertavo::PostIntakeEnd()
{
    QMetaObject::invokeMethod(this, &TFraSertavo::TimerTimer, Qt::QueuedConnection);
}

// Before the channel goes, and never while a send runs on it.
void TFraSertavo::StopIntake()
{
    if (!FPump)
        return;
    // What came up to the stop was logged already: the view and the capture get it as well.
    FPump->Stop();
    bool Received = false, Ended = false, Failed = false;
    TakeIntake(Received, Ended, Failed);
    FPump.reset();
    FIntakeEnded = FIntakeFailed = false;
}

void TFraSertavo::TakeIntake(bool &Received, bool &Ended, bool &Failed)
{
    if (!FPump)
        return;
    // A receive capture may have begun or ended since the last tick.
    FPump->SetKeepAll(FRecvCapture->IsOpen());
    TRecvPump::TIntake Intake = FPump->Take();
    Ended = Ended || Intake.Ended;
    Failed = Failed || Intake.Failed;
    if (Intake.Skipped > 0)
        FRecvStore.Skip(Intake.Skipped);
    if (Intake.Data.isEmpty() && Intake.Skipped == 0)
        return;
    Received = true;
    FReceivedTotal += Intake.Skipped + Intake.Data.size();
    FRecvCapture->Write(Intake.Data);
    FRecvStore.Append(Intake.Data);
    // A hit the find bar shows holds the view where it is.
    if (MmoRecv->FollowsEnd())
        MmoRecv->ScrollToEnd();
}

void TFraSertavo::TimerTimer()
{
    // Lines the loggers wrote from the intake thread reach the log capture in their order.
    FLogMemo->DrainCapture();
    if (!FChannel || FDeviceLost)
        return;
    bool Received = false;
    TakeIntake(Received, FIntakeEnded, FIntakeFailed);
    // While a send holds the channel the rest waits for a tick after it; an end the intake
    // reported meanwhile is kept for that tick.
    if (FSending)
        return;
    bool Ended = std::exchange(FIntakeEnded, false);
    bool Failed = std::exchange(FIntakeFailed, false);
    // The tick never waits for the intake thread: when it is in the middle of a long receive, the
    // lines are polled on a later tick, and a closed connection is reported by the intake itself.
    TLineStates Lines;
    bool Connected = true;
    if (!Failed && FChannelLock.try_lock()) {
        Connected = FChannel->Connected();
        if (FChannelType == ctRs232)
            Lines = ReadLineStates();
        FChannelLock.unlock();
    }
    if (!Failed && (Ended || !Connected)) {
        // The intake may be handing over what ended it (a failed receive clears Connected before
        // it raises): let it finish and take its last word before choosing how the connection ends.
        if (FPump) {
            FPump->Stop();
            TakeIntake(Received, Ended, Failed);
        }
        if (!Failed) {
            DoDisconnect();
            return;
        }
    }
    if (Failed) {
        // The intake thread has ended; a device that may come back is waited for without it.
        StopIntake();
        if (!WaitForLostDevice())
            EndAfterReceiveError();
        return;
    }
    if (Lines.Valid)
        ShowLineStates(Lines, Received);
}

// The channel has logged the error; the connection ends without a message or separator.
void TFraSertavo::EndAfterReceiveError()
{
    StopIntake();
    try {
        FChannel->Disconnect();
    } catch (const std::exception &) {
    }
    FChannel.reset();
    UpdateControls();
}

void TFraSertavo::SendOnChannel(const QByteArray &Data)
{
    if (!FChannel)
        return;
    TChannel *Channel = FChannel.get();
    std::exception_ptr Failure;
    std::atomic<bool> Done{false};
    QEventLoop Loop;
    std::thread Sender([&] {
        {
            const std::lock_guard Lock(FChannelLock);
            try {
                Channel->Send(Data);
            } catch (...) {
                Failure = std::current_exception();
            }
        }
        Done = true;
        QMetaObject::invokeMethod(&Loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    const auto Start = std::chrono::steady_clock::now();
    while (!Done && std::chrono::steady_clock::now() - Start < QuickSend)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!Done) {
        // The window repaints and the intake goes on; clicks and keys wait, so nothing can free
        // the channel under the send.
        FSending = true;
        Loop.exec(QEventLoop::ExcludeUserInputEvents);
        FSending = false;
        // A tick that came meanwhile left the end of the connection for later.
        if (FPump && FPump->Finished())
            PostIntakeEnd();
    }
    Sender.join();
    if (Failure)
        std::rethrow_exception(Failure);
}

TFraSertavo::TLineStates TFraSertavo::ReadLineStates()
{
    TComPort *Port = ComPort();
    return TLineStates{true,
                       Port->GetCtsStatus(),
                       Port->GetDsrStatus(),
                       Port->GetDcdStatus(),
                       Port->GetRingStatus(),
                       Port->GetRtsStatus(),
                       Port->GetDtrStatus()};
}

// The output boxes follow the port after a tick that received data; a changed box runs its
// handler, which takes the channel lock itself.
void TFraSertavo::ShowLineStates(const TLineStates &Lines, bool Received)
{
    LblCts->setText(LineStateText(Lines.Cts));
    LblDsr->setText(LineStateText(Lines.Dsr));
    LblDcd->setText(LineStateText(Lines.Dcd));
    LblRi->setText(LineStateText(Lines.Ri));
    if (Received) {
        ChkRts->setChecked(Lines.Rts);
        ChkDtr->setChecked(Lines.Dtr);
    }
}

// Bound to the boxes' state changes, so that a box set from the read-back line state also runs
// its handler: the port then gets the same value written once more, which is harmless.
void TFraSertavo::ChkRtsClick()
{
    if (TComPort *Port = ComPort()) {
        {
            const std::lock_guard Lock(FChannelLock);
            Port->SetRtsStatus(ChkRts->isChecked());
        }
        UpdateOutputLines();
    }
}

void TFraSertavo::ChkDtrClick()
{
    if (TComPort *Port = ComPort()) {
        {
            const std::lock_guard Lock(FChannelLock);
            Port->SetDtrStatus(ChkDtr->isChecked());
        }
        UpdateOutputLines();
    }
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
