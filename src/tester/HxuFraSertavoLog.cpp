// The log pane's popup menu. The data-format items are handled by SetLogDataFormat.
// The pane shows the log store, into which the loggers write from any thread.
#include "tester/HxuFraSertavo.h"

#include "tester/HxuCapture.h"
#include "tester/HxuLineView.h"
#include "ui/HxuVCL.h"

#include <QApplication>
#include <QBoxLayout>
#include <QClipboard>
#include <QLabel>
#include <QTimer>

// A strip at the pane's top edge, outside the log text, so that the lines stay exactly as they
// were logged (and as a capture file has them).
void TFraSertavo::CreateLogNotice()
{
    LblLogDropped = new QLabel(PnlLog);
    LblLogDropped->setObjectName(QStringLiteral("LblLogDropped"));
    LblLogDropped->setContentsMargins(6, 2, 6, 2);
    LblLogDropped->setAutoFillBackground(true);
    QPalette Palette = LblLogDropped->palette();
    Palette.setColor(QPalette::Window, QColor(64, 64, 0));
    Palette.setColor(QPalette::WindowText, QColor(255, 255, 160));
    LblLogDropped->setPalette(Palette);
    LblLogDropped->setWordWrap(true);
    LblLogDropped->hide();
    LblCaptureNotice = new QLabel(PnlLog);
    LblCaptureNotice->setObjectName(QStringLiteral("LblCaptureNotice"));
    LblCaptureNotice->setContentsMargins(6, 2, 6, 2);
    LblCaptureNotice->setAutoFillBackground(true);
    Palette.setColor(QPalette::Window, QColor(96, 16, 16));
    Palette.setColor(QPalette::WindowText, QColor(255, 220, 220));
    LblCaptureNotice->setPalette(Palette);
    LblCaptureNotice->setWordWrap(true);
    LblCaptureNotice->hide();
    if (auto *Column = qobject_cast<QBoxLayout *>(PnlLog->layout())) {
        Column->insertWidget(0, LblLogDropped);
        Column->insertWidget(0, LblCaptureNotice);
    }
    // The frame's tick looks at one counter; the loggers may drop lines on the receiving thread.
    connect(Timer, &QTimer::timeout, this, &TFraSertavo::ShowLogDropped);
}

void TFraSertavo::ShowLogDropped()
{
    const qint64 Dropped = FLogStore.DroppedLines();
    LblLogDropped->setVisible(Dropped > 0);
    if (Dropped > 0)
        LblLogDropped->setText(
            Lang(QStringLiteral("Die ältesten %1 Zeilen wurden verworfen: das Log hält höchstens %2 Zeilen."))
                .arg(Dropped)
                .arg(MemoLoggerMaxLines));
}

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
