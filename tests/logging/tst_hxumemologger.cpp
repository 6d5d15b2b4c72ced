/*
 * Tests the memo logger writing into a TPlainTextMemo bound to a real QPlainTextEdit, with a fresh
 * control and memo made in init() for each test and the control destroyed in cleanup(). The memo's
 * Text() joins lines with CR LF and changes at once, while the control shows LF breaks and catches
 * up when the event loop runs or after Flush(). The cases cover the mark before each line, time
 * prefixes on byte logs, trimming past the line limit, text set on the control directly,
 * separators, keeping the last line in view, and loggers sharing one memo.
 */
#include "logging/HxuMemoLogger.h"
#include "ui/HxuVCL.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QtTest>
#include <memory>

// Runs the memo logger against the real log control, offscreen.
class TstHxuMemoLogger : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<QPlainTextEdit> edit;
    TPlainTextMemo *memo = nullptr;

    QStringList memoLines()
    {
        // Splitting text that ends in a break leaves an empty last element, so removing it gives
        // the lines; empty text splits to one empty element and yields an empty list.
        QStringList lines = memo->Text().split(QStringLiteral("\r\n"));
        lines.removeLast(); // the text ends with a line break
        return lines;
    }
    static QString numbered(int i) { return QStringLiteral("line %1").arg(i); }
    void writeNumbered(TMemoLogger &logger, int from, int to)
    {
        for (int i = from; i <= to; ++i)
            logger.Log(numbered(i), ltInfo);
    }

private slots:
    void init()
    {
        edit = std::make_unique<QPlainTextEdit>();
        edit->setObjectName(QStringLiteral("MmoLog"));
        edit->resize(400, 200);
        edit->show();
        // The viewport size and scroll bar range are only real once the window is exposed, and
        // lastLineVisible depends on them.
        QVERIFY(QTest::qWaitForWindowExposed(edit.get()));
        // Of hands back the same memo for the same control, as loggersShareTheControlsMemo checks.
        memo = TPlainTextMemo::Of(edit.get());
    }
    void cleanup() { edit.reset(); }

    void linesCarryTheirMark_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("line");
        // The mark is one character and a space: '.' for info, 'A' action, 'E' error, 'S' send.
        QTest::newRow("info") << "Set DTR line ON" << int(ltInfo) << ". Set DTR line ON";
        QTest::newRow("action") << "Opening Device COM1" << int(ltAction) << "A Opening Device COM1";
        QTest::newRow("error") << "failed" << int(ltError) << "E failed";
        // An empty info text writes an empty line with no mark, yet still counts as one line.
        QTest::newRow("empty info has no mark") << "" << int(ltInfo) << "";
        QTest::newRow("empty send keeps its mark") << "" << int(ltSend) << "S ";
    }
    void linesCarryTheirMark()
    {
        QFETCH(QString, text);
        QFETCH(int, type);
        QFETCH(QString, line);
        TMemoLogger logger(memo, 50000);
        logger.Log(text, TLogType(type));
        QCOMPARE(memo->LineCount(), 1);
        QCOMPARE(memo->Text(), line + QStringLiteral("\r\n"));
        // The memo is exact at once, but the control only shows the line after events are
        // processed, hence the retrying compare.
        QTRY_COMPARE(edit->toPlainText(), line + QStringLiteral("\n")); // shown once the event loop runs
    }

    void dataLinesWithTimePrefix()
    {
        TMemoLogger logger(memo, 50000);
        logger.SetLogDateOptions({ldTime, ldTimeMillisec});
        // The clock gives milliseconds since midnight: ((14*60+3)*60+27)*1000+512 = 50607512,
        // shown as 14:03:27.512.
        logger.SetClock([] { return qint64(((14 * 60 + 3) * 60 + 27) * 1000 + 512); });
        logger.SetTimeSeparator(QLatin1Char(':'));
        logger.LogBytes(QByteArray("abc\r\n"), ltSend);
        // CR and LF bytes appear as ^M and ^J after the "S " mark and the time prefix.
        QCOMPARE(memoLines(), QStringList{QStringLiteral("S 14:03:27.512: abc^M^J")});
    }

    void trimming_data()
    {
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("written");
        QTest::addColumn<int>("firstKept");
        QTest::newRow("limit 10, eleventh line appended") << 10 << 11 << 1;
        QTest::newRow("limit 10, twelfth drops two") << 10 << 12 << 3;
        QTest::newRow("limit 100, 101 lines") << 100 << 101 << 1;
        // 102 lines with limit 100 drops 20, leaving 82 lines from 21; 20 more writes reach 102
        // again and drop to 41.
        QTest::newRow("limit 100, 102 lines") << 100 << 102 << 21;
        QTest::newRow("limit 100, second round") << 100 << 102 + 19 << 21;
        QTest::newRow("limit 100, second trim") << 100 << 102 + 20 << 41;
        // A limit of 3, zero or a negative one keeps every line.
        QTest::newRow("limit 3 never trims") << 3 << 12 << 1;
        QTest::newRow("no limit") << 0 << 300 << 1;
        QTest::newRow("negative limit") << -1 << 30 << 1;
    }
    void trimming()
    {
        QFETCH(int, limit);
        QFETCH(int, written);
        QFETCH(int, firstKept);
        TMemoLogger logger(memo, limit);
        int most = 0;
        for (int i = 1; i <= written; ++i) {
            logger.Log(numbered(i), ltInfo);
            // Tracks the peak line count across writes, since trimming hides it from the final
            // state.
            most = qMax<int>(most, memo->LineCount());
        }
        QStringList expected;
        for (int i = firstKept; i <= written; ++i)
            expected << QStringLiteral(". ") + numbered(i);
        QCOMPARE(memoLines(), expected);
        QCOMPARE(memo->LineCount(), expected.size());
        // Flush pushes the pending text into the control so it can be compared without waiting.
        memo->Flush();
        QCOMPARE(edit->toPlainText(), expected.join(QLatin1Char('\n')) + QLatin1Char('\n'));
        // Limit 3 is skipped because it never trims.
        if (limit > 4)
            QVERIFY(most <= limit + 1);
    }

    void testersLimitKeepsAtMost50001Lines()
    {
        TMemoLogger logger(memo, 50000);
        writeNumbered(logger, 1, 50001);
        QCOMPARE(memo->LineCount(), 50001);
        logger.Log(numbered(50002), ltInfo);
        QCOMPARE(memo->LineCount(), 40002);
        const QStringList lines = memoLines();
        QCOMPARE(lines.first(), QStringLiteral(". line 10001"));
        QCOMPARE(lines.last(), QStringLiteral(". line 50002"));
    }

    void textSetFromElsewhere()
    {
        TMemoLogger logger(memo, 10);
        // The memo follows text set on the control itself: 12 lines, so one more with limit 10
        // drops "a" and "b".
        edit->setPlainText(QStringLiteral("a\nb\nc\nd\ne\nf\ng\nh\ni\nj\nk\nl"));
        QCOMPARE(memo->LineCount(), 12);
        logger.Log(QStringLiteral("x"), ltInfo);
        QCOMPARE(memoLines().mid(0, 3),
                 (QStringList{QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("e")}));
        memo->SetText(QStringLiteral("only one line without break"));
        TMemoLogger tight(memo, 0);
        // Text without a final break still gets the new line on a line of its own, with 'W'
        // marking a warning.
        tight.Log(QStringLiteral("next"), ltWarning);
        QCOMPARE(memoLines(),
                 (QStringList{QStringLiteral("only one line without break"), QStringLiteral("W next")}));
    }

    void separatorIgnoresFiltersAndBracket()
    {
        TMemoLogger logger(memo, 10);
        logger.SetEnabled(false);
        logger.SetLogTypes(TLogTypes());
        logger.Log(QStringLiteral("filtered"), ltInfo);
        logger.Separator();
        // The separator is written even with the logger disabled and no types allowed: an empty
        // line, a rule of 75 U+2501 characters, an empty line.
        QCOMPARE(memoLines(), (QStringList{QString(), QString(75, QChar(0x2501)), QString()}));

        // With one update level open the memo is painted at the separator and the level stays open.
        memo->BeginUpdate();
        logger.Separator();
        QVERIFY(!edit->updatesEnabled());
        // Two separators make six lines, and the break after the last one adds an empty seventh
        // block.
        QCOMPARE(edit->document()->blockCount(), 7); // the separator reached the document at once
        memo->EndUpdate();
        QVERIFY(edit->updatesEnabled());
    }

    void lastLineInViewAfterEveryWrite()
    {
        TMemoLogger logger(memo, 1000);
        auto lastLineVisible = [this] {
            const QTextCursor cursor = edit->textCursor();
            const QStringList lines = memoLines();
            // The document's last block is the empty one after the final break, so the last text
            // line is the one before it.
            const QTextBlock last = edit->document()->lastBlock().previous();
            const bool shown = lines.isEmpty() ? edit->document()->isEmpty() : last.text() == lines.last();
            return shown && cursor.atEnd() &&
                   edit->viewport()->rect().contains(edit->cursorRect().center()) &&
                   edit->verticalScrollBar()->value() == edit->verticalScrollBar()->maximum();
        };
        writeNumbered(logger, 1, 500);
        QTRY_VERIFY(lastLineVisible());
        // 500 lines must overflow the 200-pixel control, or the scroll checks would pass
        // trivially.
        QVERIFY(edit->verticalScrollBar()->maximum() > 0);
        logger.Separator();
        QTRY_VERIFY(lastLineVisible());
        // The cursor is moved away so ClearLog has to bring the view back to the end.
        edit->moveCursor(QTextCursor::Start);
        logger.ClearLog();
        QTRY_VERIFY(lastLineVisible());
        QCOMPARE(memo->LineCount(), 0);
        QCOMPARE(memo->Text(), QString());
    }

    void loggersShareTheControlsMemo()
    {
        QCOMPARE(TPlainTextMemo::Of(edit.get()), memo);
        auto first = std::make_unique<TMemoLogger>(memo, 100);
        first->Log(QStringLiteral("first"), ltInfo);
        // Destroying a logger leaves the memo and its text in place for the next logger.
        first.reset();
        TMemoLogger second(TPlainTextMemo::Of(edit.get()), 100);
        second.Log(QStringLiteral("second"), ltInfo);
        QCOMPARE(memoLines(), (QStringList{QStringLiteral(". first"), QStringLiteral(". second")}));
        // Clearing the control from outside the loggers is seen by the memo.
        edit->clear();
        QCOMPARE(memo->LineCount(), 0);
        second.Log(QStringLiteral("third"), ltInfo);
        QCOMPARE(memoLines(), QStringList{QStringLiteral(". third")});
    }

    void aLineWithBreaksCountsAsItsLines()
    {
        TMemoLogger logger(memo, 0);
        // An embedded CR LF yields two memo lines; only the first carries the mark.
        logger.Log(QStringLiteral("one\r\ntwo"), ltError);
        QCOMPARE(memo->LineCount(), 2);
        QCOMPARE(memoLines(), (QStringList{QStringLiteral("E one"), QStringLiteral("two")}));
    }

    void withoutMemoNothingHappens()
    {
        // With a null memo every call, including ScrollMemoToEnd(nullptr), does nothing and Memo()
        // stays null.
        TMemoLogger logger(nullptr, 10);
        logger.Log(QStringLiteral("x"), ltInfo);
        logger.Separator();
        logger.ClearLog();
        ScrollMemoToEnd(nullptr);
        QCOMPARE(logger.Memo(), nullptr);
    }
};

QTEST_MAIN(TstHxuMemoLogger)
#include "tst_hxumemologger.moc"
