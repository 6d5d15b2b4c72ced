// The frame's texts in German and English, through the language module: the frame's translation
// component links to the program's dispatcher, so switching the language switches the frame
// together with the message box and the about box. German stays the design language: its texts
// are the ones the controls are created with, and a text missing in English falls back to them.
#include "tester/HxuFraSertavo.h"

#include "lang/HxuDmLang.h"
#include "settings/HxuMisc.h"
#include "settings/HxuSettings.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

namespace {

struct TFrameText
{
    const char *Id; // "<control>.Caption" or "<control>.Hint"; a message or a changing caption is its own id
    const char *German;
    const char *English;
};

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
    // The connect buttons change their caption with the connection (UpdateControls).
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
    // Receive view and modem lines.
    {"Label8.Caption", "Emp&fang", "Recei&ve"},
    {"MmoRecv.Hint", "Empfangene Zeilen", "Received lines"},
    {"BtnCopyRecv.Hint", "In Zwischenablage kopieren", "Copy to the clipboard"},
    {"BtnClearRecv.Hint", "Leeren", "Clear"},
    {"Label10.Caption", "Signale", "Signals"},
    {"Label10.Hint", "Handshake-Leitungen", "Handshake lines"},
    // Log menu.
    {"MnuLogMarkAll.Caption", "Alles markieren", "Select all"},
    {"MnuLogCopy.Caption", "Kopieren", "Copy"},
    {"MnuLogCopyAll.Caption", "Alles kopieren", "Copy all"},
    {"MnuPlainText.Caption", "Klartext", "Plain text"},
    {"MnuHexdump8.Caption", "Hexdump 8 Bytes", "Hex dump 8 bytes"},
    {"MnuHexdump16.Caption", "Hexdump 16 Bytes", "Hex dump 16 bytes"},
    {"MnuBinDump1.Caption", "Binärdump", "Binary dump"},
    {"MnuLogClear.Caption", "Leeren", "Clear"},
    {"MnuLogAddSeparator.Caption", "Trennlinie anfügen", "Add separator line"},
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
};

// Stored with the frame's other entries; the value is the language's tag.
const char SectionOptions[] = "Options";
const char EntryLanguage[] = "Language";

} // namespace

void TFraSertavo::CreateTranslations()
{
    siLang = new THxuLang(QStringLiteral("TFraSertavo"), TDmLangHxu::LanguageTags(), this);
    siLang->setObjectName(QStringLiteral("siLang"));
    for (const TFrameText &T : FrameTexts)
        siLang->AddString(QString::fromUtf8(T.Id),
                          {QString::fromUtf8(T.German), QString::fromUtf8(T.English)});

    // The choice names each language in its own words, so that it reads the same in both.
    MnuLog->addSeparator()->setObjectName(QStringLiteral("N3"));
    MnuLanguage = MnuLog->addMenu(QStringLiteral("Sprache / Language"));
    MnuLanguage->setObjectName(QStringLiteral("MnuLanguage"));
    auto *Languages = new QActionGroup(MnuLanguage);
    for (auto [Target, Name, Caption] : {std::tuple{&MnuLangGerman, "MnuLangGerman", "Deutsch"},
                                         std::tuple{&MnuLangEnglish, "MnuLangEnglish", "English"}}) {
        *Target = MnuLanguage->addAction(QString::fromUtf8(Caption));
        (*Target)->setObjectName(QLatin1String(Name));
        (*Target)->setCheckable(true);
        Languages->addAction(*Target);
    }
    connect(MnuLangGerman, &QAction::triggered, this, [this] { ChooseLanguage(1); });
    connect(MnuLangEnglish, &QAction::triggered, this, [this] { ChooseLanguage(2); });

    connect(siLang, &THxuLang::ChangeLanguage, this, &TFraSertavo::ApplyTexts);
    siLang->SetLangDispatcher(DmLangHxu()->LangDisp);
    ApplyTexts();
}

QString TFraSertavo::Lang(const QString &German) const
{
    // Captions set while the controls are still being built stay German until ApplyTexts.
    if (!siLang)
        return German;
    const QString Text = siLang->GetTextOrDefault(German);
    return Text.isEmpty() ? German : Text;
}

void TFraSertavo::ApplyTexts()
{
    for (const TFrameText &T : FrameTexts) {
        const QString Id = QString::fromUtf8(T.Id);
        const qsizetype Dot = Id.lastIndexOf(QLatin1Char('.'));
        const QString Kind = Id.mid(Dot + 1);
        if (Dot < 0 || (Kind != QLatin1String("Caption") && Kind != QLatin1String("Hint")))
            continue;
        QObject *Control = findChild<QObject *>(Id.left(Dot));
        if (!Control)
            continue;
        // Labels, buttons and menu items all carry these two properties.
        Control->setProperty(Kind == QLatin1String("Caption") ? "text" : "toolTip",
                             siLang->GetTextOrDefault(Id));
    }
    const int Language = siLang->Language();
    MnuLangGerman->setChecked(Language != 2);
    MnuLangEnglish->setChecked(Language == 2);
    ApplyFindTexts();
    UpdateControls();
}

void TFraSertavo::ChooseLanguage(int Language)
{
    DmLangHxu()->LangDisp->SetActiveLanguage(Language);
    if (RegSettings) {
        const QStringList Tags = TDmLangHxu::LanguageTags();
        RegSettings->WrString(Entry(SectionOptions, EntryLanguage), Tags.value(Language - 1));
    }
}

void TFraSertavo::RestoreLanguage()
{
    // Only a tag this program wrote chooses a language; anything else leaves the German default.
    const QString Tag = RegSettings->RdString(Entry(SectionOptions, EntryLanguage));
    const QStringList Tags = TDmLangHxu::LanguageTags();
    for (int Language : {1, 2}) {
        if (Tag.compare(Tags.value(Language - 1), Qt::CaseInsensitive) == 0)
            DmLangHxu()->LangDisp->SetActiveLanguage(Language);
    }
}
