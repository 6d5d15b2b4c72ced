/*
 * Keeps a table of when/send rows, writes each edit to the settings at once and rebuilds the
 * running answerer from the rows that parse. Initialize loads the rows with FLoading set, so item
 * signals do not write back, and then sets FInitialized, which Store needs. Each toggle, edit,
 * removal or connection change goes through Stop and Restart: Stop folds the current answerer's
 * count into FSentBefore, and Restart reparses every row into FAnswers or FFaults, starting a new
 * answerer only when connected, switched on and with a usable row. ShowState turns that outcome
 * into the state label.
 */
#include "parts/HxuPnlAnswers.h"

#include "exchange/HxuExchangeAnswerer.h"
#include "exchange/HxuExchangeMatcher.h"
#include "lang/HxuLangTable.h"
#include "parts/HxuPartTexts.h"
#include "settings/HxuMisc.h"
#include "settings/HxuSettings.h"
#include "ui/HxuAppException.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Entries whose Id is the German text itself are looked up through Lang; the error strings
// ReadAnswer gives are among them, so ShowState can translate a row's reason.
const TPartText AnswersTexts[] = {
    {"Automatische Antworten", "Automatische Antworten", "Automatic answers"},
    {"ChkAnswers.Caption", "Ein&geschaltet", "S&witched on"},
    {"ChkAnswers.Hint", "Solange eingeschaltet, beantwortet das Fenster, was kommt, nach der Tabelle",
     "While switched on, the window answers what comes as the table says"},
    {"TblAnswers.Hint",
     "Wenn: Text mit ^-Steuerzeichen, regex:Ausdruck oder hex:Bytes (?? für ein beliebiges Byte); "
     "Senden: Text mit ^-Steuerzeichen oder hex:Bytes",
     "When: text with ^ control characters, regex:expression or hex:bytes (?? for any byte); "
     "Send: text with ^ control characters or hex:bytes"},
    {"BtnAnswerAdd.Caption", "&Hinzufügen", "&Add"},
    {"BtnAnswerAdd.Hint", "Eine Zeile anfügen", "Add a row"},
    {"BtnAnswerRemove.Caption", "&Entfernen", "Re&move"},
    {"BtnAnswerRemove.Hint", "Die gewählte Zeile entfernen", "Remove the chosen row"},
    // Column titles.
    {"Wenn", "Wenn", "When"},
    {"Senden", "Senden", "Send"},
    // The state line.
    {"Aus", "Aus", "Off"},
    {"Wartet auf eine Verbindung", "Wartet auf eine Verbindung", "Waiting for a connection"},
    {"Aktiv: %1 Antworten gesendet", "Aktiv: %1 Antworten gesendet", "Active: %1 answers sent"},
    {"Zeile %1 ausgelassen: %2", "Zeile %1 ausgelassen: %2", "Row %1 left out: %2"},
    {"Keine verwendbare Zeile", "Keine verwendbare Zeile", "No usable row"},
    // Why a row is left out.
    {"Wenn ist leer", "Wenn ist leer", "When is empty"},
    {"Wenn passt auch auf nichts", "Wenn passt auch auf nichts", "When also matches nothing"},
};

const char SectionAnswers[] = "Answers";

enum TColumn
{
    cnWhen,
    cnSend
};

// Splits "kind:rest" for the kinds given; the kind is empty when Text has none of them.
QString TakePrefix(QString &Text, std::initializer_list<const char *> Kinds)
{
    // Kinds are tried in order and the first matching prefix wins: "hex:0D0A" gives "hex" and
    // leaves Text as "0D0A". The match is case-sensitive, so "Hex:0D" gives an empty kind and Text
    // is left as it was.
    for (const char *Kind : Kinds) {
        const QString Prefix = QLatin1String(Kind) + QLatin1Char(':');
        if (Text.startsWith(Prefix)) {
            Text = Text.mid(Prefix.size());
            return QLatin1String(Kind);
        }
    }
    return QString();
}

} // namespace

TPnlAnswers::TPnlAnswers(QWidget *Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("PnlAnswers"));
    CreateControls();
    // Created after the controls, because ApplyTexts finds them by object name.
    siLang = CreatePartLang(this, QStringLiteral("TPnlAnswers"), AnswersTexts);
    connect(siLang, &THxuLang::ChangeLanguage, this, &TPnlAnswers::ApplyTexts);
    ApplyTexts();
}

TPnlAnswers::~TPnlAnswers()
{
    // Stopping here ends the answerer before FAnswers, which it refers to, is destroyed.
    Stop();
}

void TPnlAnswers::CreateControls()
{
    ChkAnswers = new QCheckBox(QStringLiteral("Ein&geschaltet"), this);
    ChkAnswers->setObjectName(QStringLiteral("ChkAnswers"));
    TblAnswers = new QTableWidget(0, 2, this);
    TblAnswers->setObjectName(QStringLiteral("TblAnswers"));
    TblAnswers->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    TblAnswers->verticalHeader()->setVisible(true);
    TblAnswers->setSelectionBehavior(QAbstractItemView::SelectRows);
    TblAnswers->setSelectionMode(QAbstractItemView::SingleSelection);
    BtnAnswerAdd = new QPushButton(QStringLiteral("&Hinzufügen"), this);
    BtnAnswerAdd->setObjectName(QStringLiteral("BtnAnswerAdd"));
    BtnAnswerAdd->setAutoDefault(false);
    BtnAnswerRemove = new QPushButton(QStringLiteral("&Entfernen"), this);
    BtnAnswerRemove->setObjectName(QStringLiteral("BtnAnswerRemove"));
    BtnAnswerRemove->setAutoDefault(false);
    LblAnswersState = new QLabel(this);
    LblAnswersState->setObjectName(QStringLiteral("LblAnswersState"));
    LblAnswersState->setWordWrap(true);

    auto *Column = new QVBoxLayout(this);
    Column->setContentsMargins(4, 4, 4, 4);
    Column->setSpacing(4);
    auto *Top = new QHBoxLayout;
    Top->addWidget(ChkAnswers);
    Top->addStretch(1);
    Top->addWidget(BtnAnswerAdd);
    Top->addWidget(BtnAnswerRemove);
    Column->addLayout(Top);
    Column->addWidget(TblAnswers, 1);
    Column->addWidget(LblAnswersState);

    // The settings are written first and the answers rebuilt after, so what is stored and what
    // runs agree.
    connect(ChkAnswers, &QCheckBox::toggled, this, GuardedHandler([this] {
                Store();
                Restart();
            }));
    // setItem during Initialize and BtnAnswerAddClick also emits itemChanged; FLoading makes those
    // calls do nothing here.
    connect(TblAnswers, &QTableWidget::itemChanged, this, GuardedHandler([this] {
                if (FLoading)
                    return;
                Store();
                Restart();
            }));
    connect(BtnAnswerAdd, &QPushButton::clicked, this, GuardedHandler([this] { BtnAnswerAddClick(); }));
    connect(BtnAnswerRemove, &QPushButton::clicked, this, GuardedHandler([this] { BtnAnswerRemoveClick(); }));
}

QString TPnlAnswers::Title() const
{
    return Lang(QStringLiteral("Automatische Antworten"));
}

QString TPnlAnswers::Lang(const QString &German) const
{
    return PartText(siLang, German);
}

void TPnlAnswers::ApplyTexts()
{
    ApplyPartTexts(this, siLang, AnswersTexts);
    TblAnswers->setHorizontalHeaderLabels({Lang(QStringLiteral("Wenn")), Lang(QStringLiteral("Senden"))});
    ShowState();
    emit TitleChanged(Title());
}

QString TPnlAnswers::Entry(const QString &Name, const char *Default) const
{
    // Parts are joined by CR: with an empty prefix, Entry("Count", "0") gives "Answers\rCount\r0",
    // and Entry("When 2") gives "Answers\rWhen 2".
    QString Text = FProfilePrefix + QLatin1String(SectionAnswers) + QLatin1Char('\r') + Name;
    if (Default)
        Text += QLatin1Char('\r') + QLatin1String(Default);
    return Text;
}

void TPnlAnswers::Initialize(const QString &ProfilePrefix)
{
    FProfilePrefix = ProfilePrefix;
    TSettings *Settings = RegSettings.get();
    // Without settings nothing is loaded and FInitialized stays false, so Store never writes.
    if (!Settings)
        return;
    FLoading = true;
    // A negative stored count becomes zero; rows are numbered from 1 in the keys.
    const int Count = qMax(0, Settings->RdInteger(Entry(QStringLiteral("Count"), "0")));
    TblAnswers->setRowCount(Count);
    for (int Row = 0; Row < Count; ++Row) {
        const QString Number = QString::number(Row + 1);
        TblAnswers->setItem(
            Row, cnWhen, new QTableWidgetItem(Settings->RdString(Entry(QStringLiteral("When ") + Number))));
        TblAnswers->setItem(
            Row, cnSend, new QTableWidgetItem(Settings->RdString(Entry(QStringLiteral("Send ") + Number))));
    }
    // This may emit toggled, whose handler restarts once; Store returns early there because
    // FInitialized is still false.
    ChkAnswers->setChecked(Settings->RdBoolean(Entry(QStringLiteral("Active"), "0")));
    FLoading = false;
    FInitialized = true;
    // Runs even when the check box did not change, so the loaded rows are always parsed once.
    Restart();
}

// Every change is written at once, as the frame does with its fields.
void TPnlAnswers::Store()
{
    TSettings *Settings = RegSettings.get();
    if (!FInitialized || FLoading || !Settings)
        return;
    // The old count is read before anything is written, so that surplus keys can be removed: with
    // Old 5 and Count 3, "When 4", "Send 4", "When 5" and "Send 5" are deleted.
    const int Old = Settings->RdInteger(Entry(QStringLiteral("Count"), "0"));
    const int Count = TblAnswers->rowCount();
    for (int Row = 0; Row < Count; ++Row) {
        const QString Number = QString::number(Row + 1);
        const QTableWidgetItem *When = TblAnswers->item(Row, cnWhen);
        const QTableWidgetItem *Send = TblAnswers->item(Row, cnSend);
        Settings->WrString(Entry(QStringLiteral("When ") + Number), When ? When->text() : QString());
        Settings->WrString(Entry(QStringLiteral("Send ") + Number), Send ? Send->text() : QString());
    }
    for (int Row = Count; Row < Old; ++Row) {
        const QString Number = QString::number(Row + 1);
        Settings->DelEntry(Entry(QStringLiteral("When ") + Number));
        Settings->DelEntry(Entry(QStringLiteral("Send ") + Number));
    }
    Settings->WrInteger(Entry(QStringLiteral("Count")), Count);
    Settings->WrBoolean(Entry(QStringLiteral("Active")), ChkAnswers->isChecked());
}

bool TPnlAnswers::ReadAnswer(const QString &When, const QString &Send, TExchangeAnswer &Answer,
                             QString &Error)
{
    // Reset first, so a row that fails leaves no values from an earlier call.
    Answer = TExchangeAnswer();
    QString Pattern = When;
    const QString Kind = TakePrefix(Pattern, {"regex", "hex", "text"});
    // Every kind but regex and hex, also "text" and none, counts as text; "text:" only strips its
    // prefix.
    Answer.When.Kind = Kind == QLatin1String("regex") ? TExchangePattern::pkRegex
                       : Kind == QLatin1String("hex") ? TExchangePattern::pkHex
                                                      : TExchangePattern::pkText;
    Answer.When.Text = Pattern;
    if (Pattern.isEmpty()) {
        Error = QStringLiteral("Wenn ist leer");
        return false;
    }
    TExchangeMatcher Matcher;
    // Compiled with no variables, only to check the pattern; its Error is passed on unchanged.
    if (!ExchangeMatcherFor(Answer.When, {}, Matcher, Error))
        return false;
    // A pattern that matches no bytes at all would answer without end.
    if (Matcher.Find(QByteArray()).Found()) {
        Error = QStringLiteral("Wenn passt auch auf nichts");
        return false;
    }
    QString Bytes = Send;
    Answer.Send.Source = TakePrefix(Bytes, {"hex", "text"}) == QLatin1String("hex") ? TExchangeSend::ssHex
                                                                                    : TExchangeSend::ssText;
    Answer.Send.Text = Bytes;
    // The bytes are built only as a check and then dropped; whether Error stays empty decides the
    // result.
    ExchangeSendBytes(Answer.Send, {}, Error);
    return Error.isEmpty();
}

void TPnlAnswers::SetConnection(TConnection *Connection)
{
    // The same connection again leaves the answerer and its count as they are.
    if (Connection == FConnection)
        return;
    Stop();
    FConnection = Connection;
    // Reset after Stop has folded in the old count, so AnswersSent counts per connection.
    FSentBefore = 0;
    Restart();
}

void TPnlAnswers::Stop()
{
    if (!FAnswerer)
        return;
    FAnswerer->Stop();
    // Kept here so that AnswersSent goes on growing across restarts on the same connection.
    FSentBefore += FSentNow;
    FSentNow = 0;
    FAnswerer.reset();
}

void TPnlAnswers::Restart()
{
    Stop();
    FAnswers.clear();
    FFaults.clear();
    for (int Row = 0; Row < TblAnswers->rowCount(); ++Row) {
        const QTableWidgetItem *When = TblAnswers->item(Row, cnWhen);
        const QTableWidgetItem *Send = TblAnswers->item(Row, cnSend);
        const QString WhenText = When ? When->text() : QString();
        // A row with both cells empty is skipped without a fault; a row with only one cell filled
        // is read and may fail.
        if (WhenText.isEmpty() && (!Send || Send->text().isEmpty()))
            continue; // a row not filled in yet
        TExchangeAnswer Answer;
        QString Error;
        if (ReadAnswer(WhenText, Send ? Send->text() : QString(), Answer, Error))
            FAnswers.push_back(Answer);
        else
            FFaults.emplace_back(Row + 1, Error);
    }
    // No answerer is made without a connection, with the box off or with no usable row; Active
    // then reports false.
    if (FConnection && ChkAnswers->isChecked() && !FAnswers.empty()) {
        FAnswerer = std::make_shared<TExchangeAnswerer>(FAnswers, TExchangeVars(), FConnection, this,
                                                        [this](int, const QByteArray &) {
                                                            // Only the count is kept; the answer index and the
                                                            // bytes sent are ignored.
                                                            ++FSentNow;
                                                            ShowState();
                                                        });
        FAnswerer->Start();
    }
    ShowState();
}

void TPnlAnswers::ShowState()
{
    QStringList Lines;
    if (!ChkAnswers->isChecked())
        Lines << Lang(QStringLiteral("Aus"));
    else if (!FConnection)
        Lines << Lang(QStringLiteral("Wartet auf eine Verbindung"));
    else if (FAnswerer)
        Lines << Lang(QStringLiteral("Aktiv: %1 Antworten gesendet")).arg(AnswersSent());
    else
        Lines << Lang(QStringLiteral("Keine verwendbare Zeile"));
    // Error holds the German reason, so it goes through Lang as well; for example, row 3 with an
    // empty When shows as "Zeile 3 ausgelassen: Wenn ist leer".
    for (const auto &[Row, Error] : FFaults)
        Lines << Lang(QStringLiteral("Zeile %1 ausgelassen: %2")).arg(Row).arg(Lang(Error));
    LblAnswersState->setText(Lines.join(QLatin1Char('\n')));
}

void TPnlAnswers::BtnAnswerAddClick()
{
    const int Row = TblAnswers->rowCount();
    // FLoading keeps the two setItem calls from storing and restarting; Store is then called once
    // explicitly. No Restart is needed, since a row with both cells empty is skipped anyway.
    FLoading = true;
    TblAnswers->insertRow(Row);
    TblAnswers->setItem(Row, cnWhen, new QTableWidgetItem);
    TblAnswers->setItem(Row, cnSend, new QTableWidgetItem);
    FLoading = false;
    Store();
    // Editing starts in the new row's When cell; committing it emits itemChanged, which stores and
    // restarts.
    TblAnswers->setCurrentCell(Row, cnWhen);
    TblAnswers->editItem(TblAnswers->item(Row, cnWhen));
}

void TPnlAnswers::BtnAnswerRemoveClick()
{
    const int Row = TblAnswers->currentRow();
    // currentRow is -1 when no row is chosen.
    if (Row < 0)
        return;
    TblAnswers->removeRow(Row);
    Store();
    Restart();
}
