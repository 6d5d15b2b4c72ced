// The frame's texts in German and English, through the language module: the frame's translation
// component links to the program's dispatcher, so switching the language switches the frame
// together with the message box and the about box. German stays the design language: its texts
// are the ones the controls are created with, and a text missing in English falls back to them.
#include "tester/HxuFraSertavo.h"
#include "tester/HxuFrameText.h"

#include "lang/HxuDmLang.h"
#include "settings/HxuMisc.h"
#include "settings/HxuSettings.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QMenu>

namespace {

// One row of the translation table. Rows whose Id ends in ".Caption", ".Hint" or ".Item<n>" also
// drive ApplyTexts onto a control; all other rows are found only by Lang or FrameText, which look
// them up by their German text.
struct TFrameText
{
    // "<control>.Caption", "<control>.Hint" or "<combo box>.Item<index>"; a message or a changing
    // caption is its own id (its German text, with %1 where the caller fills something in)
    const char *Id;
    // For a message row this must match Id character for character, because Lang and FrameText
    // search with the German text as the id; a row where the two differ would never be found that
    // way.
    const char *German;
    // Given to AddString second, after German, the same order as the numbers ChooseLanguage uses
    // (1 German, 2 English).
    const char *English;
};

// Each row is added to siLang in CreateTranslations. The strings hold umlauts and ß and are read
// with fromUtf8, so they must stay UTF-8. A message with a dot in it, such as "Suche läuft...", is
// still split at its last dot by ApplyTexts, but its kind then is neither Caption, Hint nor Item,
// so no control property is set from it.
const TFrameText FrameTexts[] = {
    // Connection panels.
    {"Label1.Caption", "&COM-Port", "&COM port"},
    {"CmbComPort.Hint", "Name der Seriellschnittstelle", "Name of the serial port"},
    {"CmbBaudRate.Hint", "Baudrate", "Baud rate"},
    {"CmbBits.Hint", "Datenbits", "Data bits"},
    {"CmbParity.Hint", "Parität", "Parity"},
    {"CmbStopBits.Hint", "Anzahl Stoppbits", "Number of stop bits"},
    {"BtnConnect.Hint", "Mit Seriellschnittstelle verbinden", "Connect to the serial port"},
    {"Label16.Caption", "TC&P-Port", "TC&P port"},
    {"EdtHost.Hint", "Hostname oder IP-Adresse", "Host name or IP address"},
    {"EdtPort.Hint", "TCP-Portnummer (dezimal)", "TCP port number (decimal)"},
    {"BtnConnectTcp.Hint", "Mit TCP-Peer verbinden", "Connect to the TCP peer"},
    {"Label3.Caption", "&UDP-Port", "&UDP port"},
    {"EdtUdpHost.Hint", "Hostname oder IP-Adresse", "Host name or IP address"},
    {"CmbFlow.Hint", "Flusssteuerung (Handshake)", "Flow control (handshake)"},
    {"CmbFlow.Item0", "Keine", "None"},
    // TCP server.
    {"Label19.Caption", "TCP-Se&rver", "TCP se&rver"},
    {"EdtServerPort.Hint",
     "TCP-Portnummer (dezimal), auf der gewartet wird; leer oder 0: ein freier Port wird gewählt",
     "TCP port number (decimal) to listen on; empty or 0: a free port is chosen"},
    {"BtnListenTcp.Hint", "Auf die Verbindung eines TCP-Clients warten", "Wait for a TCP client to connect"},
    {"&Warten", "&Warten", "Lis&ten"},
    // The connect buttons and the server's button change their caption with the connection
    // (UpdateControls).
    {"&Verbinden", "&Verbinden", "Co&nnect"},
    {"V&erbinden", "V&erbinden", "C&onnect"},
    {"&Trennen", "&Trennen", "&Disconnect"},
    // Send composer.
    {"Label7.Caption", "S&enden", "S&end"},
    {"EdtSend.Hint", "Zu sendender Text", "Text to send"},
    {"ChkSendCR.Hint", "Senden mit einem CR abschließen", "End what is sent with a CR"},
    {"ChkSendLF.Hint", "Senden (ggf. zusätzlich zum CR) mit einem LF abschließen",
     "End what is sent with an LF (after the CR, if any)"},
    {"ChkCaretAsCtrl.Caption", "^&x als Steuerzeichen interpretieren", "Read ^&x as a control character"},
    {"ChkCaretAsCtrl.Hint", "^x wird als Steuerzeichen \"Control-x\" gesendet",
     "^x is sent as the control character \"Control-x\""},
    {"ChkHex.Hint", "Sende-Daten werden hexadezimal angegeben", "The data to send is given in hexadecimal"},
    {"BtnSend.Caption", "&Senden", "&Send"},
    {"BtnSetMultiline.Caption", "Mehr&zeilig >>", "Multi-&line >>"},
    {"Label2.Caption", "S&enden", "S&end"},
    {"BtnSend2.Caption", "&Senden", "&Send"},
    {"ChkCaretAsCtrl2.Caption", "^&x als Steuerzeichen interpretieren", "Read ^&x as a control character"},
    {"ChkCaretAsCtrl2.Hint", "^x wird als Steuerzeichen \"Control-x\" gesendet",
     "^x is sent as the control character \"Control-x\""},
    {"BtnSetSingleLine.Caption", "Ein&zeilig <<", "Single &line <<"},
    {"BtnPaste.Hint", "Aus Zwischenablage einfügen", "Paste from the clipboard"},
    // Repeating and sending files.
    {"ChkRepeat.Caption", "&Wiederholen alle", "Repeat ever&y"},
    {"ChkRepeat.Hint", "Die Sende-Daten in festem Abstand immer wieder senden",
     "Send the data again and again at a fixed interval"},
    {"EdtRepeatMs.Hint", "Abstand in Millisekunden (10 bis 3600000)",
     "Interval in milliseconds (10 to 3600000)"},
    {"BtnSendFile.Caption", "&Datei senden...", "Send &file..."},
    {"BtnSendFile.Hint", "Den Inhalt einer Datei unverändert senden",
     "Send the contents of a file unchanged"},
    {"BtnCancelFile.Caption", "A&bbrechen", "Cance&l"},
    {"BtnCancelFile.Hint", "Senden abbrechen", "Stop sending"},
    // Receive view and modem lines.
    {"Label8.Caption", "Emp&fang", "Recei&ve"},
    {"MmoRecv.Hint", "Empfangene Zeilen", "Received lines"},
    {"BtnCopyRecv.Hint", "In Zwischenablage kopieren", "Copy to the clipboard"},
    {"BtnClearRecv.Hint", "Leeren", "Clear"},
    {"Label10.Caption", "Signale", "Signals"},
    {"Label10.Hint", "Handshake-Leitungen", "Handshake lines"},
    {"Request To Send: bei RTS/CTS vom Treiber gesteuert",
     "Request To Send: bei RTS/CTS vom Treiber gesteuert",
     "Request To Send: driven by the driver with RTS/CTS"},
    {"Break-Signal senden (%1 ms)", "Break-Signal senden (%1 ms)", "Send a break (%1 ms)"},
    {"ChkAutoReconnect.Caption", "Automatisch &neu verbinden", "Reconnect auto&matically"},
    {"ChkAutoReconnect.Hint",
     "Verschwindet das Gerät (z. B. USB-Adapter abgezogen), bleibt die Verbindung bestehen, bis es wieder da "
     "ist",
     "When the device goes away (a USB adapter pulled out, say), the connection stays until it is back"},
    // Log menu.
    {"MnuLogMarkAll.Caption", "Alles markieren", "Select all"},
    {"MnuLogCopy.Caption", "Kopieren", "Copy"},
    {"MnuLogCopyAll.Caption", "Alles kopieren", "Copy all"},
    {"MnuPlainText.Caption", "Klartext", "Plain text"},
    {"MnuHexdump8.Caption", "Hexdump 8 Bytes", "Hex dump 8 bytes"},
    {"MnuHexdump16.Caption", "Hexdump 16 Bytes", "Hex dump 16 bytes"},
    {"MnuBinDump1.Caption", "Binärdump", "Binary dump"},
    {"MnuTextUtf8.Caption", "Text als UTF-8", "Text as UTF-8"},
    {"MnuTextLatin1.Caption", "Text als Latin-1 (ein Byte, ein Zeichen)",
     "Text as Latin-1 (one byte, one character)"},
    {"MnuLogClear.Caption", "Leeren", "Clear"},
    {"MnuLogAddSeparator.Caption", "Trennlinie anfügen", "Add separator line"},
    {"MnuLogCapture.Caption", "Log in Datei schreiben...", "Write log to file..."},
    {"MnuRecvCapture.Caption", "Empfang in Datei schreiben...", "Write received data to file..."},
    // File dialogs' titles.
    {"Datei senden", "Datei senden", "Send file"},
    {"Log in Datei schreiben", "Log in Datei schreiben", "Write log to file"},
    {"Empfang in Datei schreiben", "Empfang in Datei schreiben", "Write received data to file"},
    // Finding text: the log menu's item, the receive view's button and the find bars.
    {"MnuLogFind.Caption", "Suchen...", "Find..."},
    {"BtnFindRecv.Hint", "Suchen (Strg+F)", "Find (Ctrl+F)"},
    {"Suc&hen:", "Suc&hen:", "Searc&h:"},
    {"Zu suchender Text", "Zu suchender Text", "Text to find"},
    {"&Groß-/Kleinschreibung", "&Groß-/Kleinschreibung", "&Match case"},
    {"Groß- und Kleinbuchstaben unterscheiden", "Groß- und Kleinbuchstaben unterscheiden",
     "Tell capitals from small letters"},
    {"Weiter", "Weiter", "Next"},
    {"Nächste Fundstelle (F3)", "Nächste Fundstelle (F3)", "Next match (F3)"},
    {"Zurück", "Zurück", "Previous"},
    {"Vorige Fundstelle (Umschalt+F3)", "Vorige Fundstelle (Umschalt+F3)", "Previous match (Shift+F3)"},
    {"Suche schließen (Esc)", "Suche schließen (Esc)", "Close the search (Esc)"},
    {"Suche läuft...", "Suche läuft...", "Searching..."},
    {"Nicht gefunden", "Nicht gefunden", "Not found"},
    {"Vom Anfang fortgesetzt", "Vom Anfang fortgesetzt", "Continued from the top"},
    {"Vom Ende fortgesetzt", "Vom Ende fortgesetzt", "Continued from the bottom"},
    // Messages.
    {"Bitte den COM-Port angeben.", "Bitte den COM-Port angeben.", "Please enter the COM port."},
    {"Bitte die Baudrate angeben.", "Bitte die Baudrate angeben.", "Please enter the baud rate."},
    {"Bitte die Bits/Byte angeben.", "Bitte die Bits/Byte angeben.", "Please choose the bits per byte."},
    {"Bitte den Host (Name oder IP-Adresse) angeben.", "Bitte den Host (Name oder IP-Adresse) angeben.",
     "Please enter the host (name or IP address)."},
    {"Bitte die Port-Nummer (dezimal) angeben.", "Bitte die Port-Nummer (dezimal) angeben.",
     "Please enter the port number (decimal)."},
    {"Fehler im Hex-String: zu kurz", "Fehler im Hex-String: zu kurz", "Error in the hex string: too short"},
    {"Fehler im Hex-String: falsche Zeichen enthalten", "Fehler im Hex-String: falsche Zeichen enthalten",
     "Error in the hex string: it contains characters that are not hex digits"},
    {"Bitte einen Abstand von 10 bis 3600000 ms angeben.",
     "Bitte einen Abstand von 10 bis 3600000 ms angeben.", "Please enter an interval of 10 to 3600000 ms."},
    {"Die Datei %1 ist %2 Bytes groß.\nSoll sie trotzdem gesendet werden?",
     "Die Datei %1 ist %2 Bytes groß.\nSoll sie trotzdem gesendet werden?",
     "The file %1 is %2 bytes long.\nSend it all the same?"},
    {"Die Datei %1 kann nicht geöffnet werden: %2", "Die Datei %1 kann nicht geöffnet werden: %2",
     "The file %1 cannot be opened: %2"},
    {"Die Datei %1 kann nicht gelesen werden: %2", "Die Datei %1 kann nicht gelesen werden: %2",
     "The file %1 cannot be read: %2"},
    {"Die Datei ist nicht mehr vorhanden.", "Die Datei ist nicht mehr vorhanden.",
     "The file is no longer there."},
    {"Der Ordner %1 ist nicht mehr vorhanden.", "Der Ordner %1 ist nicht mehr vorhanden.",
     "The folder %1 is no longer there."},
    {"Die Aufzeichnung in die Datei %1 wurde beendet: %2",
     "Die Aufzeichnung in die Datei %1 wurde beendet: %2", "The capture to the file %1 has ended: %2"},
    // The frame's own lines in the traffic log.
    {"Log-Aufzeichnung gestartet: %1", "Log-Aufzeichnung gestartet: %1", "Log capture started: %1"},
    {"Log-Aufzeichnung beendet: %1", "Log-Aufzeichnung beendet: %1", "Log capture ended: %1"},
    {"Empfangsaufzeichnung gestartet: %1", "Empfangsaufzeichnung gestartet: %1",
     "Receive capture started: %1"},
    {"Empfangsaufzeichnung beendet: %1", "Empfangsaufzeichnung beendet: %1", "Receive capture ended: %1"},
    {"Datei senden: %1 (%2 Bytes)", "Datei senden: %1 (%2 Bytes)", "Sending file: %1 (%2 bytes)"},
    {"Datei senden abgebrochen: %1, %2 von %3 Bytes gesendet in %4 s",
     "Datei senden abgebrochen: %1, %2 von %3 Bytes gesendet in %4 s",
     "Sending the file cancelled: %1, %2 of %3 bytes sent in %4 s"},
    {"Die ältesten %1 Zeilen wurden verworfen: das Log hält höchstens %2 Zeilen.",
     "Die ältesten %1 Zeilen wurden verworfen: das Log hält höchstens %2 Zeilen.",
     "The oldest %1 lines were dropped: the log keeps at most %2 lines."},
    {"Datei gesendet: %1, %2 Bytes in %3 s", "Datei gesendet: %1, %2 Bytes in %3 s",
     "File sent: %1, %2 bytes in %3 s"},
    // Sends on their way.
    {"LblSendHeld.Caption", "Gehalten", "Held"},
    {"LblSendHeld.Hint", "Die Gegenseite hält das Senden per Flusssteuerung an",
     "The peer holds the sending by flow control"},
    {"Senden: %1 von %2 Bytes", "Senden: %1 von %2 Bytes", "Sending: %1 of %2 bytes"},
    {"Senden nicht möglich: es wartet schon zu viel auf das Senden.",
     "Senden nicht möglich: es wartet schon zu viel auf das Senden.",
     "Cannot send: too much is already waiting to be sent."},
    {"%1 Log-Zeilen verworfen: das Log kam nicht nach", "%1 Log-Zeilen verworfen: das Log kam nicht nach",
     "%1 log lines dropped: the log could not keep up"},
    {"Empfangsaufzeichnung angehalten: der Empfang kam schneller, als die Datei %1 ihn aufnahm; %2 Bytes "
     "stehen in der Datei.",
     "Empfangsaufzeichnung angehalten: der Empfang kam schneller, als die Datei %1 ihn aufnahm; %2 Bytes "
     "stehen in der Datei.",
     "Receive capture stopped: data came faster than the file %1 took it; the file holds %2 bytes."},
};

// Stored with the frame's other entries; the value is the language's tag.
const char SectionOptions[] = "Options";
// Written by ChooseLanguage and read by RestoreLanguage; both map the language number n to the tag
// at index n - 1 of LanguageTags.
const char EntryLanguage[] = "Language";

} // namespace

// Order matters here: every string goes in before the component links to the dispatcher, and the
// handler is connected before the first ApplyTexts, so no switch finds the table empty or
// unhandled.
void TFraSertavo::CreateTranslations()
{
    // The component's name "TFraSertavo" is what FrameText searches the dispatcher's linked
    // components for, so both must stay the same. The frame is its parent and deletes it.
    siLang = new THxuLang(QStringLiteral("TFraSertavo"), TDmLangHxu::LanguageTags(), this);
    siLang->setObjectName(QStringLiteral("siLang"));
    // Every row is registered, including those ApplyTexts cannot place on a control, so that Lang
    // and FrameText can translate messages and changing captions.
    for (const TFrameText &T : FrameTexts)
        siLang->AddString(QString::fromUtf8(T.Id),
                          {QString::fromUtf8(T.German), QString::fromUtf8(T.English)});

    // The choice names each language in its own words, so that it reads the same in both.
    MnuLog->addSeparator()->setObjectName(QStringLiteral("N3"));
    // The caption is in no table row, so ApplyTexts never changes it.
    MnuLanguage = MnuLog->addMenu(QStringLiteral("Sprache / Language"));
    MnuLanguage->setObjectName(QStringLiteral("MnuLanguage"));
    // An exclusive group of checkable actions: checking one language unchecks the other.
    // ApplyTexts still sets both checks itself after each switch.
    auto *Languages = new QActionGroup(MnuLanguage);
    // Target points at the member that receives the new action, so one loop fills both
    // MnuLangGerman and MnuLangEnglish.
    for (auto [Target, Name, Caption] : {std::tuple{&MnuLangGerman, "MnuLangGerman", "Deutsch"},
                                         std::tuple{&MnuLangEnglish, "MnuLangEnglish", "English"}}) {
        *Target = MnuLanguage->addAction(QString::fromUtf8(Caption));
        (*Target)->setObjectName(QLatin1String(Name));
        (*Target)->setCheckable(true);
        Languages->addAction(*Target);
    }
    // The numbers 1 and 2 are the language numbers ChooseLanguage hands to the dispatcher and
    // turns into a tag.
    connect(MnuLangGerman, &QAction::triggered, this, [this] { ChooseLanguage(1); });
    connect(MnuLangEnglish, &QAction::triggered, this, [this] { ChooseLanguage(2); });

    // Every language switch the component reports runs ApplyTexts again, whether it came from this
    // menu or from elsewhere in the program.
    connect(siLang, &THxuLang::ChangeLanguage, this, &TFraSertavo::ApplyTexts);
    // Linking to the program's dispatcher lets ChooseLanguage and RestoreLanguage, which only talk
    // to the dispatcher, reach this frame too.
    siLang->SetLangDispatcher(DmLangHxu()->LangDisp);
    // Applied once now so that texts and menu checks match the active language right after
    // creation, not only after the next switch.
    ApplyTexts();
}

// Translates a message or changing caption by its German text. For example, Lang("&Warten") gives
// "Lis&ten" in English, and UpdateSerialControls fills the 250 into Lang("Break-Signal senden (%1
// ms)").arg(250) to get "Send a break (250 ms)".
QString TFraSertavo::Lang(const QString &German) const
{
    // Captions set while the controls are still being built stay German until ApplyTexts.
    if (!siLang)
        return German;
    const QString Text = siLang->GetTextOrDefault(German);
    // An empty lookup result falls back to the German text, so a caller always gets something to
    // show.
    return Text.isEmpty() ? German : Text;
}

// The same lookup as Lang, for code that has no frame at hand. It goes through the dispatcher and
// uses the first linked component named "TFraSertavo". If none is linked, for example before
// CreateTranslations, it returns the German text unchanged.
QString FrameText(const QString &German)
{
    const QString Name = QStringLiteral("TFraSertavo");
    for (const THxuLang *Component : DmLangHxu()->LangDisp->LinkedComponents()) {
        // Components of other parts of the program share the dispatcher; only the frame's own
        // holds these strings.
        if (Component->Name() != Name)
            continue;
        const QString Text = Component->GetTextOrDefault(German);
        return Text.isEmpty() ? German : Text;
    }
    return German;
}

// Rewrites every control named in the table in the active language, then refreshes the captions
// that are built at run time.
void TFraSertavo::ApplyTexts()
{
    for (const TFrameText &T : FrameTexts) {
        const QString Id = QString::fromUtf8(T.Id);
        // The last dot splits the id. For example, "CmbFlow.Item0" gives Dot 7, control "CmbFlow"
        // and kind "Item0". An id without a dot gives -1, and no control is looked up.
        const qsizetype Dot = Id.lastIndexOf(QLatin1Char('.'));
        const QString Kind = Id.mid(Dot + 1);
        // Controls are found by object name among the frame's descendants, so a renamed control
        // silently keeps its German text.
        QObject *Control = Dot < 0 ? nullptr : findChild<QObject *>(Id.left(Dot));
        if (!Control)
            continue;
        // Looked up by the row's Id, not by its German text as in Lang.
        const QString Text = siLang->GetTextOrDefault(Id);
        // Labels, buttons and menu items all carry these two properties.
        if (Kind == QLatin1String("Caption") || Kind == QLatin1String("Hint"))
            Control->setProperty(Kind == QLatin1String("Caption") ? "text" : "toolTip", Text);
        else if (auto *Box = qobject_cast<QComboBox *>(Control);
                 Box && Kind.startsWith(QLatin1String("Item")))
            Box->setItemText(Kind.mid(4).toInt(), Text);
    }
    // Any number other than 2 shows German checked, so an unknown language never leaves both items
    // unchecked.
    const int Language = siLang->Language();
    MnuLangGerman->setChecked(Language != 2);
    MnuLangEnglish->setChecked(Language == 2);
    // The find bars' texts are handled apart from the table loop.
    ApplyFindTexts();
    // Captions that change with the state, such as Warten/Trennen and the break hint with its
    // number, are set in UpdateControls through Lang, so they only change language when it runs
    // again.
    UpdateControls();
}

// Switches the whole program through the dispatcher, not just this frame; the frame follows
// through its ChangeLanguage handler.
void TFraSertavo::ChooseLanguage(int Language)
{
    DmLangHxu()->LangDisp->SetActiveLanguage(Language);
    // Without a settings store the switch still happens but is not kept for the next start.
    if (RegSettings) {
        const QStringList Tags = TDmLangHxu::LanguageTags();
        // QStringList::value gives an empty string for an index outside the list, so a number
        // other than 1 or 2 stores an empty tag instead of failing.
        RegSettings->WrString(Entry(SectionOptions, EntryLanguage), Tags.value(Language - 1));
    }
}

// Only sets the dispatcher's language and writes nothing back, so a stored tag that is unknown
// stays in the settings untouched.
void TFraSertavo::RestoreLanguage()
{
    // Only a tag this program wrote chooses a language; anything else leaves the German default.
    const QString Tag = RegSettings->RdString(Entry(SectionOptions, EntryLanguage));
    const QStringList Tags = TDmLangHxu::LanguageTags();
    for (int Language : {1, 2}) {
        // The comparison ignores case, so a tag differing from LanguageTags only in case still
        // selects its language.
        if (Tag.compare(Tags.value(Language - 1), Qt::CaseInsensitive) == 0)
            DmLangHxu()->LangDisp->SetActiveLanguage(Language);
    }
}
