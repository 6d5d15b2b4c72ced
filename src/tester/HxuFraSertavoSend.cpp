// The send composer of the tester frame: single-line and multi-line sending, switching between
// the modes, the Hex box, paste.
#include "tester/HxuFraSertavo.h"

#include "channels/HxuChannel.h"
#include "logging/HxuLogger.h"
#include "settings/HxuMisc.h"
#include "settings/HxuSettings.h"
#include "tester/HxuSendText.h"
#include "ui/HxuCmpDropFilePanel.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>

namespace {

const char SectionSend[] = "Send";

// The field's text as the user sees it: lines separated by CR LF; word wrapping adds no break.
// The raw text keeps non-breaking spaces, which toPlainText would turn into blanks.
QString MultilineText(const QPlainTextEdit *Memo)
{
    QString Text = Memo->document()->toRawText();
    Text.replace(QChar::ParagraphSeparator, QLatin1String("\r\n"));
    Text.replace(QChar::LineSeparator, QLatin1String("\r\n"));
    return Text;
}

} // namespace

void TFraSertavo::BtnSendClick()
{
    SendSingleLine(true);
}

// Remember writes the settings of the send and records it in the history; a repetition leaves
// both as the first send of the series left them. False when nothing was sent because the input
// was refused.
bool TFraSertavo::SendSingleLine(bool Remember)
{
    if (!FChannel)
        return false;
    QByteArray Data = TextToAnsiBytes(EdtSend->text());
    if (ChkHex->isChecked()) {
        const THexParseResult Hex = HexPairsToBytes(Data);
        if (!Hex.Ok) {
            ShowWarning(Hex.ErrorText);
            EdtSend->setFocus();
            EdtSend->setSelection(Hex.ErrorPos - 1, 2);
            return false;
        }
        Data = Hex.Bytes;
    } else if (ChkCaretAsCtrl->isChecked()) {
        Data = ReplaceCaretEscapes(Data);
    }
    if (ChkSendCR->isChecked())
        Data.append('\r');
    if (ChkSendLF->isChecked())
        Data.append('\n');
    // A send error is left to the program's top-level error display; the settings of a failed
    // send are not written.
    SendOnChannel(Data);
    if (!Remember)
        return true;

    TSettings *Settings = RegSettings.get();
    Settings->WrString(Entry(SectionSend, "Last"), EdtSend->text());
    Settings->WrBoolean(Entry(SectionSend, "CR"), ChkSendCR->isChecked());
    Settings->WrBoolean(Entry(SectionSend, "LF"), ChkSendLF->isChecked());
    Settings->WrBoolean(Entry(SectionSend, "Caret As Control"), ChkCaretAsCtrl->isChecked());
    Settings->WrBoolean(Entry(SectionSend, "Send Hex"), ChkHex->isChecked());
    FSendHistory->Add(EdtSend->text(), SendMode());
    Settings->WrStrings(Entry(SectionSend, "History"), FSendHistory->ToLines(), TTrimStringsOptions());
    return true;
}

void TFraSertavo::BtnSend2Click()
{
    SendMultiline(true);
}

void TFraSertavo::SendMultiline(bool Remember)
{
    if (!FChannel)
        return;
    QString Text = MultilineText(MmoSend);
    if (ChkCaretAsCtrl2->isChecked())
        Text = ReplaceCaretEscapes(Text);
    SendOnChannel(TextToAnsiBytes(Text));
    if (!Remember)
        return;

    // Only the stored copy is trimmed, never the bytes sent.
    TSettings *Settings = RegSettings.get();
    Settings->WrStrings(Entry(SectionSend, "Last Multiline"),
                        MultilineText(MmoSend).split(QLatin1String("\r\n")),
                        TTrimStringsOptions(toLeftIndent | toRight | toTop | toBottom));
    Settings->WrBoolean(Entry(SectionSend, "Caret As Control"), ChkCaretAsCtrl2->isChecked());
}

void TFraSertavo::BtnSetMultilineClick()
{
    PnlSend->hide();
    PnlSendMultiline->show();
    RegSettings->WrBoolean(Entry(SectionSend, "Single Line"), false);
    MmoSend->setFocus();
}

void TFraSertavo::BtnSetSingleLineClick()
{
    PnlSend->show();
    PnlSendMultiline->hide();
    RegSettings->WrBoolean(Entry(SectionSend, "Single Line"), true);
    EdtSend->setFocus();
}

void TFraSertavo::ChkHexClick()
{
    const bool PlainText = MnuPlainText->isChecked();
    if (ChkHex->isChecked() && PlainText)
        SetLogDataFormat(lfHexDump8);
    else if (!ChkHex->isChecked() && !PlainText)
        SetLogDataFormat(lfText);
    UpdateControls();
}

void TFraSertavo::BtnPasteClick()
{
    MmoSend->setPlainText(NormalizeLineBreaksToCrLf(QGuiApplication::clipboard()->text()));
}
