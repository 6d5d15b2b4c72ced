#pragma once

#include "engine/HxuConnection.h"
#include "logging/HxuLogger.h"
#include "tester/HxuLogStore.h"
#include "tester/HxuRecvStore.h"
#include "tester/HxuSendHistory.h"
#include "ui/HxuAppException.h"

#include <QByteArray>
#include <QComboBox>
#include <QElapsedTimer>
#include <QString>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>

class QAction;
class QCheckBox;
class QFileSystemWatcher;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class THxcFindBar;
class THxcLineView;
class QSplitter;
class QTabWidget;
class QTimer;
class QToolButton;
class TChannel;
class TComPort;
class TCaptureFile;
class TCaptureMemo;
class TFileSender;
class TLogger;
class TMemoLogger;
class TTcpListenerWatch;
class THxcDropFilePanel;
class THxcIntEdit;
class THxuLang;
class TPnlAnswers;
class TPnlExchange;

enum TChannelType
{
    ctRs232,
    ctTcp,
    ctUdp,
    // A client accepted by the frame's TCP server: from then on it is served like a TCP peer.
    ctTcpServer
};

// A combo box that says when its list is about to drop down, so that the port list can be
// refilled each time (ports plugged in later appear).
class TDropDownComboBox : public QComboBox
{
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    void showPopup() override;
signals:
    void dropDown();
};

// The working surface: connection control, send composer, receive view with the modem lines
// and the log pane. The controls are public, as the main window adjusts two of them and tests
// find them by name.
class TFraSertavo : public QWidget
{
    Q_OBJECT
public:
    // The log pane keeps this many lines; older ones drop off the top.
    static constexpr int MemoLoggerMaxLines = 50000;

    explicit TFraSertavo(QWidget *Parent = nullptr);
    ~TFraSertavo() override;

    void Initialize(const QString &UserProfilePrefix);

    // "Connected" means: a connection is open, or a serial port waits for its device to return.
    bool IsConnected() const { return FConnection != nullptr || FDeviceLost; }
    // The open connection; none while a lost device is waited for.
    TConnection *Connection() const { return FConnection.get(); }
    TChannelType ChannelType() const { return FChannelType; }
    // The TCP server waits for its client (no channel is open yet).
    bool Listening() const { return FListener != nullptr; }
    // The received bytes the view holds: the newest, at most the view's cap of them.
    const QByteArray &RecvBuf() const { return FRecvStore.Bytes(); }
    // What the receive view shows and the log pane's lines, for the parts built on top of them
    // (finding text, capture to a file).
    TRecvStore &RecvStore() { return FRecvStore; }
    TLogStore &LogStore() { return FLogStore; }
    // Everything received since the frame was created (also what dropped off the view).
    qint64 ReceivedTotal() const { return FReceivedTotal; }

    // Queues Data for sending on the open connection and returns its id; 0 when nothing is
    // connected or the queue is full (the user is told). The window goes on meanwhile: progress,
    // a line held by flow control and a failure show when they come.
    quint64 SendOnChannel(const QByteArray &Data);
    // Sends queued on the connection and not yet done.
    bool Sending() const { return !FSends.empty(); }
    // Flow control holds the output (XOFF, or CTS low with RTS/CTS).
    bool SendHeld() const { return FHeld; }
    // The serial port's device vanished and the frame waits for it to return.
    bool DeviceLost() const { return FDeviceLost; }
    // Where the port list comes from and which folder announces ports coming and going (tests
    // point these at a tree of their own); refills the list.
    void SetPortListSources(const QString &TtyClassDir, const QString &ByIdDir, const QString &WatchDir);
    // Asked before the frame connects or starts listening: a reason, in the active language, why
    // it may not now (the window's bridge holds the connections); empty lets it go on.
    void SetConnectGuard(std::function<QString()> Guard) { FConnectGuard = std::move(Guard); }

    // Connection panels.
    QWidget *PnlLeft, *PnlComPort, *PnlTcpPort, *PnlUdpPort;
    QLabel *Label1, *Label16, *Label17, *Label18, *Label3, *Label4, *Label5;
    TDropDownComboBox *CmbComPort;
    QComboBox *CmbBaudRate, *CmbBits, *CmbParity, *CmbStopBits;
    QLineEdit *EdtHost, *EdtUdpHost;
    THxcIntEdit *EdtPort, *EdtUdpPort;
    QPushButton *BtnConnect, *BtnConnectTcp, *BtnConnectUdp;
    QComboBox *CmbFlow;
    // TCP server panel.
    QWidget *PnlTcpServer;
    QLabel *Label19, *Label20;
    THxcIntEdit *EdtServerPort;
    QPushButton *BtnListenTcp;
    // Send composer.
    QWidget *PnlSend;
    THxcDropFilePanel *PnlSendMultiline;
    QLabel *Label7, *Label2;
    QLineEdit *EdtSend;
    QCheckBox *ChkSendCR, *ChkSendLF, *ChkCaretAsCtrl, *ChkHex, *ChkCaretAsCtrl2;
    QPushButton *BtnSend, *BtnSetMultiline, *BtnSend2, *BtnSetSingleLine;
    QPlainTextEdit *MmoSend;
    QToolButton *BtnPaste;
    // Receive view and modem lines.
    QWidget *PnlRecv, *PnlSignals;
    QLabel *Label8, *Label10, *Label9, *Label11, *Label12, *Label13, *Label14, *Label15;
    QLabel *LblCts, *LblDsr, *LblDcd, *LblRi;
    QToolButton *BtnCopyRecv, *BtnClearRecv;
    THxcLineView *MmoRecv;
    QCheckBox *ChkRts, *ChkDtr, *ChkAutoReconnect;
    QPushButton *BtnBreak;
    // Log pane.
    QSplitter *SplHorz;
    THxcLineView *MmoLog;
    QTimer *Timer;
    QMenu *MnuLog;
    QAction *MnuLogMarkAll, *MnuLogCopy, *MnuLogCopyAll, *N1, *MnuPlainText, *MnuHexdump8, *MnuHexdump16,
        *MnuBinDump1, *N2, *MnuLogClear, *MnuLogAddSeparator;
    // How text reads bytes from 0x80 up, in the log and the receive view alike.
    QAction *N4, *MnuTextUtf8, *MnuTextLatin1;
    // Language (HxuFraSertavoTexts.cpp): the frame's translation component and the log menu's
    // "Sprache / Language" choice.
    THxuLang *siLang = nullptr;
    QMenu *MnuLanguage = nullptr;
    QAction *MnuLangGerman = nullptr, *MnuLangEnglish = nullptr;
    // Send tools and captures.
    QWidget *PnlSendTools;
    QCheckBox *ChkRepeat;
    THxcIntEdit *EdtRepeatMs;
    QLabel *LblRepeatMs;
    QPushButton *BtnSendFile, *BtnCancelFile;
    QProgressBar *PrgSendFile;
    // "Gehalten" while flow control holds the output.
    QLabel *LblSendHeld;
    QTimer *RepeatTimer;
    QAction *N3, *MnuLogCapture, *MnuRecvCapture;
    // Finding text: a bar under each view, opened with Ctrl+F, the log menu or the receive header.
    QWidget *PnlLog = nullptr;
    // Above the log pane while the line limit has dropped lines: how many.
    QLabel *LblLogDropped = nullptr;
    // Above the log pane when a capture has stopped by itself: why, and what reached the file.
    QLabel *LblCaptureNotice = nullptr;
    THxcFindBar *FindRecv = nullptr, *FindLog = nullptr;
    QToolButton *BtnFindRecv = nullptr;
    QAction *MnuLogFind = nullptr, *ActFindRecv = nullptr;
    TSendHistory *SendHistory() const { return FSendHistory; }
    TFileSender *FileSender() const { return FFileSender; }

signals:
    // A connection has opened (Address is its KIND:ADDRESS), or, with null, the open one is about
    // to be destroyed: the parts take it and give it back through this.
    void ConnectionChanged(TConnection *Connection, const QString &Address);

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;

private:
    // Layout (HxuFraSertavoLayout.cpp).
    void CreateControls();
    QWidget *CreateComPortPanel();
    QWidget *CreateTcpPortPanel();
    QWidget *CreateUdpPortPanel();
    QWidget *CreateTcpServerPanel();
    QWidget *CreateSendPanel();
    THxcDropFilePanel *CreateSendMultilinePanel();
    QWidget *CreateRecvPanel();
    QWidget *CreateSignalsPanel();
    void CreateLogPane();
    void FitPanelHeights();
    void FitTitles();
    QWidget *FocusInFrame() const;
    void KeepFocus(QWidget *Focused);
    QPushButton *ConnectButtonOfKind() const;
    void SetTabOrder();
    void ColourFields();
    void BindHandlers();
    template <typename TSender, typename TSignal>
    void On(TSender *Sender, TSignal Signal, void (TFraSertavo::*Handler)());

    // Language (HxuFraSertavoTexts.cpp).
    void CreateTranslations();
    // Captions and hints in the active language; called again whenever the language changes.
    void ApplyTexts();
    // A message or changing caption, given by its German text, in the active language.
    QString Lang(const QString &German) const;
    void ChooseLanguage(int Language);
    void RestoreLanguage();

    // Connection control (HxuFraSertavo.cpp).
    void BtnConnectClick(QPushButton *Sender);
    bool ConnectComPort();
    bool ConnectSocket(TChannelType ChannelType);
    TLogger *NewMemoLogger();
    bool ConfigureAndConnect(const std::function<void(TLogger *Logger)> &Connect);
    void CmbComPortDropDown();
    void CmbComPortEnter();
    void EdtHostEnter();
    void EdtUdpHostEnter();
    void EdtSendEnter();
    void SetDefaultButton(QPushButton *Button);
    void UpdateControls();
    void DoDisconnect();
    void UpdateOutputLines();
    // A message box opened once the running handler has returned, never from inside a tick, a
    // subscriber or a signal of the connection.
    void ShowWarningLater(const QString &Text);
    void SetLogDataFormat(TLogDataFormat Format);
    // Sets, shows and stores the text decoding; the open channel's logger follows at once.
    void SetTextDecoding(TTextDecoding Decoding);
    bool SerialOpen() const { return FConnection && FChannelType == ctRs232; }
    QString Entry(const char *Section, const char *Name, const char *Default = nullptr) const;
    void ShowWarning(const QString &Text);
    bool RefuseInput(const QString &Text);
    // True, and the user told why, when the connect guard holds the frame back.
    bool ConnectRefused();

    // TCP server (HxuFraSertavoServer.cpp).
    void BindServerHandlers();
    void RestoreServerSettings();
    void BtnListenTcpClick();
    bool StartListening();
    void StopListening();
    void AcceptClient();
    TLogger *NewConnectionLogger();
    void EdtServerPortEnter();
    void UpdateServerControls();

    // Flow control, break and a device that comes back (HxuFraSertavoSerial.cpp).
    void CreateSerialExtras();
    void RestoreSerialSettings();
    int SelectedFlow() const;
    void StoreFlow();
    void BtnBreakClick();
    void ChkAutoReconnectClick();
    void StoreLineChoice();
    bool ChosenLine(QCheckBox *Box) const;
    void UpdateSerialControls();
    void ShowRtsDrivenByDriver();
    bool WaitForLostDevice();
    void ReconnectTimerTimer();
    // Opens the serial port with the fields' settings (on a reopen, with Lines as they were).
    std::unique_ptr<TChannel> OpenComPort(TLogger *Logger, bool Dtr, bool Rts);

    // The port list and its watch (HxuFraSertavoPorts.cpp).
    void FillComPortList();
    void WatchPorts();

    // Send composer (HxuFraSertavoSend.cpp).
    void BtnSendClick();
    bool SendSingleLine(bool Remember);
    bool SendMultiline(bool Remember);
    void BtnSend2Click();
    void BtnSetMultilineClick();
    void BtnSetSingleLineClick();
    void ChkHexClick();
    void BtnPasteClick();

    // The connection and what it receives (HxuFraSertavoRecv.cpp).
    void StartConnection(std::unique_ptr<TChannel> Channel, TChannelType Type);
    void DropConnection();
    void TimerTimer();
    void ViewReady();
    void TakeView();
    void ConnectionEnded(const QString &Error);
    void PostCommand(std::function<void(TChannel &)> Command);
    void SubscribeCapture();
    void TakeCapture();
    void StopCaptureAtBound(qint64 Written);
    void SendProgressed(quint64 Id, qint64 Written, qint64 Total);
    void SendFinished(quint64 Id, TSendResult Result, const QString &Error);
    void SendHeldChanged(bool Held);
    void ShowSendState();
    void UpdateControlPictures();
    void ShowLineStates(const TConnectionLines &Lines);
    void ChkRtsClick();
    void ChkDtrClick();
    void BtnClearRecvClick();
    void BtnCopyRecvClick();

    // Log pane (HxuFraSertavoLog.cpp).
    void MnuLogMarkAllClick();
    void MnuLogCopyClick();
    void MnuLogCopyAllClick();
    void MnuPlainTextClick();
    void MnuHexdump8Click();
    void MnuHexdump16Click();
    void MnuBinDump1Click();
    void MnuTextUtf8Click();
    void MnuTextLatin1Click();
    void MnuLogClearClick();
    void MnuLogAddSeparatorClick();
    void AppendLogSeparator();
    void CreateLogNotice();
    void ShowLogDropped();

    // Find bars (HxuFraSertavoFind.cpp).
    void CreateFindBars();
    void ApplyFindTexts();

    // The parts below the log pane (HxuFraSertavoParts.cpp).
    void CreateParts();
    void InitializeParts();
    // The open connection as KIND:ADDRESS.
    QString ConnectAddressText() const;

    // Send tools and captures (HxuFraSertavoTools.cpp).
    QWidget *CreateSendToolsPanel();
    void SetUpSendTools();
    void InitializeSendTools();
    void UpdateSendTools(bool Connected);
    TSendMode SendMode() const;
    void SetSendMode(TSendMode Mode);
    void ChkRepeatClick();
    void StopRepeat();
    void RepeatTimerTimer();
    void RepeatSend(bool Remember);
    bool SendCurrent(bool Remember);
    void BtnSendFileClick();
    void SendFiles(const QStringList &FileNames);
    qint64 SendRoom();
    void FileSenderProgress();
    void BtnCancelFileClick();
    QString AskCaptureFile(const QString &Caption, bool Append);
    void MnuLogCaptureClick();
    void MnuRecvCaptureClick();
    void StopCaptures();
    void CaptureFailed(QAction *Item, const QString &Message);
    void LogFrameLine(const QString &Text, TLogType LogType);

    std::unique_ptr<TConnection> FConnection;
    // The receive view and the log pane take what the connection reads and logs through one
    // subscription; a receive capture through one of its own, which never drops bytes.
    std::shared_ptr<TSubscription> FViewSub, FCaptureSub;
    qint64 FCaptureTaken = 0;
    QElapsedTimer FLastViewTake;
    bool FViewTakeQueued = false;
    TConnectionLines FLines;
    bool FLinesKnown = false;
    int FConnectedFlow = 0;
    // The serial port's settings as it was opened, for reopening a device that returns.
    struct TSerialParams
    {
        QString Device;
        int BaudRate = 0, DataBits = 8, Parity = 0, StopBits = 0;
    } FSerialParams;
    // The sends queued on the connection, with how much of each has been written.
    struct TSendState
    {
        qint64 Written = 0, Total = 0;
    };
    std::map<quint64, TSendState> FSends;
    // What a send of the user's writes (its settings, the history) once it is done.
    std::map<quint64, std::function<void()>> FOnSent;
    bool FHeld = false;
    // The connection is being closed by the frame: its end is not news.
    bool FDropping = false;
    std::unique_ptr<TMemoLogger> FPaneLogger;
    std::unique_ptr<TTcpListenerWatch> FListener;
    QTimer *FReconnectTimer = nullptr;
    // The output lines as the user chose them for the next open (both raised by default).
    bool FChosenDtr = true, FChosenRts = true;
    // The send field the user was in when the connection stopped taking data, for when it does again.
    QWidget *FResumeFocus = nullptr;
    bool FDeviceLost = false;
    QFileSystemWatcher *FPortWatcher = nullptr;
    QTimer *FPortRefreshTimer = nullptr;
    QString FTtyClassDir = QStringLiteral("/sys/class/tty");
    QString FByIdDir = QStringLiteral("/dev/serial/by-id");
    QString FWatchDir = QStringLiteral("/dev");
    TChannelType FChannelType = ctRs232;
    QString FProfilePrefix;
    TRecvStore FRecvStore;
    TLogStore FLogStore;
    qint64 FReceivedTotal = 0;
    QPushButton *FDefaultButton = nullptr;
    std::unique_ptr<TCaptureFile> FLogCapture, FRecvCapture;
    std::unique_ptr<TCaptureMemo> FLogMemo;
    TSendHistory *FSendHistory = nullptr;
    TFileSender *FFileSender = nullptr;
    std::function<QString()> FConnectGuard;
    // The parts: the exchange area and the automatic answers, on tabs below the log pane.
    QTabWidget *FTabParts = nullptr;
    TPnlExchange *FPnlExchange = nullptr;
    TPnlAnswers *FPnlAnswers = nullptr;
};

// Every handler runs guarded: what it raises (a failed send) goes to the program's top-level
// error display instead of unwinding through Qt. Defined here because the frame's files all bind
// handlers with it; an optimised build inlines it where it was defined and leaves the others
// without it.
template <typename TSender, typename TSignal>
void TFraSertavo::On(TSender *Sender, TSignal Signal, void (TFraSertavo::*Handler)())
{
    connect(Sender, Signal, this, GuardedHandler([this, Handler] { (this->*Handler)(); }));
}
