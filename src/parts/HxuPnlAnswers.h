#pragma once

#include "exchange/HxuExchangeFile.h"

#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QTableWidget;
class TConnection;
class TExchangeAnswerer;
class THxuLang;

// "Automatische Antworten": a table of rows "when this comes, send that", answered on the
// window's connection while the check box is on. The answers are matched on the connection's own
// thread (TExchangeAnswerer), so the user's sends by hand go on beside them.
//
// A "when" cell is text with caret escapes (^M, ^J), or, after a prefix, "regex:" a regular
// expression or "hex:" bytes in hex ("??" for any byte); "text:" keeps text that begins with such
// a prefix. A "send" cell is text with caret escapes, or "hex:" bytes.
//
// Interface: Initialize with the settings prefix of the frame's entries (rows and check box are
// kept there, section "Answers"), SetConnection when a connection opens (null before it is
// destroyed).
class TPnlAnswers : public QWidget
{
    Q_OBJECT
public:
    explicit TPnlAnswers(QWidget *Parent = nullptr);
    ~TPnlAnswers() override;

    // The part's title ("Automatische Antworten") in the active language; TitleChanged tells when it changes.
    QString Title() const;

    // Reads the rows and the check box from the settings under ProfilePrefix.
    void Initialize(const QString &ProfilePrefix);
    void SetConnection(TConnection *Connection);

    // Answering now: connected, switched on and at least one usable row.
    bool Active() const { return FAnswerer != nullptr; }
    qint64 AnswersSent() const { return FSentBefore + FSentNow; }

    // A row's cells read as an answer; false with Error (fit for the user) when they are unusable.
    static bool ReadAnswer(const QString &When, const QString &Send, TExchangeAnswer &Answer, QString &Error);

signals:
    void TitleChanged(const QString &Title);

private:
    void CreateControls();
    void ApplyTexts();
    QString Lang(const QString &German) const;
    QString Entry(const QString &Name, const char *Default = nullptr) const;
    void Store();
    // Stops the answers and starts them again with the table as it is now.
    void Restart();
    void Stop();
    void ShowState();

    void BtnAnswerAddClick();
    void BtnAnswerRemoveClick();

    THxuLang *siLang = nullptr;
    QCheckBox *ChkAnswers = nullptr;
    QTableWidget *TblAnswers = nullptr;
    QPushButton *BtnAnswerAdd = nullptr, *BtnAnswerRemove = nullptr;
    QLabel *LblAnswersState = nullptr;

    QString FProfilePrefix;
    bool FInitialized = false;
    bool FLoading = false;
    TConnection *FConnection = nullptr;
    // The answerer refers to FAnswers until it has stopped.
    std::vector<TExchangeAnswer> FAnswers;
    std::shared_ptr<TExchangeAnswerer> FAnswerer;
    // Rows left out as unusable: 1-based row and why.
    std::vector<std::pair<int, QString>> FFaults;
    qint64 FSentBefore = 0;
    qint64 FSentNow = 0;
};
