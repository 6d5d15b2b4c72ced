// The receive view and the modem lines of the tester frame, driven by the 100 ms timer.
#include "tester/HxuFraSertavo.h"

#include "channels/HxuChannel.h"
#include "channels/HxuComPort.h"
#include "tester/HxuCapture.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>

namespace {

// A tick keeps receiving while data waits, within a quarter of the tick: putting what came into the
// log pane and the view takes about twice as long again, and the window must stay responsive.
const int RecvBudgetMs = 25;

QString LineStateText(bool Active)
{
    return Active ? QStringLiteral("\u00d7") : QStringLiteral("\u00b7");
}

} // namespace

void TFraSertavo::TimerTimer()
{
    if (!FChannel || FDeviceLost)
        return;
    QString NewText;
    bool Received = false;
    const bool RecvOk = ReceiveWaitingData(NewText, Received);
    if (!NewText.isEmpty())
        AppendToRecvView(NewText);
    if (!RecvOk) {
        if (WaitForLostDevice())
            return;
        // The channel has logged the error; the connection ends without a message or separator.
        try {
            FChannel->Disconnect();
        } catch (const std::exception &) {
        }
        FChannel.reset();
        UpdateControls();
        return;
    }
    if (Received)
        UpdateOutputLines();
    if (!FChannel->Connected()) {
        DoDisconnect();
        return;
    }
    if (FChannelType == ctRs232)
        UpdateInputLines();
}

// One Recv a tick would let a fast TCP peer run ever further ahead and make the system drop UDP
// datagrams, so the tick takes everything that waits, within its time budget. Each Recv is
// logged by the channel on its own. Returns false when a Recv failed.
bool TFraSertavo::ReceiveWaitingData(QString &NewText, bool &Received)
{
    QElapsedTimer Elapsed;
    Elapsed.start();
    while (FChannel->DataWaiting()) {
        QByteArray Data;
        try {
            FChannel->Recv(Data);
        } catch (const std::exception &) {
            return false;
        }
        if (Data.isEmpty())
            break; // a closed connection: Connected is false now
        Received = true;
        FRecvBuf.append(Data);
        FRecvCapture->Write(Data);
        NewText += FRecvText.Append(Data);
        if (!FChannel->Connected() || Elapsed.elapsed() >= RecvBudgetMs)
            break;
    }
    return true;
}

// Only the new text is appended, so a tick costs the same however much the view holds.
void TFraSertavo::AppendToRecvView(const QString &NewText)
{
    QTextCursor Cursor(MmoRecv->document());
    Cursor.movePosition(QTextCursor::End);
    Cursor.insertText(NewText);
    MmoRecv->setTextCursor(Cursor);
    MmoRecv->verticalScrollBar()->setValue(MmoRecv->verticalScrollBar()->maximum());
}

void TFraSertavo::UpdateInputLines()
{
    TComPort *Port = ComPort();
    LblCts->setText(LineStateText(Port->GetCtsStatus()));
    LblDsr->setText(LineStateText(Port->GetDsrStatus()));
    LblDcd->setText(LineStateText(Port->GetDcdStatus()));
    LblRi->setText(LineStateText(Port->GetRingStatus()));
}

// Bound to the boxes' state changes, so that a box set from the read-back line state also runs
// its handler: the port then gets the same value written once more, which is harmless.
void TFraSertavo::ChkRtsClick()
{
    if (TComPort *Port = ComPort()) {
        Port->SetRtsStatus(ChkRts->isChecked());
        UpdateOutputLines();
    }
}

void TFraSertavo::ChkDtrClick()
{
    if (TComPort *Port = ComPort()) {
        Port->SetDtrStatus(ChkDtr->isChecked());
        UpdateOutputLines();
    }
}

void TFraSertavo::BtnClearRecvClick()
{
    FRecvBuf.clear();
    FRecvText.Clear();
    MmoRecv->clear();
}

void TFraSertavo::BtnCopyRecvClick()
{
    QApplication::clipboard()->setText(MemoTextWithCrLf(MmoRecv));
    QApplication::beep();
}
