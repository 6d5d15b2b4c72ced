// The frame in German and English: every caption, hint and message switches with the language
// module's dispatcher, switching back restores the German texts exactly, and the choice is stored.
#include "LoopbackPeers.h"
#include "MsgBoxRecorder.h"
#include "TestCommon.h"

#include "lang/HxuDmLang.h"
#include "settings/HxuMisc.h"
#include "settings/HxuSettings.h"
#include "tester/HxuFraSertavo.h"
#include "ui/HxuCmpDropFilePanel.h"
#include "ui/HxuCmpStandard.h"
#include "ui/HxuVCL.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

namespace {

using TestCommon::RecordMsgBox;
using TestCommon::ShownMessages;

// The choice of language as the settings store reads and writes it, section and entry joined by a
// carriage return; init deletes the "Options" section, so each test starts with no stored choice.
const QString LanguageEntry = QStringLiteral("Options\rLanguage");

// Every text a user can read on the frame, by control and kind: captions of labels, buttons and
// menu items, menu titles, hints and the choices of the lists that cannot be typed into (those that
// can hold names of ports and numbers of the system).
QMap<QString, QString> VisibleTexts(const TFraSertavo &Frame)
{
    // Keys read "objectName.Kind", for example "Label1.Caption", "BtnConnectTcp.Hint" or
    // "CmbParity.Item2", so the German and English maps can be compared key by key.
    QMap<QString, QString> Texts;
    // Empty texts are skipped, so a control without a hint adds no key, and a text that is empty
    // in only one language shows up as a difference in the key sets.
    const auto Add = [&Texts](const QObject *Control, const char *Kind, const QString &Text) {
        if (!Text.isEmpty())
            Texts.insert(Control->objectName() + QLatin1Char('.') + QLatin1String(Kind), Text);
    };
    // findChildren searches recursively, so widgets on nested panels and the frame's menus are all
    // collected; every widget's tool tip is taken before its caption.
    for (const QWidget *Widget : Frame.findChildren<QWidget *>()) {
        Add(Widget, "Hint", Widget->toolTip());
        // The casts are tried in order, and QAbstractButton covers push buttons and check boxes
        // alike; editable combo boxes match none of the branches and add no items.
        if (auto *Label = qobject_cast<const QLabel *>(Widget))
            Add(Widget, "Caption", Label->text());
        else if (auto *Button = qobject_cast<const QAbstractButton *>(Widget))
            Add(Widget, "Caption", Button->text());
        else if (auto *Menu = qobject_cast<const QMenu *>(Widget))
            Add(Widget, "Caption", Menu->title());
        else if (auto *Box = qobject_cast<const QComboBox *>(Widget); Box && !Box->isEditable()) {
            // Each item gets its own key by position ("Item0", "Item1", ...), so a list whose
            // order differs between the languages counts as changed texts.
            for (int Index = 0; Index < Box->count(); ++Index)
                Add(Widget, qPrintable(QStringLiteral("Item%1").arg(Index)), Box->itemText(Index));
        }
    }
    // Menu items are actions, not widgets, so the widget loop above never sees them.
    for (const QAction *Action : Frame.findChildren<QAction *>()) {
        Add(Action, "Caption", Action->text());
        // An action's tool tip defaults to its text; only one of its own is a hint.
        if (Action->toolTip() != QString(Action->text()).remove(QLatin1Char('&')))
            Add(Action, "Hint", Action->toolTip());
    }
    // An empty map is returned when the frame has no readable text.
    return Texts;
}

// Texts that read the same in both languages: names of lines, units and signals, the parity names
// of the serial channel, and the language choice, which names each language in its own words.
// Texts without a letter (numbers, symbols) are neutral as well.
const QStringList NeutralTexts = {"Host/IP",
                                  "Port",
                                  "ms",
                                  "&Break",
                                  "RTS/CTS",
                                  "XON/XOFF",
                                  "None",
                                  "Odd",
                                  "Even",
                                  "Mark",
                                  "Space",
                                  "+CR  C&arriage Return, #13, 0x0D",
                                  "+LF   L&ine Feed, #10, 0x0A",
                                  "Hex",
                                  "CTS",
                                  "DSR",
                                  "DCD",
                                  "RI",
                                  "RTS",
                                  "DTR",
                                  "Clear To Send",
                                  "Data Set Ready",
                                  "Data Carrier Detect",
                                  "Ring Indicator",
                                  "Request To Send",
                                  "Data Terminal Ready",
                                  "\u2013",
                                  "Sprache / Language",
                                  "Deutsch",
                                  "English"};

} // namespace

// Each slot gets a fresh frame from init and loses it in cleanup; the settings hive and the
// message recorder are set up once for the whole run.
class TstFraSertavoTexts : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void englishEverywhereAndGermanRestored_data();
    void englishEverywhereAndGermanRestored();
    void messagesInEnglish_data();
    void messagesInEnglish();
    void hexErrorInEnglish();
    void sendToolsInEnglish_data();
    void sendToolsInEnglish();
    void choiceStoredAndRestored_data();
    void choiceStoredAndRestored();

private:
    void NewFrame();
    std::unique_ptr<TFraSertavo> FFrame;
};

void TstFraSertavoTexts::initTestCase()
{
    // Runs once, before any test slot.
    InitSettings(QStringLiteral("Software/Vorlix/Sertavo"), false, QString());
    // Message boxes go to the recorder instead of waiting for a user, so the tests read them from
    // ShownMessages.
    RegisterMsgBoxProcs(RecordMsgBox, nullptr, nullptr);
}

void TstFraSertavoTexts::init()
{
    // German is made active first: a test that failed while English was active would otherwise
    // start the next one in English.
    DmLangHxu()->LangDisp->SetActiveLanguage(1);
    // The sections are deleted before the frame is built, so it reads no stored language choice,
    // ports or send settings.
    for (const char *Section : {"COM Port", "TCP Port", "Send", "Log", "Options"})
        RegSettings->DelSection(QLatin1String(Section));
    ShownMessages.clear();
    // The new frame is built last, after the language and settings have been reset.
    NewFrame();
}

void TstFraSertavoTexts::cleanup()
{
    // The frame goes first, then German is active again for whatever runs next.
    FFrame.reset();
    DmLangHxu()->LangDisp->SetActiveLanguage(1);
}

void TstFraSertavoTexts::NewFrame()
{
    // The old frame is destroyed before the new one is built, so the two never exist at the same
    // time.
    FFrame.reset();
    FFrame = std::make_unique<TFraSertavo>();
    FFrame->show();
    // Initialize follows show.
    FFrame->Initialize(QString());
}

void TstFraSertavoTexts::englishEverywhereAndGermanRestored_data()
{
    QTest::addColumn<bool>("connected");
    // Both rows, because BtnConnectTcp's caption depends on the state: "C&onnect" while
    // disconnected, "&Disconnect" while connected.
    QTest::newRow("disconnected") << false;
    QTest::newRow("connected") << true;
}

void TstFraSertavoTexts::englishEverywhereAndGermanRestored()
{
    QFETCH(bool, connected);
    // The peer reads its socket until the frame closes the connection, so a connected row has
    // somewhere to connect to.
    LoopbackPeers::TcpPeerThread Peer([](int &Socket) { LoopbackPeers::readUntilClosed(Socket); });
    // A failed check returns early: the frame's connection must close before the peer waits for it.
    const auto CloseFirst = qScopeGuard([this] { FFrame.reset(); });
    if (connected) {
        FFrame->EdtHost->setText(QStringLiteral("127.0.0.1"));
        FFrame->EdtPort->SetAsInteger(Peer.port());
        FFrame->BtnConnectTcp->click();
        QVERIFY(FFrame->IsConnected());
    }
    // The German snapshot is taken after connecting, so it holds the captions of the connected
    // state.
    const QMap<QString, QString> German = VisibleTexts(*FFrame);
    // Guards that the snapshot really is German before it serves as the reference.
    QCOMPARE(German.value("Label1.Caption"), QStringLiteral("&COM-Port"));

    FFrame->MnuLangEnglish->trigger();
    const QMap<QString, QString> English = VisibleTexts(*FFrame);
    // Switching may change texts but must not add or remove any.
    QCOMPARE(English.keys(), German.keys());
    // All the texts left in German at once, so that one run names every missing translation.
    QStringList StillGerman;
    for (auto It = English.cbegin(); It != English.cend(); ++It) {
        // Examples: "ms" is in the neutral list and "1000" has no letter, so neither counts;
        // "&Verbinden" left unchanged would be listed.
        const bool Neutral =
            NeutralTexts.contains(It.value()) || !It.value().contains(QRegularExpression("\\p{L}"));
        const bool Unchanged = It.value() == German.value(It.key()) && !Neutral;
        // An umlaut or ß marks a text as German even when it changed, and even when it is in the
        // neutral list.
        const bool Umlaut = It.value().contains(QRegularExpression(QStringLiteral("[äöüÄÖÜß]")));
        if (Unchanged || Umlaut)
            StillGerman << It.key() + QLatin1String(" = ") + It.value();
    }
    for (const QString &Text : std::as_const(StillGerman))
        qWarning("still German: %s", qPrintable(Text));
    QVERIFY2(StillGerman.isEmpty(), "texts left in German, listed above");
    QCOMPARE(English.value("BtnConnectTcp.Caption"),
             connected ? QStringLiteral("&Disconnect") : QStringLiteral("C&onnect"));
    // The two language items act as a pair: the chosen one is checked and the other is not.
    QVERIFY(FFrame->MnuLangEnglish->isChecked());
    QVERIFY(!FFrame->MnuLangGerman->isChecked());

    FFrame->MnuLangGerman->trigger();
    // The whole map must match, so every German text has to come back exactly, not just the
    // captions checked above.
    QCOMPARE(VisibleTexts(*FFrame), German);
    // Disconnects while the peer still reads; the guard then destroys the frame.
    if (connected)
        FFrame->BtnConnectTcp->click();
}

void TstFraSertavoTexts::messagesInEnglish_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("comPort");
    QTest::addColumn<QString>("baudRate");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("message");

    // Each row names the button to click by its object name, the inputs to set, and the one
    // English message expected.
    QTest::newRow("no port") << "BtnConnect"
                             << ""
                             << "9600"
                             << ""
                             << "Please enter the COM port.";
    // A baud rate that is not a number.
    QTest::newRow("no baud rate") << "BtnConnect"
                                  << "ttyX"
                                  << "fast"
                                  << ""
                                  << "Please enter the baud rate.";
    // A host of a single space must be refused as no host at all; the same text goes into the TCP
    // and UDP host fields.
    QTest::newRow("no host") << "BtnConnectTcp"
                             << ""
                             << ""
                             << " "
                             << "Please enter the host (name or IP address).";
    // A host is given, and the UDP port number is left as the fresh frame set it.
    QTest::newRow("no port number") << "BtnConnectUdp"
                                    << ""
                                    << ""
                                    << "localhost"
                                    << "Please enter the port number (decimal).";
}

void TstFraSertavoTexts::messagesInEnglish()
{
    QFETCH(QString, button);
    QFETCH(QString, comPort);
    QFETCH(QString, baudRate);
    QFETCH(QString, host);
    QFETCH(QString, message);

    // English is chosen before the inputs are set and the button is clicked.
    FFrame->MnuLangEnglish->trigger();
    FFrame->CmbComPort->setEditText(comPort);
    FFrame->CmbBaudRate->setEditText(baudRate);
    FFrame->EdtHost->setText(host);
    FFrame->EdtUdpHost->setText(host);
    // Only the button named by the row is clicked; the other fields keep what was set above.
    FFrame->findChild<QPushButton *>(button)->click();
    QCOMPARE(ShownMessages.size(), 1);
    QCOMPARE(ShownMessages.first().Text, message);
    // The refusal must leave the frame disconnected.
    QVERIFY(!FFrame->IsConnected());
}

void TstFraSertavoTexts::hexErrorInEnglish()
{
    // The hex check is reached by sending over a TCP connection to this loopback peer.
    LoopbackPeers::TcpPeerThread Peer([](int &Socket) { LoopbackPeers::readUntilClosed(Socket); });
    const auto CloseFirst = qScopeGuard([this] { FFrame.reset(); });
    FFrame->EdtHost->setText(QStringLiteral("127.0.0.1"));
    FFrame->EdtPort->SetAsInteger(Peer.port());
    FFrame->BtnConnectTcp->click();
    QVERIFY(FFrame->IsConnected());
    // With hex on, the send field's text is read as hex digits.
    FFrame->ChkHex->setChecked(true);
    const struct
    {
        const char *Text, *German, *English;
    } Cases[] = {{"414", "Fehler im Hex-String: zu kurz", "Error in the hex string: too short"},
                 {"4G", "Fehler im Hex-String: falsche Zeichen enthalten",
                  "Error in the hex string: it contains characters that are not hex digits"}};
    // "414" has an odd number of digits and "4G" holds a letter that is not a hex digit; each is
    // tried in both languages.
    for (const auto &Case : Cases) {
        for (int Language : {1, 2}) {
            // The dispatcher is switched directly, not through the menu, so the message must
            // follow whichever language is active when Send is clicked; 1 is German, 2 is English.
            DmLangHxu()->LangDisp->SetActiveLanguage(Language);
            // Cleared per language, so each click must show exactly one message of its own.
            ShownMessages.clear();
            FFrame->EdtSend->setText(QLatin1String(Case.Text));
            FFrame->BtnSend->click();
            QCOMPARE(ShownMessages.size(), 1);
            QCOMPARE(ShownMessages.first().Text,
                     QString::fromUtf8(Language == 1 ? Case.German : Case.English));
        }
    }
    // Disconnects before the guard destroys the frame and the peer waits for the close.
    FFrame->BtnConnectTcp->click();
}

// The repetition's check and the file sender's messages and log lines, which the file sender
// takes from the frame's translations although it is no part of the frame.
void TstFraSertavoTexts::sendToolsInEnglish_data()
{
    QTest::addColumn<QString>("file");    // dropped on the panel; empty: repeat every 5 ms instead
    QTest::addColumn<QString>("message"); // how the one message shown begins, or empty for none
    QTest::addColumn<QString>("logLine"); // a line the log then holds, or empty

    // 5 ms is below the 10 ms floor, so switching on the repetition is refused.
    QTest::newRow("interval refused") << ""
                                      << "Please enter an interval of 10 to 3600000 ms."
                                      << "";
    // Only the start of the message is compared, because the reason after the colon comes from the
    // file system.
    QTest::newRow("file cannot be read") << "missing/file.bin"
                                         << "The file <dir>/missing/file.bin cannot be read: "
                                         << "";
    // The file written below holds "abc", hence 3 bytes.
    QTest::newRow("file sent") << "three.bin"
                               << ""
                               << "Sending file: <dir>/three.bin (3 bytes)";
}

void TstFraSertavoTexts::sendToolsInEnglish()
{
    QFETCH(QString, file);
    QFETCH(QString, message);
    QFETCH(QString, logLine);
    QTemporaryDir Dir;
    QVERIFY(Dir.isValid());
    // The rows cannot know the temporary folder's path, so "<dir>" stands in for it and is
    // replaced here.
    message.replace(QLatin1String("<dir>"), Dir.path());
    logLine.replace(QLatin1String("<dir>"), Dir.path());
    LoopbackPeers::TcpPeerThread Peer([](int &Socket) { LoopbackPeers::readUntilClosed(Socket); });
    const auto CloseFirst = qScopeGuard([this] { FFrame.reset(); });
    FFrame->EdtHost->setText(QStringLiteral("127.0.0.1"));
    FFrame->EdtPort->SetAsInteger(Peer.port());
    FFrame->BtnConnectTcp->click();
    QVERIFY(FFrame->IsConnected());
    FFrame->MnuLangEnglish->trigger();

    if (file.isEmpty()) {
        FFrame->EdtRepeatMs->setText(QStringLiteral("5"));
        FFrame->ChkRepeat->click();
    } else {
        // three.bin is written in both file rows; the missing row drops a path under a folder that
        // does not exist.
        QFile Three(Dir.filePath(QStringLiteral("three.bin")));
        QVERIFY(Three.open(QIODevice::WriteOnly) && Three.write("abc") == 3);
        Three.close();
        // The drop handler is called directly, as if a file had been dropped on the panel.
        FFrame->PnlSendMultiline->OnFilesDropped({Dir.filePath(file)});
    }
    // The log is read again on every call, so the waits below see lines as they arrive.
    const auto Log = [this] { return FFrame->LogStore().Text(); };
    if (!logLine.isEmpty())
        QVERIFY2(TestCommon::waitUntil([&] { return Log().contains(logLine); }), qPrintable(Log()));
    if (message.isEmpty()) {
        // A file that was sent must not raise any message.
        QVERIFY(ShownMessages.isEmpty());
        return;
    }
    // The message may come later as well; once it is there, it must be the only one.
    QVERIFY(TestCommon::waitUntil([&] { return !ShownMessages.isEmpty(); }));
    QCOMPARE(ShownMessages.size(), 1);
    QVERIFY2(ShownMessages.first().Text.startsWith(message), qPrintable(ShownMessages.first().Text));
}

void TstFraSertavoTexts::choiceStoredAndRestored_data()
{
    QTest::addColumn<QString>("choose"); // the menu item, or empty to store `stored` by hand
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("restored");

    QTest::newRow("English chosen") << "MnuLangEnglish"
                                    << "en-US" << 2;
    QTest::newRow("German chosen") << "MnuLangGerman"
                                   << "de-DE" << 1;
    QTest::newRow("nothing stored") << ""
                                    << "" << 1;
    QTest::newRow("tag in other case") << ""
                                       << "EN-us" << 2;
    QTest::newRow("unknown tag keeps German") << ""
                                              << "ru-RU" << 1;
}

void TstFraSertavoTexts::choiceStoredAndRestored()
{
    QFETCH(QString, choose);
    QFETCH(QString, stored);
    QFETCH(int, restored);

    if (!choose.isEmpty()) {
        // The menu item must write the row's tag at once, before any restart.
        FFrame->findChild<QAction *>(choose)->trigger();
        QCOMPARE(RegSettings->RdString(LanguageEntry), stored);
    } else if (!stored.isEmpty()) {
        // Without a menu item, the tag is written by hand, as if a former run had stored it.
        RegSettings->WrString(LanguageEntry, stored);
    }
    // The next start: the dispatcher is back at German until the frame reads the choice.
    FFrame.reset();
    DmLangHxu()->LangDisp->SetActiveLanguage(1);
    NewFrame();
    // The new frame's Initialize must have switched the dispatcher to the stored language.
    QCOMPARE(DmLangHxu()->LangDisp->ActiveLanguage(), restored);
    QCOMPARE(FFrame->Label1->text(),
             restored == 2 ? QStringLiteral("&COM port") : QStringLiteral("&COM-Port"));
    QCOMPARE(FFrame->BtnConnect->text(),
             restored == 2 ? QStringLiteral("Co&nnect") : QStringLiteral("&Verbinden"));
    // The shared dialogs follow the same dispatcher.
    QCOMPARE(StrRemoteSupport,
             restored == 2 ? QStringLiteral("Remote Support") : QStringLiteral("Fernwartung"));
}

// Creates the application and runs every private slot, each between init and cleanup.
QTEST_MAIN(TstFraSertavoTexts)
#include "tst_hxufrasertavotexts.moc"
