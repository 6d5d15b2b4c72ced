// The bridge part's texts in German and English, through the language module, as the tester
// frame's: the part's translation component links to the program's dispatcher, so it switches
// language with the rest of the window.
#include "parts/HxuPnlBridge.h"

#include "lang/HxuDmLang.h"

#include <QAction>

namespace {

// One row per translatable string; ApplyTexts uses the control ids, Lang uses the message ids.
struct TPartText
{
    // "<control>.Caption", "<control>.Hint" or "<control>.Placeholder"; a message or a changing
    // caption is its own id (its German text, with %1 where the caller fills something in)
    const char *Id;
    // The German text is the fallback whenever the language module returns nothing.
    const char *German;
    // The English text for the second language tag.
    const char *English;
};

// Expands to adjacent string literals that the compiler joins into the side hints; both macros are
// undefined after the table so they stay within it.
#define HXU_SIDE_FORMS                                                                                        \
    "serial:GERÄT[,BAUD[,BITS[,PARITÄT[,STOPP[,FLUSS]]]]]\ntcp:HOST:PORT\ntcp-server:PORT\nudp:HOST:PORT\n" \
    "rfc2217:HOST:PORT[,BAUD,...]\npty:PFAD"
#define HXU_SIDE_FORMS_EN                                                                                    \
    "serial:DEVICE[,BAUD[,BITS[,PARITY[,STOP[,FLOW]]]]]\ntcp:HOST:PORT\ntcp-server:PORT\nudp:HOST:PORT\n"    \
    "rfc2217:HOST:PORT[,BAUD,...]\npty:PATH"

// Because Lang passes its German argument as the id, each message id must equal the German string
// exactly, including & and %1; a mismatch only leaves that text in German.
const TPartText PartTexts[] = {
    {"ActBridgeMode.Caption", "&Brücke", "&Bridge"},
    {"ActBridgeMode.Hint", "Brückenmodus: die Bytes zweier Verbindungen in beide Richtungen weiterreichen",
     "Bridge mode: pass the bytes of two connections on both ways"},
    {"LblBridgeA.Caption", "Seite &A", "Side &A"},
    {"LblBridgeB.Caption", "Seite &B", "Side &B"},
    {"EdtBridgeA.Hint", "Verbindung der Seite A, eine von:\n" HXU_SIDE_FORMS,
     "Connection of side A, one of:\n" HXU_SIDE_FORMS_EN},
    {"EdtBridgeB.Hint", "Verbindung der Seite B, eine von:\n" HXU_SIDE_FORMS,
     "Connection of side B, one of:\n" HXU_SIDE_FORMS_EN},
    {"LblBridgeRules.Caption", "Re&geln", "R&ules"},
    {"EdtBridgeRules.Hint",
     "Optional, durch Leerzeichen getrennt: a2b:delay=MS, a2b:drop=P[@SEED], a2b:replace=VON/NACH, "
     "a2b:inject=NACH/BYTES (b2a: für die Gegenrichtung)",
     "Optional, separated by blanks: a2b:delay=MS, a2b:drop=P[@SEED], a2b:replace=FROM/TO, "
     "a2b:inject=AFTER/BYTES (b2a: for the other direction)"},
    {"LblBridgeCaptureA.Caption", "Rohdaten von A", "Raw data from A"},
    {"LblBridgeCaptureB.Caption", "Rohdaten von B", "Raw data from B"},
    {"EdtBridgeCaptureA.Hint", "Die von A gelesenen Bytes unverändert in diese Datei schreiben (leer: keine)",
     "Write the bytes read from A unchanged to this file (empty: none)"},
    {"EdtBridgeCaptureB.Hint", "Die von B gelesenen Bytes unverändert in diese Datei schreiben (leer: keine)",
     "Write the bytes read from B unchanged to this file (empty: none)"},
    {"LblBridgeLogFile.Caption", "Log-Datei", "Log file"},
    {"EdtBridgeLogFile.Hint", "Das Log der Brücke an diese Datei anhängen (leer: keine)",
     "Append the bridge's log to this file (empty: none)"},
    {"BtnBridgeCaptureA.Hint", "Datei wählen", "Choose a file"},
    {"BtnBridgeCaptureB.Hint", "Datei wählen", "Choose a file"},
    {"BtnBridgeLogFile.Hint", "Datei wählen", "Choose a file"},
    {"ChkBridgeLines.Caption", "&DTR/RTS übertragen", "Carry &DTR/RTS"},
    {"ChkBridgeLines.Hint", "Zwischen zwei seriellen Seiten DTR und RTS wie ein Nullmodemkabel übertragen",
     "Carry DTR and RTS across between two serial sides, as a null-modem cable would"},
    {"ChkBridgeReconnect.Caption", "Automatisch &neu verbinden", "Reconnect auto&matically"},
    {"ChkBridgeReconnect.Hint", "Endet eine Seite, wartet die Brücke auf sie, statt zu enden",
     "When a side ends, the bridge waits for it instead of ending"},
    {"BtnBridgeStart.Hint", "Die Brücke starten oder stoppen", "Start or stop the bridge"},
    {"LblBridgeRecv.Caption", "Emp&fang", "Recei&ve"},
    {"MmoBridgeRecv.Hint", "Weitergereichte Bytes: A→B und B→A in eigenen Farben",
     "Bytes passed on: A→B and B→A in colours of their own"},
    {"BtnBridgeClearRecv.Hint", "Leeren", "Clear"},
    {"MnuBridgeCopyAll.Caption", "Alles kopieren", "Copy all"},
    {"MnuBridgePlainText.Caption", "Klartext", "Plain text"},
    {"MnuBridgeHexdump8.Caption", "Hexdump 8 Bytes", "Hex dump 8 bytes"},
    {"MnuBridgeHexdump16.Caption", "Hexdump 16 Bytes", "Hex dump 16 bytes"},
    {"MnuBridgeBinDump1.Caption", "Binärdump", "Binary dump"},
    {"MnuBridgeLogClear.Caption", "Leeren", "Clear"},
    // Changing captions and messages.
    {"&Starten", "&Starten", "&Start"},
    {"&Stoppen", "&Stoppen", "&Stop"},
    {"Die Brücke läuft.", "Die Brücke läuft.", "The bridge is running."},
    {"Beendet.", "Beendet.", "Ended."},
    {"Beendet: %1", "Beendet: %1", "Ended: %1"},
    {"A→B: %1 Bytes", "A→B: %1 Bytes", "A→B: %1 bytes"},
    {"B→A: %1 Bytes", "B→A: %1 Bytes", "B→A: %1 bytes"},
    {"Bitte Seite %1 angeben (z. B. tcp:HOST:PORT).", "Bitte Seite %1 angeben (z. B. tcp:HOST:PORT).",
     "Please enter side %1 (tcp:HOST:PORT, say)."},
    {"Seite %1: %2", "Seite %1: %2", "Side %1: %2"},
    {"Die Seiten A und B können nicht derselbe Pty-Pfad sein.",
     "Die Seiten A und B können nicht derselbe Pty-Pfad sein.", "Sides A and B cannot be the same pty path."},
    {"Regel %1: %2", "Regel %1: %2", "Rule %1: %2"},
    {"Die Datei %1 kann nicht geöffnet werden: %2", "Die Datei %1 kann nicht geöffnet werden: %2",
     "The file %1 cannot be opened: %2"},
    {"Die Brücke konnte nicht gestartet werden: %1", "Die Brücke konnte nicht gestartet werden: %1",
     "The bridge could not be started: %1"},
    {"Der Tester ist verbunden: bitte erst dort trennen, denn die Brücke kann dieselben Ports nutzen.",
     "Der Tester ist verbunden: bitte erst dort trennen, denn die Brücke kann dieselben Ports nutzen.",
     "The tester is connected: please disconnect there first, as the bridge may use the same ports."},
    {"Die Brücke läuft: bitte erst die Brücke stoppen, denn sie kann dieselben Ports nutzen.",
     "Die Brücke läuft: bitte erst die Brücke stoppen, denn sie kann dieselben Ports nutzen.",
     "The bridge is running: please stop the bridge first, as it may use the same ports."},
    {"Log-Datei beendet: %1", "Log-Datei beendet: %1", "Log file ended: %1"},
    {"Log-Datei der Brücke", "Log-Datei der Brücke", "Log file of the bridge"},
    {"Rohdaten in Datei schreiben", "Rohdaten in Datei schreiben", "Write raw data to file"},
};

#undef HXU_SIDE_FORMS
#undef HXU_SIDE_FORMS_EN

} // namespace

// Registers the component with both languages, adds every row of the table, connects
// ChangeLanguage to ApplyTexts and links the program's dispatcher; the final ApplyTexts puts the
// active language's texts on the controls straight away.
void TPnlBridge::CreateTranslations()
{
    siLang = new THxuLang(QStringLiteral("TPnlBridge"), TDmLangHxu::LanguageTags(), this);
    siLang->setObjectName(QStringLiteral("siLangBridge"));
    for (const TPartText &T : PartTexts)
        siLang->AddString(QString::fromUtf8(T.Id),
                          {QString::fromUtf8(T.German), QString::fromUtf8(T.English)});
    connect(siLang, &THxuLang::ChangeLanguage, this, &TPnlBridge::ApplyTexts);
    siLang->SetLangDispatcher(DmLangHxu()->LangDisp);
    ApplyTexts();
}

QString TPnlBridge::Lang(const QString &German) const
{
    // Before CreateTranslations has run, callers get the German text unchanged.
    if (!siLang)
        return German;
    const QString Text = siLang->GetTextOrDefault(German);
    // An empty lookup result falls back to the German text, so a missing row never blanks a
    // message.
    return Text.isEmpty() ? German : Text;
}

void TPnlBridge::ApplyTexts()
{
    // Messages are skipped because no child matches them: "Beendet." splits at its final dot into
    // "Beendet", which names no control, and ids without a dot never reach findChild.
    for (const TPartText &T : PartTexts) {
        const QString Id = QString::fromUtf8(T.Id);
        const qsizetype Dot = Id.lastIndexOf(QLatin1Char('.'));
        // findChild searches recursively, so the menu's actions, owned by the menu inside the log
        // view, are found as well.
        QObject *Control = Dot < 0 ? nullptr : findChild<QObject *>(Id.left(Dot));
        if (!Control)
            continue;
        const QString Kind = Id.mid(Dot + 1);
        const QString Text = siLang->GetTextOrDefault(Id);
        // Caption sets the "text" property and Hint the "toolTip" property; rows of any other kind
        // change nothing.
        if (Kind == QLatin1String("Caption"))
            Control->setProperty("text", Text);
        else if (Kind == QLatin1String("Hint"))
            Control->setProperty("toolTip", Text);
    }
    // The changing captions (start button, state, counters) are message rows the loop skips, so
    // UpdateControls re-translates them.
    UpdateControls();
}
