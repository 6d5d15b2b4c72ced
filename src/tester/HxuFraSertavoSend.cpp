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
    if (!FConnection)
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
    const quint64 Id = SendOnChannel(Data);
    if (Id == 0)
        return false;
    if (!Remember)
        return true;
    // The settings and the history are written once the send is done: a failed send leaves them.
    FOnSent[Id] = [this, Text = EdtSend->text(), Cr = ChkSendCR->isChecked(), Lf = ChkSendLF->isChecked(),
                   Caret = ChkCaretAsCtrl->isChecked(), Hex = ChkHex->isChecked(), Mode = SendMode()] {
        TSettings *Settings = RegSettings.get();
        Settings->WrString(Entry(SectionSend, "Last"), Text);
        Settings->WrBoolean(Entry(SectionSend, "CR"), Cr);
        Settings->WrBoolean(Entry(SectionSend, "LF"), Lf);
        Settings->WrBoolean(Entry(SectionSend, "Caret As Control"), Caret);
        Settings->WrBoolean(Entry(SectionSend, "Send Hex"), Hex);
        FSendHistory->Add(Text, Mode);
        Settings->WrStrings(Entry(SectionSend, "History"), FSendHistory->ToLines(), TTrimStringsOptions());
    };
    return true;
}

void TFraSertavo::BtnSend2Click()
{
    SendMultiline(true);
}

bool TFraSertavo::SendMultiline(bool Remember)
{
    if (!FConnection)
        return false;
    QString Text = MultilineText(MmoSend);
    if (ChkCaretAsCtrl2->isChecked())
        Text = ReplaceCaretEscapes(Text);
    const quint64 Id = SendOnChannel(TextToAnsiBytes(Text));
    if (Id == 0)
        return false;
    if (!Remember)
        return true;
    // Only the stored copy is trimmed, never the bytes sent.
    FOnSent[Id] = [this, Lines = MultilineText(MmoSend).split(QLatin1String("\r\n")),
                   Caret = ChkCaretAsCtrl2->isChecked()] {
        TSettings *Settings = RegSettings.get();
        Settings->WrStrings(Entry(SectionSend, "Last Multiline"), Lines,
                            TTrimStringsOptions(toLeftIndent | toRight | toTop | toBottom));
        Settings->WrBoolean(Entry(SectionSend, "Caret As Control"), Caret);
    };
    return true;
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
