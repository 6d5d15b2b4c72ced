// The log pane's popup menu. The data-format items are handled by SetLogDataFormat.
// The pane shows the log store, into which the loggers write from any thread.
#include "tester/HxuFraSertavo.h"

#include "tester/HxuCapture.h"
#include "tester/HxuLineView.h"
#include "ui/HxuVCL.h"

#include <QApplication>
#include <QClipboard>

void TFraSertavo::MnuLogMarkAllClick()
{
    MmoLog->Refresh();
    MmoLog->SelectAll();
}

void TFraSertavo::MnuLogCopyClick()
{
    const QString Text = MmoLog->SelectedText(u"\r\n");
    if (!Text.isEmpty())
        QApplication::clipboard()->setText(Text);
}

void TFraSertavo::MnuLogCopyAllClick()
{
    QApplication::clipboard()->setText(FLogStore.Text());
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

void TFraSertavo::MnuTextUtf8Click()
{
    SetTextDecoding(TTextDecoding::tdUtf8);
}

void TFraSertavo::MnuTextLatin1Click()
{
    SetTextDecoding(TTextDecoding::tdLatin1);
}

void TFraSertavo::MnuLogClearClick()
{
    FLogStore.Clear();
    MmoLog->Refresh();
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
