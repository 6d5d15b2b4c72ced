// The receive view and the modem lines of the tester frame. A thread per connection takes the
// bytes in (TRecvPump); the 100 ms timer puts what came into the view and polls the lines.
#include "tester/HxuFraSertavo.h"

#include "channels/HxuChannel.h"
#include "channels/HxuComPort.h"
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
#include <thread>

namespace {

QString LineStateText(bool Active)
{
    return Active ? QStringLiteral("\u00d7") : QStringLiteral("\u00b7");
}

// A send that is over within this time does not start an event loop of its own.
constexpr auto QuickSend = std::chrono::milliseconds(20);

} // namespace

void TFraSertavo::StartIntake()
{
    if (!FChannel || FPump)
        return;
    const qintptr Descriptor =
        FChannelType == ctRs232 ? ComPort()->Handle() : SocketChannelDescriptor(FChannel.get());
    FPump = std::make_unique<TRecvPump>(FChannel.get(), Descriptor, FChannelLock, FRecvStore.Cap());
}

// Before the channel goes, and never while a send runs on it.
void TFraSertavo::StopIntake()
{
    FPump.reset();
}

void TFraSertavo::TakeIntake(bool &Received, bool &Ended, bool &Failed)
{
    if (!FPump)
        return;
    TRecvPump::TIntake Intake = FPump->Take();
    Ended = Intake.Ended;
    Failed = Intake.Failed;
    if (Intake.Skipped > 0)
        FRecvStore.Skip(Intake.Skipped);
    if (Intake.Data.isEmpty() && Intake.Skipped == 0)
        return;
    Received = true;
    FReceivedTotal += Intake.Skipped + Intake.Data.size();
    FRecvStore.Append(Intake.Data);
    MmoRecv->ScrollToEnd();
}

void TFraSertavo::TimerTimer()
{
    if (!FChannel)
        return;
    bool Received = false, Ended = false, Failed = false;
    TakeIntake(Received, Ended, Failed);
    // While a send holds the channel the rest waits for a tick after it.
    if (FSending)
        return;
    if (Failed) {
        EndAfterReceiveError();
        return;
    }
    if (Received)
        UpdateOutputLines();
    bool Connected = true;
    {
        QMutexLocker Lock(&FChannelLock);
        Connected = FChannel->Connected();
    }
    if (Ended || !Connected) {
        DoDisconnect();
        return;
    }
    if (FChannelType == ctRs232)
        UpdateInputLines();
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
            QMutexLocker Lock(&FChannelLock);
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
    }
    Sender.join();
    if (Failure)
        std::rethrow_exception(Failure);
}

void TFraSertavo::UpdateInputLines()
{
    bool Cts, Dsr, Dcd, Ri;
    {
        QMutexLocker Lock(&FChannelLock);
        TComPort *Port = ComPort();
        Cts = Port->GetCtsStatus();
        Dsr = Port->GetDsrStatus();
        Dcd = Port->GetDcdStatus();
        Ri = Port->GetRingStatus();
    }
    LblCts->setText(LineStateText(Cts));
    LblDsr->setText(LineStateText(Dsr));
    LblDcd->setText(LineStateText(Dcd));
    LblRi->setText(LineStateText(Ri));
}

// Bound to the boxes' state changes, so that a box changed by the read-back state also runs its
// handler: then the same value is written once more.
void TFraSertavo::ChkRtsClick()
{
    if (TComPort *Port = ComPort()) {
        {
            QMutexLocker Lock(&FChannelLock);
            Port->SetRtsStatus(ChkRts->isChecked());
        }
        UpdateOutputLines();
    }
}

void TFraSertavo::ChkDtrClick()
{
    if (TComPort *Port = ComPort()) {
        {
            QMutexLocker Lock(&FChannelLock);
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
