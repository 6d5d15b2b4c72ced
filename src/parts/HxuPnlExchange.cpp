/*
 * Runs an exchange file over the connection the owner hands in, lists its steps in a tree with
 * state, time and message, and saves what a TSessionRecorder kept of the session as an exchange
 * file. Start reads the file, fills the tree with one waiting row per step and starts a
 * TExchangeRunner whose StepStarted, StepFinished and Finished signals update the rows and the
 * state line. Rows keep their state as German text under StateRole, and the state line is kept as
 * a function, so ApplyTexts can show both again in a newly chosen language. SetConnection with
 * null stops a running run and drops the runner, which holds the connection.
 */
#include "parts/HxuPnlExchange.h"

#include "exchange/HxuExchangeFile.h"
#include "exchange/HxuExchangeMatcher.h"
#include "lang/HxuLangTable.h"
#include "parts/HxuPartTexts.h"
#include "parts/HxuSessionRecorder.h"
#include "ui/HxuAppException.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Each entry is a German key followed by its German and English text; Lang looks up the plain
// keys, and the keys with a dot name the object names set in CreateControls.
const TPartText ExchangeTexts[] = {
    {"Ablauf", "Ablauf", "Exchange"},
    {"LblExchangeFile.Caption", "&Datei:", "&File:"},
    {"EdtExchangeFile.Hint", "Die Ablauf-Datei (YAML), die ausgeführt wird",
     "The exchange file (YAML) to run"},
    {"BtnExchangeOpen.Caption", "Ö&ffnen...", "Op&en..."},
    {"BtnExchangeOpen.Hint", "Eine Ablauf-Datei wählen", "Choose an exchange file"},
    {"BtnExchangeStart.Caption", "&Starten", "&Start"},
    {"BtnExchangeStart.Hint", "Den Ablauf auf der offenen Verbindung ausführen",
     "Run the exchange on the open connection"},
    {"BtnExchangeStop.Caption", "Sto&ppen", "St&op"},
    {"BtnExchangeStop.Hint", "Den laufenden Ablauf beenden", "End the running exchange"},
    {"BtnExchangeSave.Caption", "Als Ablauf speichern...", "Save as exchange..."},
    {"BtnExchangeSave.Hint",
     "Die Sitzung bisher (Gesendetes und Empfangenes) als Ablauf-Datei speichern, die sie wiederholt",
     "Save the session so far (what was sent and what came back) as an exchange file that replays it"},
    {"LblExchangeHint.Caption",
     "Der Ablauf benutzt die Verbindung des Fensters; connect: in der Datei gilt hier nicht.",
     "The exchange uses the window's connection; connect: in the file does not apply here."},
    {"LstExchangeSteps.Hint", "Die Schritte des Ablaufs mit Zustand und Dauer",
     "The exchange's steps with their state and duration"},
    // Column titles of the step list.
    {"Schritt", "Schritt", "Step"},
    {"Zustand", "Zustand", "State"},
    {"Meldung", "Meldung", "Message"},
    // Step states.
    {"wartet", "wartet", "waiting"},
    {"läuft", "läuft", "running"},
    {"bestanden", "bestanden", "passed"},
    {"fehlgeschlagen", "fehlgeschlagen", "failed"},
    {"übersprungen", "übersprungen", "skipped"},
    // The state line.
    {"Läuft...", "Läuft...", "Running..."},
    {"Bestanden: %1 Schritte", "Bestanden: %1 Schritte", "Passed: %1 steps"},
    {"Fehlgeschlagen: %1 von %2 Schritten", "Fehlgeschlagen: %1 von %2 Schritten", "Failed: %1 of %2 steps"},
    {"Verbindung fehlgeschlagen", "Verbindung fehlgeschlagen", "Connection failed"},
    {"Die Verbindung wurde beendet.", "Die Verbindung wurde beendet.", "The connection has ended."},
    {"Die Ablauf-Datei ist fehlerhaft: %1", "Die Ablauf-Datei ist fehlerhaft: %1",
     "The exchange file is faulty: %1"},
    {"Aufzeichnung: %1 Bytes", "Aufzeichnung: %1 Bytes", "Recorded: %1 bytes"},
    {"Aufzeichnung bei %1 Bytes angehalten (Grenze erreicht)",
     "Aufzeichnung bei %1 Bytes angehalten (Grenze erreicht)",
     "Recording stopped at %1 bytes (limit reached)"},
    {"Gespeichert: %1", "Gespeichert: %1", "Saved: %1"},
    {"Die Datei %1 kann nicht geschrieben werden: %2", "Die Datei %1 kann nicht geschrieben werden: %2",
     "The file %1 cannot be written: %2"},
    // File dialogs.
    {"Ablauf öffnen", "Ablauf öffnen", "Open exchange"},
    {"Als Ablauf speichern", "Als Ablauf speichern", "Save as exchange"},
    {"Ablauf-Dateien (*.yaml *.yml);;Alle Dateien (*)", "Ablauf-Dateien (*.yaml *.yml);;Alle Dateien (*)",
     "Exchange files (*.yaml *.yml);;All files (*)"},
};

// Column order of the step tree; CreateControls sets exactly four columns to match.
enum TColumn
{
    cnStep,
    cnState,
    // Duration of a finished step; its header stays "ms" in every language.
    cnMs,
    cnMessage
};

// The state a step row shows, by its German text; the item keeps it to show it again in another
// language.
const int StateRole = Qt::UserRole;

} // namespace

// The recorder and the controls have to exist before ApplyTexts runs, since it fills the controls
// and calls ShowRecording, which reads the recorder.
TPnlExchange::TPnlExchange(QWidget *Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("PnlExchange"));
    FRecorder = new TSessionRecorder(this);
    connect(FRecorder, &TSessionRecorder::Changed, this, &TPnlExchange::ShowRecording);
    CreateControls();
    siLang = CreatePartLang(this, QStringLiteral("TPnlExchange"), ExchangeTexts);
    connect(siLang, &THxuLang::ChangeLanguage, this, &TPnlExchange::ApplyTexts);
    ApplyTexts();
}

TPnlExchange::~TPnlExchange()
{
    // The runner goes first, before the recorder and the controls it reports into are deleted with
    // the widget.
    FRunner.reset();
}

void TPnlExchange::CreateControls()
{
    // Buttons are not auto-default, so Enter is not taken by a button; Enter in the file field
    // starts a run through returnPressed below instead.
    const auto NewButton = [this](const char *Name, const char *Caption) {
        auto *Button = new QPushButton(QString::fromUtf8(Caption), this);
        Button->setObjectName(QLatin1String(Name));
        Button->setAutoDefault(false);
        return Button;
    };
    // The German captions only hold until ApplyTexts sets the active language's texts.
    auto *FileLabel = new QLabel(QStringLiteral("&Datei:"), this);
    FileLabel->setObjectName(QStringLiteral("LblExchangeFile"));
    EdtExchangeFile = new QLineEdit(this);
    EdtExchangeFile->setObjectName(QStringLiteral("EdtExchangeFile"));
    // Makes the label's mnemonic put the focus into the file field.
    FileLabel->setBuddy(EdtExchangeFile);
    BtnExchangeOpen = NewButton("BtnExchangeOpen", "Ö&ffnen...");
    BtnExchangeStart = NewButton("BtnExchangeStart", "&Starten");
    BtnExchangeStop = NewButton("BtnExchangeStop", "Sto&ppen");
    BtnExchangeSave = NewButton("BtnExchangeSave", "Als Ablauf speichern...");

    LblExchangeHint = new QLabel(this);
    LblExchangeHint->setObjectName(QStringLiteral("LblExchangeHint"));
    LblExchangeHint->setWordWrap(true);

    LstExchangeSteps = new QTreeWidget(this);
    LstExchangeSteps->setObjectName(QStringLiteral("LstExchangeSteps"));
    LstExchangeSteps->setColumnCount(4);
    // Decorated so that the rounds of a repeat, which StepItem puts under the repeat's row, can be
    // opened and closed.
    LstExchangeSteps->setRootIsDecorated(true);
    LstExchangeSteps->setUniformRowHeights(true);
    LstExchangeSteps->header()->setStretchLastSection(true);

    LblExchangeState = new QLabel(this);
    LblExchangeState->setObjectName(QStringLiteral("LblExchangeState"));
    LblExchangeState->setTextInteractionFlags(Qt::TextSelectableByMouse);
    LblExchangeRecord = new QLabel(this);
    LblExchangeRecord->setObjectName(QStringLiteral("LblExchangeRecord"));

    auto *Column = new QVBoxLayout(this);
    Column->setContentsMargins(4, 4, 4, 4);
    Column->setSpacing(4);
    auto *FileRow = new QHBoxLayout;
    FileRow->addWidget(FileLabel);
    FileRow->addWidget(EdtExchangeFile, 1);
    FileRow->addWidget(BtnExchangeOpen);
    FileRow->addWidget(BtnExchangeStart);
    FileRow->addWidget(BtnExchangeStop);
    Column->addLayout(FileRow);
    Column->addWidget(LblExchangeHint);
    Column->addWidget(LstExchangeSteps, 1);
    auto *StateRow = new QHBoxLayout;
    StateRow->addWidget(LblExchangeState, 1);
    StateRow->addWidget(LblExchangeRecord);
    StateRow->addWidget(BtnExchangeSave);
    Column->addLayout(StateRow);

    connect(BtnExchangeOpen, &QPushButton::clicked, this, GuardedHandler([this] { BtnExchangeOpenClick(); }));
    connect(BtnExchangeStart, &QPushButton::clicked, this,
            GuardedHandler([this] { BtnExchangeStartClick(); }));
    connect(BtnExchangeStop, &QPushButton::clicked, this, GuardedHandler([this] { BtnExchangeStopClick(); }));
    connect(BtnExchangeSave, &QPushButton::clicked, this, GuardedHandler([this] { BtnExchangeSaveClick(); }));
    // Start depends on the field not being empty, so its enabled state follows every edit.
    connect(EdtExchangeFile, &QLineEdit::textChanged, this, &TPnlExchange::UpdateControls);
    connect(EdtExchangeFile, &QLineEdit::returnPressed, this, GuardedHandler([this] {
                // Enter starts a run only under the same conditions that enable the Start button.
                if (BtnExchangeStart->isEnabled())
                    BtnExchangeStartClick();
            }));
}

QString TPnlExchange::Title() const
{
    return Lang(QStringLiteral("Ablauf"));
}

QString TPnlExchange::Lang(const QString &German) const
{
    return PartText(siLang, German);
}

void TPnlExchange::ApplyTexts()
{
    ApplyPartTexts(this, siLang, ExchangeTexts);
    LstExchangeSteps->setHeaderLabels({Lang(QStringLiteral("Schritt")), Lang(QStringLiteral("Zustand")),
                                       QStringLiteral("ms"), Lang(QStringLiteral("Meldung"))});
    // Each row shows its state again from the German text kept under StateRole, so a row set to
    // "bestanden" reads "passed" after switching to English.
    for (QTreeWidgetItemIterator It(LstExchangeSteps); *It; ++It)
        (*It)->setText(cnState, Lang((*It)->data(cnState, StateRole).toString()));
    // The stored function builds the state line anew, so counts or file names it captured come out
    // in the new language.
    LblExchangeState->setText(FStateText ? FStateText() : QString());
    ShowRecording();
    UpdateControls();
    // Owners showing the title learn of the new language through this signal.
    emit TitleChanged(Title());
}

void TPnlExchange::UpdateControls()
{
    const bool Running = this->Running();
    // Start needs a connection, no run going and a file name other than blanks; the file is only
    // read when the run starts.
    BtnExchangeStart->setEnabled(FConnection && !Running && !EdtExchangeFile->text().trimmed().isEmpty());
    BtnExchangeStop->setEnabled(Running);
    BtnExchangeOpen->setEnabled(!Running);
    EdtExchangeFile->setEnabled(!Running);
    // Saving is possible as soon as the recorder holds a block, running or not.
    BtnExchangeSave->setEnabled(!FRecorder->Blocks().empty());
}

void TPnlExchange::ShowState(std::function<QString()> Text)
{
    // Kept so that ApplyTexts can show the same state in another language; an empty function
    // leaves the line blank.
    FStateText = std::move(Text);
    LblExchangeState->setText(FStateText ? FStateText() : QString());
}

void TPnlExchange::ShowRecording()
{
    // An empty address means no session has been recorded yet, so no recording line is shown.
    if (FRecorder->Address().isEmpty()) {
        LblExchangeRecord->clear();
    } else if (FRecorder->Stopped()) {
        LblExchangeRecord->setText(
            Lang(QStringLiteral("Aufzeichnung bei %1 Bytes angehalten (Grenze erreicht)"))
                .arg(FRecorder->Bytes()));
    } else {
        LblExchangeRecord->setText(Lang(QStringLiteral("Aufzeichnung: %1 Bytes")).arg(FRecorder->Bytes()));
    }
    // Done here as well as in UpdateControls, because the recorder's Changed signal arrives
    // without UpdateControls being called.
    BtnExchangeSave->setEnabled(!FRecorder->Blocks().empty());
}

void TPnlExchange::SetConnection(TConnection *Connection, const QString &Address)
{
    // The run is stopped and its end reported before the runner and the connection are let go
    // below.
    if (!Connection && Running()) {
        StopRun();
        ShowState([this] { return Lang(QStringLiteral("Die Verbindung wurde beendet.")); });
    }
    // The runner holds the connection: it goes with it.
    if (!Connection || Connection != FConnection)
        FRunner.reset();
    FConnection = Connection;
    // The recorder drains and ends the old session itself; with null it keeps what it holds, so
    // saving still works after the close.
    FRecorder->SetConnection(Connection, Address);
    ShowRecording();
    UpdateControls();
}

void TPnlExchange::BtnExchangeOpenClick()
{
    const QString Current = EdtExchangeFile->text().trimmed();
    // The dialog opens in the folder of the current file name; with an empty field it uses the
    // dialog's own default folder.
    const QString FileName =
        QFileDialog::getOpenFileName(window(), Lang(QStringLiteral("Ablauf öffnen")),
                                     Current.isEmpty() ? QString() : QFileInfo(Current).path(),
                                     Lang(QStringLiteral("Ablauf-Dateien (*.yaml *.yml);;Alle Dateien (*)")));
    // A cancelled dialog gives an empty name, which leaves the field as it was.
    if (!FileName.isEmpty())
        EdtExchangeFile->setText(FileName);
}

void TPnlExchange::BtnExchangeStartClick()
{
    // Guards the Enter path and any call while a run is going or no connection is open.
    if (!FConnection || Running())
        return;
    TExchangeFile File;
    TExchangeError Error;
    // On a faulty file only the state line changes; the previous run's rows and runner stay.
    if (!ReadExchangeFile(EdtExchangeFile->text().trimmed(), {}, File, Error)) {
        const QString Text = Error.Text();
        ShowState(
            [this, Text] { return Lang(QStringLiteral("Die Ablauf-Datei ist fehlerhaft: %1")).arg(Text); });
        return;
    }
    // The old runner goes before the rows it reported into are cleared.
    FRunner.reset();
    LstExchangeSteps->clear();
    for (size_t Index = 0; Index < File.Steps.size(); ++Index) {
        const TExchangeStep &Step = File.Steps[Index];
        // Rows are numbered from 1; a step "read" of a file shows as "1: " followed by its
        // description, an unnamed step as its description alone.
        StepItem(QString::number(Index + 1),
                 Step.Name.isEmpty() ? Step.Describe() : Step.Name + QStringLiteral(": ") + Step.Describe());
    }
    // Signals are connected before Start so that no report emitted from Start itself is missed.
    FRunner = std::make_unique<TExchangeRunner>(File, FConnection);
    connect(FRunner.get(), &TExchangeRunner::StepStarted, this, &TPnlExchange::StepStarted);
    connect(FRunner.get(), &TExchangeRunner::StepFinished, this, &TPnlExchange::StepFinished);
    connect(FRunner.get(), &TExchangeRunner::Finished, this, &TPnlExchange::RunFinished);
    ShowState([this] { return Lang(QStringLiteral("Läuft...")); });
    FRunner->Start();
    // Called after Start so that Running reflects the new runner and enables Stop.
    UpdateControls();
}

void TPnlExchange::BtnExchangeStopClick()
{
    StopRun();
    UpdateControls();
}

void TPnlExchange::StopRun()
{
    // Without a runner there is nothing to stop; the run's end then arrives through RunFinished as
    // usual.
    if (FRunner)
        FRunner->Stop();
}

// The row of a step: the file's own steps have theirs from the start; the steps of a repeat get
// theirs under the repeat's row as their rounds start.
QTreeWidgetItem *TPnlExchange::StepItem(const QString &Id, const QString &Description)
{
    // findItems looks at the step column only, and MatchRecursive also finds the rows of repeat
    // rounds.
    const QList<QTreeWidgetItem *> Found =
        LstExchangeSteps->findItems(Id, Qt::MatchExactly | Qt::MatchRecursive);
    if (!Found.isEmpty())
        return Found.first();
    QTreeWidgetItem *Parent = nullptr;
    // An Id such as "3.2" belongs under the top-level row "3"; an Id without a dot, or one
    // starting with a dot, becomes a top-level row.
    const qsizetype Dot = Id.indexOf(QLatin1Char('.'));
    if (Dot > 0) {
        const QList<QTreeWidgetItem *> Top = LstExchangeSteps->findItems(Id.left(Dot), Qt::MatchExactly);
        // When the top-level row is missing, the step becomes a top-level row of its own.
        if (!Top.isEmpty())
            Parent = Top.first();
    }
    auto *Item = Parent ? new QTreeWidgetItem(Parent) : new QTreeWidgetItem(LstExchangeSteps);
    Item->setText(cnStep, Id);
    Item->setToolTip(cnStep, Description);
    // The description fills the message column until a failure replaces it with its message.
    Item->setText(cnMessage, Description);
    Item->setTextAlignment(cnMs, Qt::AlignRight | Qt::AlignVCenter);
    SetStepState(Item, "wartet");
    return Item;
}

void TPnlExchange::SetStepState(QTreeWidgetItem *Item, const char *State)
{
    // The German text is both the stored state and the key for its translation.
    const QString German = QString::fromUtf8(State);
    Item->setData(cnState, StateRole, German);
    Item->setText(cnState, Lang(German));
}

void TPnlExchange::StepStarted(const QString &Id, const QString &Description)
{
    QTreeWidgetItem *Item = StepItem(Id, Description);
    SetStepState(Item, "läuft");
    // Clears a time that a row found again still shows from an earlier round.
    Item->setText(cnMs, QString());
    LstExchangeSteps->scrollToItem(Item);
}

void TPnlExchange::StepFinished(const TExchangeRunner::TStepReport &Report)
{
    // The report's name is used as the description only when the row has to be made here.
    QTreeWidgetItem *Item = StepItem(Report.Id, Report.Name);
    // A skipped step gets no time and keeps its description.
    if (Report.Skipped) {
        SetStepState(Item, "übersprungen");
        return;
    }
    SetStepState(Item, Report.Passed ? "bestanden" : "fehlgeschlagen");
    Item->setText(cnMs, QString::number(Report.Ms));
    if (!Report.Passed) {
        QString Message = Report.Message;
        // Appends the received bytes, as ReadableBytes renders them, in brackets after the failure
        // message.
        if (!Report.Received.isEmpty())
            Message += QStringLiteral(" [") + ReadableBytes(Report.Received, 80) + QLatin1Char(']');
        Item->setText(cnMessage, Message);
        Item->setToolTip(cnMessage, Message);
    }
}

void TPnlExchange::RunFinished(int Verdict)
{
    // Every report counts in All; a skipped report counts in neither Passed nor Failed.
    int Passed = 0, Failed = 0, All = 0;
    for (const TExchangeRunner::TStepReport &Report : FRunner->Reports()) {
        ++All;
        if (Report.Passed)
            ++Passed;
        else if (!Report.Skipped)
            ++Failed;
    }
    // The run is over: a step still waiting did not run (a failure ended the steps).
    for (QTreeWidgetItemIterator It(LstExchangeSteps); *It; ++It) {
        if ((*It)->data(cnState, StateRole).toString() == QLatin1String("wartet")) {
            SetStepState(*It, "übersprungen");
            // With 5 reports (3 passed, 1 failed, 1 skipped) and 2 rows still waiting, All becomes
            // 7 and the line reads "Failed: 1 of 7 steps".
            ++All;
        }
    }
    // Any verdict other than passed or failed is shown as a failed connection.
    switch (Verdict) {
    case TExchangeRunner::rvPassed:
        // The counts are captured by value, so the line shows the same numbers after a change of
        // language.
        ShowState([this, Passed] { return Lang(QStringLiteral("Bestanden: %1 Schritte")).arg(Passed); });
        break;
    case TExchangeRunner::rvFailed:
        ShowState([this, Failed, All] {
            return Lang(QStringLiteral("Fehlgeschlagen: %1 von %2 Schritten")).arg(Failed).arg(All);
        });
        break;
    default:
        ShowState([this] { return Lang(QStringLiteral("Verbindung fehlgeschlagen")); });
    }
    UpdateControls();
}

bool TPnlExchange::SaveSession(const QString &FileName, QString &Error) const
{
    // QSaveFile writes beside the target and only replaces it on commit, so a failed save leaves
    // an existing file unchanged.
    QSaveFile File(FileName);
    if (!File.open(QIODevice::WriteOnly)) {
        Error = File.errorString();
        return false;
    }
    File.write(FRecorder->ExchangeText().toUtf8());
    // A failure here reports the error text, just as a failed open does.
    if (!File.commit()) {
        Error = File.errorString();
        return false;
    }
    return true;
}

void TPnlExchange::BtnExchangeSaveClick()
{
    const QString FileName =
        QFileDialog::getSaveFileName(window(), Lang(QStringLiteral("Als Ablauf speichern")), QString(),
                                     Lang(QStringLiteral("Ablauf-Dateien (*.yaml *.yml);;Alle Dateien (*)")));
    // A cancelled dialog changes nothing, not even the state line.
    if (FileName.isEmpty())
        return;
    QString Error;
    if (SaveSession(FileName, Error)) {
        ShowState([this, FileName] { return Lang(QStringLiteral("Gespeichert: %1")).arg(FileName); });
    } else {
        ShowState([this, FileName, Error] {
            return Lang(QStringLiteral("Die Datei %1 kann nicht geschrieben werden: %2"))
                .arg(FileName, Error);
        });
    }
}
