#pragma once

#include "exchange/HxuExchangeRunner.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TConnection;
class THxuLang;
class TSessionRecorder;

// The "Ablauf" area: runs an exchange file on the window's connection and shows its steps with
// their state (waiting, running, passed, failed, skipped) and time, and turns the session so far
// into an exchange file ("Als Ablauf speichern...").
//
// The file's own `connect:` is not used here: the steps go over the connection the window has
// open. What they send and receive shows in the window's log like any other traffic.
//
// Interface: the owner hands the open connection over with SetConnection and takes it back (null)
// before the connection is destroyed. Everything else happens through the part's own controls.
class TPnlExchange : public QWidget
{
    Q_OBJECT
public:
    explicit TPnlExchange(QWidget *Parent = nullptr);
    ~TPnlExchange() override;

    // The part's title ("Ablauf") in the active language; TitleChanged tells when it changes.
    QString Title() const;

    // The connection to run on and to record, with its KIND:ADDRESS; null when it closes. A run
    // on the closing connection stops (the steps not run are shown skipped).
    void SetConnection(TConnection *Connection, const QString &Address);

    bool Running() const { return FRunner && !FRunner->IsFinished(); }
    // Writes the session recorded so far as an exchange file; false with Error on failure.
    bool SaveSession(const QString &FileName, QString &Error) const;

signals:
    void TitleChanged(const QString &Title);

private:
    void CreateControls();
    void ApplyTexts();
    QString Lang(const QString &German) const;
    void UpdateControls();
    void ShowState(std::function<QString()> Text);
    void ShowRecording();

    void BtnExchangeOpenClick();
    void BtnExchangeStartClick();
    void BtnExchangeStopClick();
    void BtnExchangeSaveClick();
    void StepStarted(const QString &Id, const QString &Description);
    void StepFinished(const TExchangeRunner::TStepReport &Report);
    void RunFinished(int Verdict);
    QTreeWidgetItem *StepItem(const QString &Id, const QString &Description);
    void SetStepState(QTreeWidgetItem *Item, const char *State);
    void StopRun();

    THxuLang *siLang = nullptr;
    QLineEdit *EdtExchangeFile = nullptr;
    QPushButton *BtnExchangeOpen = nullptr, *BtnExchangeStart = nullptr, *BtnExchangeStop = nullptr,
                *BtnExchangeSave = nullptr;
    QTreeWidget *LstExchangeSteps = nullptr;
    QLabel *LblExchangeHint = nullptr, *LblExchangeState = nullptr, *LblExchangeRecord = nullptr;

    TConnection *FConnection = nullptr;
    std::unique_ptr<TExchangeRunner> FRunner;
    TSessionRecorder *FRecorder = nullptr;
    // Renders the state line in the active language (again when it changes).
    std::function<QString()> FStateText;
};
