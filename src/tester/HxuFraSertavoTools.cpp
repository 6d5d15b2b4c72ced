// Sending tools of the tester frame (history of the single-line field, repeated sending, sending a
// file) and the two captures of the log pane's menu (the log as text, the received bytes as they
// came).
#include "tester/HxuFraSertavo.h"

#include "channels/HxuChannel.h"
#include "settings/HxuMisc.h"
#include "settings/HxuSettings.h"
#include "tester/HxuCapture.h"
#include "tester/HxuFileSender.h"
#include "ui/HxuAppException.h"
#include "ui/HxuCmpDropFilePanel.h"
#include "ui/HxuCmpStandard.h"
#include "ui/HxuVCL.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

namespace {

const char SectionSend[] = "Send";
const char SectionLog[] = "Log";
const int MinRepeatMs = 10;
const int MaxRepeatMs = 3600 * 1000;
// Files above this size are sent only when the user confirms.
const qint64 LargeFileSize = 1024 * 1024;

// A piece of a file for a socket: TCP streams it anyway; a UDP piece is one datagram, kept below the
// size at which a usual network would fragment it.
const qint64 TcpPieceSize = 64 * 1024;
const qint64 UdpPieceSize = 1400;
const qint64 MaxSerialPieceSize = 4096;
const qint64 MinSerialPieceSize = 64;
// How much of a file may wait in the connection's queue: enough to keep the line busy, little
// enough that "Abbrechen" and other sends need not wait long behind it.
const qint64 TcpQueuedFile = 512 * 1024;
const qint64 UdpQueuedFile = 64 * 1024;

} // namespace

QWidget *TFraSertavo::CreateSendToolsPanel()
{
    auto *Panel = new QWidget(PnlLeft);
    Panel->setObjectName(QStringLiteral("PnlSendTools"));
    ChkRepeat = new QCheckBox(QStringLiteral("&Wiederholen alle"), Panel);
    ChkRepeat->setObjectName(QStringLiteral("ChkRepeat"));
    ChkRepeat->setToolTip(QStringLiteral("Die Sende-Daten in festem Abstand immer wieder senden"));
    EdtRepeatMs = new THxcIntEdit(Panel);
    EdtRepeatMs->setObjectName(QStringLiteral("EdtRepeatMs"));
    EdtRepeatMs->setToolTip(QStringLiteral("Abstand in Millisekunden (10 bis 3600000)"));
    EdtRepeatMs->SetNegativeAllowed(false);
    EdtRepeatMs->SetMaxLength(7);
    EdtRepeatMs->setFixedWidth(70);
    LblRepeatMs = new QLabel(QStringLiteral("ms"), Panel);
    LblRepeatMs->setObjectName(QStringLiteral("LblRepeatMs"));
    PrgSendFile = new QProgressBar(Panel);
    PrgSendFile->setObjectName(QStringLiteral("PrgSendFile"));
    PrgSendFile->setRange(0, 1000);
    PrgSendFile->hide();
    LblSendHeld = new QLabel(QStringLiteral("Gehalten"), Panel);
    LblSendHeld->setObjectName(QStringLiteral("LblSendHeld"));
    LblSendHeld->setToolTip(QStringLiteral("Die Gegenseite hält das Senden per Flusssteuerung an"));
    LblSendHeld->hide();
    BtnCancelFile = new QPushButton(QStringLiteral("A&bbrechen"), Panel);
    BtnCancelFile->setObjectName(QStringLiteral("BtnCancelFile"));
    BtnCancelFile->setToolTip(QStringLiteral("Senden abbrechen"));
    BtnCancelFile->hide();
    BtnSendFile = new QPushButton(QStringLiteral("&Datei senden..."), Panel);
    BtnSendFile->setObjectName(QStringLiteral("BtnSendFile"));
    BtnSendFile->setToolTip(QStringLiteral("Den Inhalt einer Datei unverändert senden"));

    auto *Row = new QHBoxLayout(Panel);
    Row->setContentsMargins(8, 2, 8, 2);
    Row->setSpacing(4);
    Row->addWidget(ChkRepeat);
    Row->addWidget(EdtRepeatMs);
    Row->addWidget(LblRepeatMs);
    Row->addStretch(1);
    Row->addWidget(LblSendHeld);
    Row->addWidget(PrgSendFile, 1);
    Row->addWidget(BtnCancelFile);
    Row->addWidget(BtnSendFile);
    return Panel;
}

// The parts that need the rest of the frame: called once the controls and their handlers exist.
void TFraSertavo::SetUpSendTools()
{
    for (auto [Before, After] : {std::pair<QWidget *, QWidget *>{BtnPaste, ChkRepeat},
                                 {ChkRepeat, EdtRepeatMs},
                                 {EdtRepeatMs, BtnCancelFile},
                                 {BtnCancelFile, BtnSendFile},
                                 {BtnSendFile, BtnCopyRecv}})
        setTabOrder(Before, After);

    RepeatTimer = new QTimer(this);
    RepeatTimer->setObjectName(QStringLiteral("RepeatTimer"));
    // A coarse timer may run late by a twentieth of its interval each time.
    RepeatTimer->setTimerType(Qt::PreciseTimer);

    FSendHistory = new TSendHistory(
        EdtSend, [this] { return SendMode(); }, [this](TSendMode Mode) { SetSendMode(Mode); }, this);

    // The file's lines are the frame's own: one that ends the file must stay also when the peer
    // closed the connection right after the last byte.
    FFileSender = new TFileSender([this](const QByteArray &Piece) { return SendOnChannel(Piece); },
                                  [this] { return SendRoom(); },
                                  [this](const QString &Line) { LogFrameLine(Line, ltAction); },
                                  [this](const QString &Message) { ShowWarningLater(Message); }, this);
    connect(FFileSender->Timer(), &QTimer::timeout, this,
            GuardedHandler([this] { FFileSender->SendSome(); }));
    connect(FFileSender, &TFileSender::Progress, this, &TFraSertavo::FileSenderProgress);
    PnlSendMultiline->OnFilesDropped = [this](const QStringList &FileNames) {
        GuardedHandler([&] { SendFiles(FileNames); })();
    };

    FLogCapture = std::make_unique<TCaptureFile>(
        [this](const QString &Message) { CaptureFailed(MnuLogCapture, Message); });
    FRecvCapture = std::make_unique<TCaptureFile>(
        [this](const QString &Message) { CaptureFailed(MnuRecvCapture, Message); });
    FLogMemo = std::make_unique<TCaptureMemo>(&FLogStore, FLogCapture.get());
    FPaneLogger = std::make_unique<TMemoLogger>(FLogMemo.get(), MemoLoggerMaxLines);
    N3 = MnuLog->addSeparator();
    N3->setObjectName(QStringLiteral("N3"));
    MnuLogCapture = MnuLog->addAction(QStringLiteral("Log in Datei schreiben..."));
    MnuLogCapture->setObjectName(QStringLiteral("MnuLogCapture"));
    MnuRecvCapture = MnuLog->addAction(QStringLiteral("Empfang in Datei schreiben..."));
    MnuRecvCapture->setObjectName(QStringLiteral("MnuRecvCapture"));
    for (QAction *Item : {MnuLogCapture, MnuRecvCapture})
        Item->setCheckable(true);

    On(ChkRepeat, &QCheckBox::clicked, &TFraSertavo::ChkRepeatClick);
    On(RepeatTimer, &QTimer::timeout, &TFraSertavo::RepeatTimerTimer);
    On(BtnSendFile, &QPushButton::clicked, &TFraSertavo::BtnSendFileClick);
    On(BtnCancelFile, &QPushButton::clicked, &TFraSertavo::BtnCancelFileClick);
    On(MnuLogCapture, &QAction::triggered, &TFraSertavo::MnuLogCaptureClick);
    On(MnuRecvCapture, &QAction::triggered, &TFraSertavo::MnuRecvCaptureClick);
}

void TFraSertavo::InitializeSendTools()
{
    QStringList Lines;
    RegSettings->RdStrings(Entry(SectionSend, "History"), Lines, QString());
    FSendHistory->FromLines(Lines);
    EdtRepeatMs->SetAsInteger(RegSettings->RdInteger(Entry(SectionSend, "Repeat Interval", "1000")));
}

// Called by UpdateControls: without a channel nothing is repeated or sent.
void TFraSertavo::UpdateSendTools(bool Connected)
{
    if (!Connected) {
        StopRepeat();
        FFileSender->Cancel(false);
    }
    ChkRepeat->setEnabled(Connected);
    EdtRepeatMs->setEnabled(!ChkRepeat->isChecked());
    BtnSendFile->setEnabled(Connected);
}

// History ---------------------------------------------------------------------------------------

TSendMode TFraSertavo::SendMode() const
{
    if (ChkHex->isChecked())
        return smHex;
    return ChkCaretAsCtrl->isChecked() ? smCaret : smPlain;
}

// A recalled text brings its mode back; the log format stays as the user chose it.
void TFraSertavo::SetSendMode(TSendMode Mode)
{
    ChkHex->setChecked(Mode == smHex);
    if (Mode != smHex)
        ChkCaretAsCtrl->setChecked(Mode == smCaret);
    ChkCaretAsCtrl->setEnabled(FConnection && !ChkHex->isChecked());
}

// Repetition ------------------------------------------------------------------------------------

void TFraSertavo::ChkRepeatClick()
{
    if (!ChkRepeat->isChecked()) {
        StopRepeat();
        return;
    }
    const int Interval = EdtRepeatMs->AsInteger();
    if (Interval < MinRepeatMs || Interval > MaxRepeatMs) {
        ChkRepeat->setChecked(false);
        RefuseInput(QStringLiteral("Bitte einen Abstand von 10 bis 3600000 ms angeben."));
        EdtRepeatMs->setFocus();
        return;
    }
    RegSettings->WrInteger(Entry(SectionSend, "Repeat Interval"), Interval);
    EdtRepeatMs->setEnabled(false);
    RepeatTimer->setInterval(Interval);
    // The first send goes at once, as the send button would; the rest follow in step.
    RepeatTimer->start();
    RepeatSend(true);
}

void TFraSertavo::StopRepeat()
{
    RepeatTimer->stop();
    ChkRepeat->setChecked(false);
    EdtRepeatMs->setEnabled(true);
}

// A send that fails or is refused ends the repetition before its message shows: a message box
// does not stop the timer, and every further tick would bring another one.
void TFraSertavo::RepeatTimerTimer()
{
    // A send that still waits for the line takes the place of this one.
    if (FConnection && FConnection->QueuedBytes() > 0)
        return;
    RepeatSend(false);
}

void TFraSertavo::RepeatSend(bool Remember)
{
    try {
        if (!SendCurrent(Remember))
            StopRepeat();
    } catch (...) {
        StopRepeat();
        throw;
    }
}

// The data of the composer's visible mode, as its send button sends it.
bool TFraSertavo::SendCurrent(bool Remember)
{
    if (!FConnection)
        return false;
    if (PnlSend->isVisibleTo(PnlLeft))
        return SendSingleLine(Remember);
    return SendMultiline(Remember);
}

// Sending a file --------------------------------------------------------------------------------

void TFraSertavo::BtnSendFileClick()
{
    const QString Folder = RegSettings->RdString(Entry(SectionSend, "Last File Folder"));
    const QString FileName =
        QFileDialog::getOpenFileName(window(), Lang(QStringLiteral("Datei senden")), Folder);
    if (FileName.isEmpty())
        return;
    RegSettings->WrString(Entry(SectionSend, "Last File Folder"), QFileInfo(FileName).absolutePath());
    SendFiles({FileName});
}

// Large files are sent only when the user confirms; the others join the queue at once.
void TFraSertavo::SendFiles(const QStringList &FileNames)
{
    if (!FConnection)
        return; // a drop while disconnected has nowhere to go
    QStringList Accepted;
    for (const QString &FileName : FileNames) {
        const QFileInfo Info(FileName);
        if (Info.isFile() && Info.size() > LargeFileSize) {
            const QString Question =
                Lang(QStringLiteral("Die Datei %1 ist %2 Bytes groß.\nSoll sie trotzdem gesendet werden?"))
                    .arg(QDir::toNativeSeparators(FileName))
                    .arg(Info.size());
            if (MsgBoxOwned(Question, HxuWin::MB_ICONQUESTION | HxuWin::MB_YESNO, window()) != HxuWin::IDYES)
                continue;
        }
        Accepted.append(FileName);
    }
    // The connection may have ended while a question was open.
    if (FConnection && !Accepted.isEmpty())
        FFileSender->Enqueue(Accepted);
}

// How much of a file joins the connection's queue in one piece now: nothing while enough waits
// there already. A serial line takes about a tenth of a second's worth at a time.
qint64 TFraSertavo::SendRoom()
{
    if (!FConnection)
        return 0;
    qint64 Piece = TcpPieceSize, Limit = TcpQueuedFile;
    switch (FChannelType) {
    case ctTcp:
    case ctTcpServer:
        break;
    case ctUdp:
        Piece = UdpPieceSize;
        Limit = UdpQueuedFile;
        break;
    case ctRs232: {
        const qint64 BytesPerSecond = qMax(FSerialParams.BaudRate, 0) / 10;
        Piece = qBound(MinSerialPieceSize, BytesPerSecond / 10, MaxSerialPieceSize);
        Limit = 2 * Piece;
        break;
    }
    }
    return FConnection->QueuedBytes() < Limit ? Piece : 0;
}

void TFraSertavo::FileSenderProgress()
{
    const bool Busy = FFileSender->Busy();
    if (!Busy) {
        ShowSendState();
        return;
    }
    PrgSendFile->setVisible(true);
    BtnCancelFile->setVisible(true);
    const qint64 Size = FFileSender->Size();
    PrgSendFile->setValue(Size > 0 ? int(FFileSender->Sent() * 1000 / Size) : 0);
    PrgSendFile->setFormat(QFileInfo(FFileSender->FileName()).fileName() + QStringLiteral(": %p%"));
}

// Stops the file and every send still on its way; what was written stays written.
void TFraSertavo::BtnCancelFileClick()
{
    FFileSender->Cancel(true);
    if (FConnection)
        FConnection->Cancel();
}

// Captures --------------------------------------------------------------------------------------

// Empty when the user cancels. A log capture appends to a file chosen again, so the dialog does not
// warn of overwriting it; a capture of received bytes starts its file afresh.
QString TFraSertavo::AskCaptureFile(const QString &Caption, bool Append)
{
    const QString Folder = RegSettings->RdString(Entry(SectionLog, "Capture Folder"));
    const QString FileName =
        QFileDialog::getSaveFileName(window(), Caption, Folder, QString(), nullptr,
                                     Append ? QFileDialog::DontConfirmOverwrite : QFileDialog::Options());
    if (!FileName.isEmpty())
        RegSettings->WrString(Entry(SectionLog, "Capture Folder"), QFileInfo(FileName).absolutePath());
    return FileName;
}

void TFraSertavo::MnuLogCaptureClick()
{
    if (!MnuLogCapture->isChecked()) {
        if (FLogCapture->IsOpen()) {
            LogFrameLine(Lang(QStringLiteral("Log-Aufzeichnung beendet: %1")).arg(FLogCapture->FileName()),
                         ltInfo);
            FLogCapture->Close();
        }
        return;
    }
    const QString FileName = AskCaptureFile(Lang(QStringLiteral("Log in Datei schreiben")), true);
    if (FileName.isEmpty() || !FLogCapture->Open(FileName, true)) {
        MnuLogCapture->setChecked(false);
        if (!FileName.isEmpty())
            ShowWarning(Lang(QStringLiteral("Die Datei %1 kann nicht geöffnet werden: %2"))
                            .arg(FileName, FLogCapture->ErrorString()));
        return;
    }
    LblCaptureNotice->hide();
    LogFrameLine(Lang(QStringLiteral("Log-Aufzeichnung gestartet: %1")).arg(FileName), ltInfo);
}

void TFraSertavo::MnuRecvCaptureClick()
{
    if (!MnuRecvCapture->isChecked()) {
        if (FRecvCapture->IsOpen()) {
            // What the connection read up to here still goes into the file.
            TakeCapture();
            if (FCaptureSub) {
                FCaptureSub->Cancel();
                FCaptureSub.reset();
            }
            FRecvCapture->Close();
            LogFrameLine(
                Lang(QStringLiteral("Empfangsaufzeichnung beendet: %1")).arg(FRecvCapture->FileName()),
                ltInfo);
        }
        return;
    }
    const QString FileName = AskCaptureFile(Lang(QStringLiteral("Empfang in Datei schreiben")), false);
    // The dialog ran the event loop: the connection may have ended meanwhile, or a capture begun.
    if (FileName.isEmpty() || !FRecvCapture->Open(FileName, false)) {
        MnuRecvCapture->setChecked(false);
        if (!FileName.isEmpty())
            ShowWarning(Lang(QStringLiteral("Die Datei %1 kann nicht geöffnet werden: %2"))
                            .arg(FileName, FRecvCapture->ErrorString()));
        return;
    }
    LblCaptureNotice->hide();
    LogFrameLine(Lang(QStringLiteral("Empfangsaufzeichnung gestartet: %1")).arg(FileName), ltInfo);
    SubscribeCapture();
}

// On the way out both files get what is still waiting; the log file also its closing line.
void TFraSertavo::StopCaptures()
{
    MnuLogCapture->setChecked(false);
    MnuLogCaptureClick();
    MnuRecvCapture->setChecked(false);
    MnuRecvCaptureClick();
}

// The capture has closed its file already, so the error line does not try to go there as well.
// It may fail while the frame takes what was received: the user learns it from a notice above the
// log, not from a box that would stop the frame in the middle of that.
void TFraSertavo::CaptureFailed(QAction *Item, const QString &Message)
{
    Item->setChecked(false);
    LogFrameLine(Message, ltError);
    LblCaptureNotice->setText(Message);
    LblCaptureNotice->show();
}

// A line of the frame's own, laid out as the channels' loggers lay out theirs.
void TFraSertavo::LogFrameLine(const QString &Text, TLogType LogType)
{
    TMemoLogger Logger(FLogMemo.get(), MemoLoggerMaxLines);
    Logger.SetLogDateOptions(TLogDateOptions{ldTime, ldTimeMillisec});
    Logger.Log(Text, LogType);
}
