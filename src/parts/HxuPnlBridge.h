#pragma once

#include "bridge/HxuBridgeLog.h"
#include "logging/HxuLogger.h"
#include "parts/HxuBridgeViewStore.h"
#include "tester/HxuLogStore.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSplitter;
class QTimer;
class QToolButton;
class TBridge;
class TCaptureFile;
class THxcLineView;
class THxuLang;

// The window's bridge mode: two sides written as KIND:ADDRESS, the options of `sertavo bridge`,
// Start/Stop, a counter for each direction, a receive view in which each direction has its colour
// and the bridge's log in the log format of the window. A side that fails ends the bridge with the
// error in the log, unless "Automatisch neu verbinden" lets the bridge wait for it.
//
// The part owns its bridge and touches nothing outside itself; the window tells it through the
// start guard when something else holds the connections.
class TPnlBridge : public QWidget
{
    Q_OBJECT
public:
    explicit TPnlBridge(QWidget *Parent = nullptr);
    ~TPnlBridge() override;

    // Reads the sides, options and files last used, and the window's log format, from the
    // settings; UserProfilePrefix as the tester frame takes it.
    void Initialize(const QString &UserProfilePrefix);

    // Asked before the bridge starts: true while the window's tester holds a connection (or
    // listens), which may be on a port the bridge would open; the bridge then refuses to start.
    void SetStartGuard(std::function<bool()> TesterBusy) { FStartGuard = std::move(TesterBusy); }

    bool IsRunning() const;
    // Why the tester may not connect now, in the active language; empty while no bridge runs.
    QString BusyReason() const;
    // The bytes forwarded each way since the bridge last started.
    qint64 Forwarded(TBridgeDirection Direction) const
    {
        return FCount[Direction == TBridgeDirection::AtoB ? 0 : 1];
    }
    // The colour of a direction in the receive view and on its counter.
    static QColor DirectionColour(TBridgeDirection Direction);

    // The bridge mode's switch, for the window to place (a checkable action, "Brücke").
    QAction *ActBridgeMode = nullptr;

signals:
    void RunningChanged(bool Running);

private:
    // Layout (HxuPnlBridgeLayout.cpp).
    void CreateControls();
    QWidget *CreateSidesPanel();
    QWidget *CreateRecvPanel();
    QWidget *CreateLogPane();
    void BrowseFile(QLineEdit *Field, bool Log);

    // Texts (HxuPnlBridgeTexts.cpp).
    void CreateTranslations();
    void ApplyTexts();
    QString Lang(const QString &German) const;

    // The bridge (HxuPnlBridge.cpp).
    void BtnStartClick();
    bool StartBridge();
    void StopBridge();
    void BridgeFinished(const QString &Error);
    void AppendLog(const QString &Line);
    void ShowCounters();
    void UpdateControls();
    void SetLogDataFormat(TLogDataFormat Format);
    void ShowLogDataFormat();
    void StoreSettings();
    QString Entry(const char *Section, const char *Name, const char *Default = nullptr) const;
    bool Refuse(const QString &Text);

    QLineEdit *EdtBridgeA, *EdtBridgeB, *EdtBridgeRules, *EdtBridgeCaptureA, *EdtBridgeCaptureB,
        *EdtBridgeLogFile;
    QToolButton *BtnBridgeCaptureA, *BtnBridgeCaptureB, *BtnBridgeLogFile, *BtnBridgeClearRecv;
    QCheckBox *ChkBridgeLines, *ChkBridgeReconnect;
    QPushButton *BtnBridgeStart;
    QLabel *LblBridgeState, *LblBridgeAtoB, *LblBridgeBtoA;
    QSplitter *SplBridge;
    THxcLineView *MmoBridgeRecv, *MmoBridgeLog;
    QMenu *MnuBridgeLog;
    QAction *MnuBridgeCopyAll, *MnuBridgePlainText, *MnuBridgeHexdump8, *MnuBridgeHexdump16,
        *MnuBridgeBinDump1, *MnuBridgeLogClear;
    THxuLang *siLang = nullptr;

    std::function<bool()> FStartGuard;
    QPointer<TBridge> FBridge;
    std::unique_ptr<TCaptureFile> FLogFile;
    TBridgeViewStore FView;
    TLogStore FLogStore;
    TLogDataFormat FDataFormat = lfText;
    qint64 FCount[2] = {0, 0};
    // Counters are shown at most this often while bytes flow; nothing runs while none do.
    QTimer *FCounterTimer;
    // The end of the last run: empty when it ended in order.
    QString FLastError;
    bool FEnded = false;
    QString FProfilePrefix;
};
