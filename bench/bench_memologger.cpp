// Writes 500000 lines through a memo logger with the tester's limit of 50000 lines into the real log
// control (offscreen) and prints lines per second, counted until the control shows the last line.
#include "logging/HxuMemoLogger.h"
#include "ui/HxuVCL.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <cstdio>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int total = argc > 1 ? QByteArray(argv[1]).toInt() : 500000;

    QPlainTextEdit edit;
    edit.setObjectName(QStringLiteral("MmoLog"));
    edit.setReadOnly(true);
    edit.resize(900, 600);
    edit.show();
    QCoreApplication::processEvents();

    TMemoLogger logger(TPlainTextMemo::Of(&edit), 50000);
    logger.SetLogDateOptions({ldTime, ldTimeMillisec});
    const QString text = QStringLiteral("Received 16 bytes from 127.0.0.1:7777, sequence ");
    const QString last = QStringLiteral(". ") + text + QString::number(total);

    QElapsedTimer timer;
    timer.start();
    qsizetype most = 0;
    for (int i = 1; i <= total; ++i) {
        logger.Log(text + QString::number(i), i % 3 ? ltInfo : ltReceive);
        most = qMax(most, TPlainTextMemo::Of(&edit)->LineCount());
        if (i % 1000 == 0)
            QCoreApplication::processEvents(); // the frame's timer ticks return to the event loop
    }
    auto lastLineShown = [&] {
        const QTextBlock block = edit.document()->lastBlock().previous();
        return block.text().endsWith(last.mid(30)) && edit.textCursor().atEnd() &&
               edit.verticalScrollBar()->value() == edit.verticalScrollBar()->maximum();
    };
    while (!lastLineShown())
        QCoreApplication::processEvents();
    edit.viewport()->repaint();
    const double seconds = double(timer.nsecsElapsed()) / 1e9;

    std::printf("memo logger: %d lines in %.3f s = %.0f lines/s (limit 50000, at most %lld lines held, "
                "%lld at the end)\n",
                total, seconds, total / seconds, qlonglong(most),
                qlonglong(TPlainTextMemo::Of(&edit)->LineCount()));
    return most <= 50001 ? 0 : 1;
}
