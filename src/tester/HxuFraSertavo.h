#pragma once

#include "logging/HxuLogger.h"
#include "tester/HxuLogStore.h"
#include "tester/HxuRecvPump.h"
#include "tester/HxuRecvStore.h"

#include <QByteArray>
#include <QComboBox>
#include <QMutex>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class THxcLineView;
class QSplitter;
class QTimer;
class QToolButton;
class TChannel;
class TComPort;
class TLogger;
class THxcDropFilePanel;
class THxcIntEdit;

enum TChannelType
{
    ctRs232,
    ctTcp,
    ctUdp
};

// A new TCP or UDP channel that owns Logger.
TChannel *NewSocketChannel(TChannelType ChannelType, TLogger *Logger);
// The descriptor of a TCP or UDP channel's socket, -1 when it holds none.
qintptr SocketChannelDescriptor(TChannel *Channel);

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
    explicit TFraSertavo(QWidget *Parent = nullptr);
    ~TFraSertavo() override;

    void Initialize(const QString &UserProfilePrefix);

    // "Connected" means exactly: a channel is open.
    TChannel *Channel() const { return FChannel.get(); }
    TChannelType ChannelType() const { return FChannelType; }
    // The received bytes the view holds: the newest, at most the view's cap of them.
    const QByteArray &RecvBuf() const { return FRecvStore.Bytes(); }
    // What the receive view shows and the log pane's lines, for the parts built on top of them
    // (finding text, capture to a file).
    TRecvStore &RecvStore() { return FRecvStore; }
    TLogStore &LogStore() { return FLogStore; }
    // Everything received since the frame was created (also what dropped off the view).
    qint64 ReceivedTotal() const { return FReceivedTotal; }

    // One tick of the receive timer; public so that the benchmark can time it.
    void TimerTimer();
    // Sends Data on the open channel. The send runs on a thread of its own while the window keeps
    // repainting (without taking input); its error is raised here, as if it had been sent here.
    void SendOnChannel(const QByteArray &Data);

    // Connection panels.
    QWidget *PnlLeft, *PnlComPort, *PnlTcpPort, *PnlUdpPort;
    QLabel *Label1, *Label16, *Label17, *Label18, *Label3, *Label4, *Label5;
    TDropDownComboBox *CmbComPort;
    QComboBox *CmbBaudRate, *CmbBits, *CmbParity, *CmbStopBits;
    QLineEdit *EdtHost, *EdtUdpHost;
    THxcIntEdit *EdtPort, *EdtUdpPort;
    QPushButton *BtnConnect, *BtnConnectTcp, *BtnConnectUdp;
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
    QCheckBox *ChkRts, *ChkDtr;
    // Log pane.
    QSplitter *SplHorz;
    THxcLineView *MmoLog;
    QTimer *Timer;
    QMenu *MnuLog;
    QAction *MnuLogMarkAll, *MnuLogCopy, *MnuLogCopyAll, *N1, *MnuPlainText, *MnuHexdump8, *MnuHexdump16,
        *MnuBinDump1, *N2, *MnuLogClear, *MnuLogAddSeparator;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;

private:
    // Layout (HxuFraSertavoLayout.cpp).
    void CreateControls();
    QWidget *CreateComPortPanel();
    QWidget *CreateTcpPortPanel();
    QWidget *CreateUdpPortPanel();
    QWidget *CreateSendPanel();
    THxcDropFilePanel *CreateSendMultilinePanel();
    QWidget *CreateRecvPanel();
    QWidget *CreateSignalsPanel();
    void CreateLogPane();
    void SetTabOrder();
    void ColourFields();
    void BindHandlers();
    template <typename TSender, typename TSignal>
    void On(TSender *Sender, TSignal Signal, void (TFraSertavo::*Handler)());

    // Connection control (HxuFraSertavo.cpp).
    void BtnConnectClick(QPushButton *Sender);
    bool ConnectComPort();
    bool ConnectSocket(TChannelType ChannelType);
    TLogger *NewMemoLogger();
    bool ConfigureAndConnect(const std::function<void()> &Connect);
    void CmbComPortDropDown();
    void CmbComPortEnter();
    void EdtHostEnter();
    void EdtUdpHostEnter();
    void EdtSendEnter();
    void SetDefaultButton(QPushButton *Button);
    void UpdateControls();
    void DoDisconnect();
    void UpdateOutputLines();
    void SetLogDataFormat(TLogDataFormat Format);
    TComPort *ComPort() const;
    QString Entry(const char *Section, const char *Name, const char *Default = nullptr) const;
    void ShowWarning(const QString &Text);
    bool RefuseInput(const QString &Text);

    // Send composer (HxuFraSertavoSend.cpp).
    void BtnSendClick();
    void BtnSend2Click();
    void BtnSetMultilineClick();
    void BtnSetSingleLineClick();
    void ChkHexClick();
    void BtnPasteClick();

    // Receive view and modem lines (HxuFraSertavoRecv.cpp).
    void StartIntake();
    void StopIntake();
    void TakeIntake(bool &Received, bool &Ended, bool &Failed);
    void EndAfterReceiveError();
    void UpdateControlPictures();
    struct TLineStates
    {
        bool Valid = false;
        bool Cts = false, Dsr = false, Dcd = false, Ri = false, Rts = false, Dtr = false;
    };
    // With the channel lock held.
    TLineStates ReadLineStates();
    void ShowLineStates(const TLineStates &Lines, bool Received);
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
    void MnuLogClearClick();
    void MnuLogAddSeparatorClick();
    void AppendLogSeparator();

    std::unique_ptr<TChannel> FChannel;
    TChannelType FChannelType = ctRs232;
    QString FProfilePrefix;
    // Every use of FChannel holds this lock: the intake thread receives on it meanwhile.
    TChannelLock FChannelLock;
    std::unique_ptr<TRecvPump> FPump;
    bool FSending = false;
    TRecvStore FRecvStore;
    TLogStore FLogStore;
    qint64 FReceivedTotal = 0;
    QPushButton *FDefaultButton = nullptr;
};
