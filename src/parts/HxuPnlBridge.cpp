// The bridge part at work: the fields become the bridge's options, the bridge's signals fill the
// receive view, the counters, the log pane and the log file.
#include "parts/HxuPnlBridge.h"

#include "bridge/HxuBridge.h"
#include "settings/HxuMisc.h"
#include "settings/HxuSettings.h"
#include "tester/HxuCapture.h"
#include "tester/HxuLineView.h"
#include "ui/HxuAppException.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

namespace {

// Settings sections that Entry joins into keys: the part's own fields live under Bridge, while Log
// holds the keys it shares with the tester's log pane, "Data Format", "Text Decoding" and "Capture
// Folder".
const char SectionBridge[] = "Bridge";
const char SectionLog[] = "Log";
// The log pane keeps as many lines as the window's.
constexpr qsizetype LogMaxLines = 50000;
// Delay of the single-shot counter timer: however often CountersChanged fires, the labels are
// redrawn at most ten times a second.
constexpr int CounterMs = 100;

} // namespace

// The order matters: CreateTranslations finds controls by object name and calls UpdateControls, so
// CreateControls must have built every widget first.
TPnlBridge::TPnlBridge(QWidget *Parent) : QWidget(Parent), FCounterTimer(new QTimer(this))
{
    // When the capture file reports that the log file has ended, the message goes through
    // AppendLog into the log pane, marked with a leading "* ".
    FLogFile = std::make_unique<TCaptureFile>([this](const QString &Message) {
        AppendLog(QStringLiteral("* ") + Lang(QStringLiteral("Log-Datei beendet: %1")).arg(Message));
    });
    CreateControls();
    CreateTranslations();
    // Single shot: the CountersChanged handler starts it only while it is idle, so a burst of
    // changes yields one ShowCounters call 100 ms after the first of them.
    FCounterTimer->setSingleShot(true);
    FCounterTimer->setInterval(CounterMs);
    connect(FCounterTimer, &QTimer::timeout, this, &TPnlBridge::ShowCounters);
    connect(BtnBridgeStart, &QPushButton::clicked, this, GuardedHandler([this] { BtnStartClick(); }));
    // Sets the start caption, enables the fields, clears the state label and shows both counters
    // at zero.
    UpdateControls();
}

TPnlBridge::~TPnlBridge()
{
    // The bridge's last lines still reach the log file while the controls exist.
    StopBridge();
    // Closed after StopBridge, so the file has already taken whatever the bridge logged while
    // stopping.
    FLogFile->Close();
    // FView and FLogStore are members and are destroyed before the QWidget base deletes its child
    // views, so the views are detached from them first.
    MmoBridgeRecv->SetSource(nullptr);
    MmoBridgeLog->SetSource(nullptr);
}

QColor TPnlBridge::DirectionColour(TBridgeDirection Direction)
{
    // Any direction other than AtoB gets the second colour; the counter labels and the receive
    // view's tints both call this, so they always match.
    return Direction == TBridgeDirection::AtoB ? QColor(0, 70, 200) : QColor(190, 60, 0);
}

bool TPnlBridge::IsRunning() const
{
    // FBridge is a QPointer and reads null once the bridge object is deleted; false when there is
    // no bridge or it is no longer running.
    return FBridge && FBridge->IsRunning();
}

QString TPnlBridge::BusyReason() const
{
    // An empty result means no bridge runs; the window can treat emptiness as permission for the
    // tester to connect.
    if (!IsRunning())
        return QString();
    return Lang(QStringLiteral("Die Brücke läuft: bitte erst die Brücke stoppen, denn sie kann dieselben "
                               "Ports nutzen."));
}

QString TPnlBridge::Entry(const char *Section, const char *Name, const char *Default) const
{
    // Builds a settings key as prefix, section, CR, name, plus CR and default when one is given;
    // e.g. prefix "Work\\", Bridge, "Reconnect", "0" gives "Work\\Bridge\rReconnect\r0".
    QString Text = FProfilePrefix + QLatin1String(Section) + QLatin1Char('\r') + QLatin1String(Name);
    if (Default)
        Text += QLatin1Char('\r') + QLatin1String(Default);
    return Text;
}

void TPnlBridge::Initialize(const QString &UserProfilePrefix)
{
    FProfilePrefix = UserProfilePrefix;
    // Normalises the prefix: slashes become backslashes and a trailing backslash is added, so
    // "Profiles/Work" becomes "Profiles\\Work\\"; an empty prefix stays empty and keys then begin
    // with the section.
    FProfilePrefix.replace(QLatin1Char('/'), QLatin1Char('\\'));
    if (!FProfilePrefix.isEmpty() && !FProfilePrefix.endsWith(QLatin1Char('\\')))
        FProfilePrefix += QLatin1Char('\\');
    // Reads the same keys that StoreSettings writes.
    TSettings *Settings = RegSettings.get();
    EdtBridgeA->setText(Settings->RdString(Entry(SectionBridge, "Side A")));
    EdtBridgeB->setText(Settings->RdString(Entry(SectionBridge, "Side B")));
    EdtBridgeRules->setText(Settings->RdString(Entry(SectionBridge, "Rules")));
    // The "1" default matches the checkbox's checked state set in CreateSidesPanel; Reconnect
    // defaults to unchecked.
    ChkBridgeLines->setChecked(Settings->RdBoolean(Entry(SectionBridge, "Mirror Lines", "1")));
    ChkBridgeReconnect->setChecked(Settings->RdBoolean(Entry(SectionBridge, "Reconnect", "0")));
    EdtBridgeCaptureA->setText(Settings->RdString(Entry(SectionBridge, "Capture A")));
    EdtBridgeCaptureB->setText(Settings->RdString(Entry(SectionBridge, "Capture B")));
    EdtBridgeLogFile->setText(Settings->RdString(Entry(SectionBridge, "Log File")));
    ShowLogDataFormat();
    // The receive view's text decoding comes from the tester's Log section; this part reads it but
    // never writes it.
    FView.SetTextDecoding(StrToTextDecoding(Settings->RdString(Entry(SectionLog, "Text Decoding"))));
}

// The window's one log format, as the tester's log pane last stored it.
void TPnlBridge::ShowLogDataFormat()
{
    // A missing or unknown format (lfNone) falls back to plain text, and the 4-byte hexdump
    // becomes the 8-byte one, since this part's menu offers only text, hexdump 8, hexdump 16 and
    // binary dump.
    TLogDataFormat Format = StrToLogDataFormat(RegSettings->RdString(Entry(SectionLog, "Data Format")));
    if (Format == lfNone)
        Format = lfText;
    else if (Format == lfHexdump4)
        Format = lfHexDump8;
    FDataFormat = Format;
    // Exactly one of the four menu actions ends up checked, matching FDataFormat.
    MnuBridgePlainText->setChecked(Format == lfText);
    MnuBridgeHexdump8->setChecked(Format == lfHexDump8);
    MnuBridgeHexdump16->setChecked(Format == lfHexDump16);
    MnuBridgeBinDump1->setChecked(Format == lfBinDump1);
}

void TPnlBridge::StoreSettings()
{
    TSettings *Settings = RegSettings.get();
    Settings->WrString(Entry(SectionBridge, "Side A"), EdtBridgeA->text().trimmed());
    Settings->WrString(Entry(SectionBridge, "Side B"), EdtBridgeB->text().trimmed());
    // Rules are simplified so runs of whitespace become single blanks, the separator StartBridge
    // splits on.
    Settings->WrString(Entry(SectionBridge, "Rules"), EdtBridgeRules->text().simplified());
    Settings->WrBoolean(Entry(SectionBridge, "Mirror Lines"), ChkBridgeLines->isChecked());
    Settings->WrBoolean(Entry(SectionBridge, "Reconnect"), ChkBridgeReconnect->isChecked());
    Settings->WrString(Entry(SectionBridge, "Capture A"), EdtBridgeCaptureA->text().trimmed());
    Settings->WrString(Entry(SectionBridge, "Capture B"), EdtBridgeCaptureB->text().trimmed());
    Settings->WrString(Entry(SectionBridge, "Log File"), EdtBridgeLogFile->text().trimmed());
}

// The format is the window's one choice: the tester's log pane takes it at its next start, and
// the bridge takes the tester's at each start.
void TPnlBridge::SetLogDataFormat(TLogDataFormat Format)
{
    FDataFormat = Format;
    // Written at once to the shared key, so the tester's log pane sees the choice without a start
    // of the bridge.
    RegSettings->WrString(Entry(SectionLog, "Data Format"), QString(LogDataFormatNames[Format]));
    // A bridge object that still exists switches its log format immediately; otherwise the format
    // is used at the next start.
    if (FBridge)
        FBridge->Log().SetDataFormat(Format);
}

bool TPnlBridge::Refuse(const QString &Text)
{
    // The warning box is owned by the top-level window; returning false lets StartBridge end with
    // a single return Refuse(...).
    MsgBoxOwned(Text, HxuWin::MB_ICONWARNING | HxuWin::MB_OK, window());
    return false;
}

void TPnlBridge::BtnStartClick()
{
    if (IsRunning())
        StopBridge();
    else
        StartBridge();
}

// False when the input was refused or the bridge could not start; the user has been told.
bool TPnlBridge::StartBridge()
{
    // With no guard set, nothing is checked; a guard that returns true blocks the start before any
    // field is parsed.
    if (FStartGuard && FStartGuard())
        return Refuse(
            Lang(QStringLiteral("Der Tester ist verbunden: bitte erst dort trennen, denn die Brücke "
                                "kann dieselben Ports nutzen.")));
    TBridgeOptions Options;
    // Each side's field is parsed into Options.A or Options.B through a pointer; the first empty
    // or unparsable side refuses the start with its letter, e.g. "Seite B: ..." for side B.
    for (auto [Field, Spec, Side] :
         {std::tuple{EdtBridgeA, &Options.A, "A"}, std::tuple{EdtBridgeB, &Options.B, "B"}}) {
        const QString Text = Field->text().trimmed();
        if (Text.isEmpty())
            return Refuse(Lang(QStringLiteral("Bitte Seite %1 angeben (z. B. tcp:HOST:PORT)."))
                              .arg(QLatin1String(Side)));
        const QString Error = ParseConnectAddress(Text, *Spec, true);
        if (!Error.isEmpty())
            return Refuse(Lang(QStringLiteral("Seite %1: %2")).arg(QLatin1String(Side), Error));
    }
    // Only two pty sides with the same path are refused here; other equal addresses on both sides
    // pass this check.
    if (Options.A.Kind == TConnectAddress::ckPty && Options.B.Kind == TConnectAddress::ckPty &&
        Options.A.Path == Options.B.Path)
        return Refuse(Lang(QStringLiteral("Die Seiten A und B können nicht derselbe Pty-Pfad sein.")));
    // Rules are split on blanks with empty parts skipped, e.g. "a2b:delay=20 b2a:replace=OK/ERR"
    // gives two rules in that order; the first that fails to parse refuses the start, quoting its
    // text.
    for (const QString &Text : EdtBridgeRules->text().split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        TBridgeRule Rule;
        const QString Error = ParseBridgeRule(Text, Rule);
        if (!Error.isEmpty())
            return Refuse(Lang(QStringLiteral("Regel %1: %2")).arg(Text, Error));
        Options.Rules.append(Rule);
    }
    Options.MirrorLines = ChkBridgeLines->isChecked();
    Options.Reconnect = ChkBridgeReconnect->isChecked();
    Options.CaptureA = EdtBridgeCaptureA->text().trimmed();
    Options.CaptureB = EdtBridgeCaptureB->text().trimmed();
    // Re-reading the shared key here is what makes each start take the format the tester's log
    // pane last stored.
    ShowLogDataFormat();
    Options.DataFormat = FDataFormat;
    // Stored only after every field has parsed, so refused input is not saved, but before the log
    // file and the bridge are opened, so a failure there still keeps what was entered.
    StoreSettings();

    // The log file takes the log as the window's log capture does: appended to what it holds.
    const QString LogFile = EdtBridgeLogFile->text().trimmed();
    // An empty field means no log file; a file that cannot be opened refuses the start before any
    // bridge object exists.
    if (!LogFile.isEmpty() && !FLogFile->Open(LogFile, true))
        return Refuse(Lang(QStringLiteral("Die Datei %1 kann nicht geöffnet werden: %2"))
                          .arg(LogFile, FLogFile->ErrorString()));

    // Resets counters, last error and end flag so the labels describe this run only.
    FCount[0] = FCount[1] = 0;
    FLastError.clear();
    FEnded = false;
    // Parented to the panel, so Qt deletes it with the panel if BridgeFinished has not already
    // done so.
    auto *Bridge = new TBridge(Options, this);
    FBridge = Bridge;
    connect(Bridge, &TBridge::LogLine, this, &TPnlBridge::AppendLog);
    // The block's second argument is ignored; only direction and bytes reach the receive view's
    // store.
    connect(Bridge, &TBridge::BlockForwarded, this,
            [this](TBridgeDirection Direction, qint64, const QByteArray &Bytes) {
                FView.Append(Direction, Bytes);
            });
    // The handler only stores the totals and arms the timer; ShowCounters draws them later,
    // keeping label updates out of the data path.
    connect(Bridge, &TBridge::CountersChanged, this, [this](qint64 AtoB, qint64 BtoA) {
        FCount[0] = AtoB;
        FCount[1] = BtoA;
        if (!FCounterTimer->isActive())
            FCounterTimer->start();
    });
    connect(Bridge, &TBridge::Finished, this, &TPnlBridge::BridgeFinished);
    // A non-empty return is the reason the bridge did not start, shown to the user.
    const QString Error = Bridge->Start();
    if (!Error.isEmpty()) {
        Refuse(Lang(QStringLiteral("Die Brücke konnte nicht gestartet werden: %1")).arg(Error));
        return false;
    }
    // Only on success are the fields disabled and RunningChanged(true) sent.
    UpdateControls();
    emit RunningChanged(true);
    return true;
}

void TPnlBridge::StopBridge()
{
    // Does nothing when no bridge runs, so the destructor may always call it; the end itself is
    // handled in BridgeFinished when the bridge signals Finished.
    if (IsRunning())
        FBridge->Stop();
}

// The bridge has ended, on request or by itself; its last lines are in the log by now. The bridge
// object goes once its signal has returned.
void TPnlBridge::BridgeFinished(const QString &Error)
{
    FEnded = true;
    FLastError = Error;
    if (FBridge) {
        // Disconnecting first keeps any later signal of the dying bridge out of the panel;
        // deleteLater is used because this slot runs inside the bridge's own signal.
        FBridge->disconnect(this);
        FBridge->deleteLater();
        FBridge = nullptr;
    }
    // The log file lives for one run; the next start opens it again and appends.
    FLogFile->Close();
    // Shows the final totals at once instead of waiting for the timer, which ShowCounters also
    // stops.
    ShowCounters();
    UpdateControls();
    emit RunningChanged(false);
}

void TPnlBridge::AppendLog(const QString &Line)
{
    // With the limit at 50000, the 50001st line drops the oldest 10000, leaving 40001, so trimming
    // happens once per 10000 lines, not on every line.
    FLogStore.AppendLine(Line);
    // As the window's memo logger keeps its pane: a fifth goes at once when the limit is passed.
    if (FLogStore.LineCount() > LogMaxLines)
        FLogStore.DropLeadingLines(LogMaxLines / 5);
    FLogStore.ScrollToEnd();
    // Lines reach the file only while it is open; without a log file they go to the pane alone.
    if (FLogFile->IsOpen())
        FLogFile->WriteLine(Line);
}

void TPnlBridge::ShowCounters()
{
    // Stopping here keeps a pending timeout from redrawing again after a direct call from
    // BridgeFinished or UpdateControls.
    FCounterTimer->stop();
    LblBridgeAtoB->setText(Lang(QStringLiteral("A→B: %1 Bytes")).arg(FCount[0]));
    LblBridgeBtoA->setText(Lang(QStringLiteral("B→A: %1 Bytes")).arg(FCount[1]));
}

void TPnlBridge::UpdateControls()
{
    const bool Running = IsRunning();
    // Fields are disabled while running so the options cannot change under a live bridge; the
    // start button stays enabled and serves as Stop.
    BtnBridgeStart->setText(Running ? Lang(QStringLiteral("&Stoppen")) : Lang(QStringLiteral("&Starten")));
    for (QWidget *Control : QList<QWidget *>{
             EdtBridgeA, EdtBridgeB, EdtBridgeRules, EdtBridgeCaptureA, EdtBridgeCaptureB, EdtBridgeLogFile,
             BtnBridgeCaptureA, BtnBridgeCaptureB, BtnBridgeLogFile, ChkBridgeLines, ChkBridgeReconnect})
        Control->setEnabled(!Running);
    // Precedence: running, then ended with an error, then ended in order; a panel that has never
    // run shows an empty label.
    if (Running)
        LblBridgeState->setText(Lang(QStringLiteral("Die Brücke läuft.")));
    else if (FEnded && !FLastError.isEmpty())
        LblBridgeState->setText(Lang(QStringLiteral("Beendet: %1")).arg(FLastError));
    else if (FEnded)
        LblBridgeState->setText(Lang(QStringLiteral("Beendet.")));
    else
        LblBridgeState->clear();
    // Also runs after a language switch through ApplyTexts, which re-translates the counter texts.
    ShowCounters();
}
