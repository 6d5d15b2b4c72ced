// The log pane's popup menu. The data-format items are handled by SetLogDataFormat.
// Everything goes through the pane's memo adapter, which may still hold lines the loggers wrote.
#include "tester/HxuFraSertavo.h"

#include "tester/HxuCapture.h"
#include "ui/HxuVCL.h"

#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QTextDocument>

QString MemoTextWithCrLf(const QPlainTextEdit *Memo)
{
    QString Text = Memo->document()->toRawText();
    Text.replace(QChar::ParagraphSeparator, QLatin1String("\r\n"));
    return Text;
}

void TFraSertavo::MnuLogMarkAllClick()
{
    TPlainTextMemo::Of(MmoLog)->Flush();
    MmoLog->selectAll();
}

void TFraSertavo::MnuLogCopyClick()
{
    QString Text = MmoLog->textCursor().selectedText();
    if (Text.isEmpty())
        return;
    Text.replace(QChar::ParagraphSeparator, QLatin1String("\r\n"));
    QApplication::clipboard()->setText(Text);
}

void TFraSertavo::MnuLogCopyAllClick()
{
    QApplication::clipboard()->setText(TPlainTextMemo::Of(MmoLog)->Text());
}

void TFraSertavo::MnuPlainTextClick()
{
    SetLogDataFormat(lfText);
}

void TFraSertavo::MnuHexdump8Click()
{
    SetLogDataFormat(lfHexDump8);
}

void TFraSertavo::MnuHexdump16Click()
{
    SetLogDataFormat(lfHexDump16);
}

void TFraSertavo::MnuBinDump1Click()
{
    SetLogDataFormat(lfBinDump1);
}

void TFraSertavo::MnuLogClearClick()
{
    TPlainTextMemo::Of(MmoLog)->Clear();
}

void TFraSertavo::MnuLogAddSeparatorClick()
{
    AppendLogSeparator();
}

// Separator lines go straight into the pane, without a logger and so without a time stamp.
void TFraSertavo::AppendLogSeparator()
{
    FLogMemo->AppendLine(QString(51, QLatin1Char('-')));
    ScrollMemoToEnd(FLogMemo.get());
}
