/*
 * Tests an integer line edit that filters the keys typed into it, shows its value in decimal or
 * zero-padded upper-case hexadecimal, and reads its text back as a 32-bit or 64-bit integer. init
 * gives each test a fresh shown edit, and the type helper sends every character as a key click, so
 * text goes through the same key filtering as a user's typing. The data-driven tests cover writing
 * a value under the empty-on-zero, negative and hex-digit settings, reading arbitrary text, and
 * typing at a given cursor or over a selection. The other tests cover setting changes that rewrite
 * the current text, and the paths that bypass the key filter: text set by the program, and
 * pasting.
 */
#include "ui/HxuCmpStandard.h"

#include <QApplication>
#include <QClipboard>
#include <QtTest>
#include <memory>

class TstHxuCmpStandard : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<THxcIntEdit> edit;

    void type(const QString &keys)
    {
        // toLatin1 gives 0 for characters above 255, so this helper can only send Latin-1 keys;
        // every key string used here is plain ASCII.
        for (const QChar c : keys)
            QTest::keyClick(edit.get(), c.toLatin1());
    }

private slots:
    void init()
    {
        edit = std::make_unique<THxcIntEdit>();
        edit->setObjectName(QStringLiteral("EdtPort"));
        edit->show();
        QVERIFY(QTest::qWaitForWindowExposed(edit.get()));
    }
    void cleanup() { edit.reset(); }

    void newControlIsEmptyAndTakesOnlyDigits()
    {
        QVERIFY(edit->text().isEmpty());
        QCOMPARE(edit->AsInteger(), 0);
        // A new edit limits typing to 8 characters, and typing stops there (see the typing limit
        // row).
        QCOMPARE(edit->MaxLength(), 8);
        // The letters, the dot and the blank are swallowed, and only the three digits reach the
        // text.
        type(QStringLiteral("12a.x 3"));
        QCOMPARE(edit->text(), QStringLiteral("123"));
        QCOMPARE(edit->AsInteger(), 123);
    }

    void writing_data()
    {
        QTest::addColumn<bool>("emptyOnZero");
        QTest::addColumn<bool>("negative");
        QTest::addColumn<int>("hexDigits"); // 0: decimal
        QTest::addColumn<bool>("wide");     // through AsInt64
        QTest::addColumn<qint64>("value");
        QTest::addColumn<QString>("text");
        // With empty-on-zero, zero is shown as empty text; without it, zero is shown as 0.
        QTest::newRow("zero empty") << true << false << 0 << false << qint64(0) << "";
        QTest::newRow("zero shown") << false << false << 0 << false << qint64(0) << "0";
        // With negatives not allowed, writing -5 leaves the text empty.
        QTest::newRow("negative refused") << true << false << 0 << false << qint64(-5) << "";
        QTest::newRow("negative allowed") << true << true << 0 << false << qint64(-5) << "-5";
        // 255 is FF, padded with zeros to the 4 hex digits: 00FF.
        QTest::newRow("hex padded") << true << false << 4 << false << qint64(255) << "00FF";
        // HexDigits sets a minimum width and never cuts: 0x12345 needs five digits and shows all
        // five, even with 2 set.
        QTest::newRow("hex wider than digits") << true << false << 2 << false << qint64(0x12345) << "12345";
        // A negative 32-bit value is shown as its 32-bit two's complement, so -1 gives eight Fs;
        // through SetAsInt64, -2 fills sixteen digits ending in E.
        QTest::newRow("hex negative 32") << true << true << 2 << false << qint64(-1) << "FFFFFFFF";
        QTest::newRow("hex negative 64") << true << true << 2 << true << qint64(-2) << "FFFFFFFFFFFFFFFE";
        // 99999999999 does not fit in qint32, so it can only be written and read back through the
        // 64-bit methods.
        QTest::newRow("beyond 32 bits") << true << false << 0 << true << qint64(99999999999) << "99999999999";
    }
    void writing()
    {
        QFETCH(bool, emptyOnZero);
        QFETCH(bool, negative);
        QFETCH(int, hexDigits);
        QFETCH(bool, wide);
        QFETCH(qint64, value);
        QFETCH(QString, text);
        edit->SetEmptyOnZero(emptyOnZero);
        edit->SetNegativeAllowed(negative);
        // A hexDigits of 0 leaves the edit in decimal.
        if (hexDigits) {
            edit->SetHexDigits(hexDigits);
            edit->SetHexadecimal(true);
        }
        if (wide)
            edit->SetAsInt64(value);
        else
            edit->SetAsInteger(qint32(value));
        QCOMPARE(edit->text(), text);
        // Empty text means the value was not shown, as with zero under empty-on-zero or a refused
        // negative, so there is nothing to read back; otherwise the getter that matches the setter
        // must return the value.
        if (!text.isEmpty())
            QCOMPARE(wide ? edit->AsInt64() : qint64(edit->AsInteger()), value);
    }

    void reading_data()
    {
        QTest::addColumn<bool>("hex");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("asInteger");
        QTest::addColumn<qint64>("asInt64");
        // Blanks around the number are ignored when the text is parsed.
        QTest::newRow("blanks around hex") << true << " 1f " << 31 << qint64(31);
        // Too large for 32 bits: AsInteger gives 0 rather than a cut-down value, while AsInt64
        // gives the whole number.
        QTest::newRow("eleven nines") << false << "99999999999" << 0 << qint64(99999999999);
        QTest::newRow("not a number") << false << "12x" << 0 << qint64(0);
        QTest::newRow("negative decimal") << false << "-12" << -12 << qint64(-12);
        // Hex text is read as a bit pattern: FFFFFFFF is -1 as a 32-bit value but 4294967295 as a
        // 64-bit value.
        QTest::newRow("hex all ones") << true << "FFFFFFFF" << -1 << qint64(0xFFFFFFFF);
        // 2^32 fits only in 64 bits, so AsInteger gives 0.
        QTest::newRow("hex beyond 32 bits") << true << "100000000" << 0 << qint64(0x100000000);
        // Seventeen hex digits overflow both widths, and both getters give 0.
        QTest::newRow("hex beyond 64 bits") << true << "10000000000000000" << 0 << qint64(0);
        // Hex text takes no sign, so -1 reads as 0 in both widths.
        QTest::newRow("hex with sign") << true << "-1" << 0 << qint64(0);
        QTest::newRow("empty") << false << "" << 0 << qint64(0);
    }
    void reading()
    {
        QFETCH(bool, hex);
        QFETCH(QString, text);
        QFETCH(int, asInteger);
        QFETCH(qint64, asInt64);
        edit->SetHexadecimal(hex);
        edit->setText(text);
        QCOMPARE(edit->text(), text); // a text set by program is never cut to MaxLength
        QCOMPARE(edit->AsInteger(), asInteger);
        QCOMPARE(edit->AsInt64(), asInt64);
    }

    void typing_data()
    {
        QTest::addColumn<bool>("hex");
        QTest::addColumn<bool>("negative");
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("selStart");
        QTest::addColumn<int>("selLength");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("after");
        // Hex digits typed in lower case are stored in upper case, and letters past F are refused.
        QTest::newRow("hex upper-cases") << true << false << "" << 0 << 0 << "f"
                                         << "F";
        QTest::newRow("hex refuses g") << true << false << "" << 0 << 0 << "g"
                                       << "";
        // In hex mode a new edit limits typing to two characters, so the c is dropped.
        QTest::newRow("hex limited to digits") << true << false << "" << 0 << 0 << "abc"
                                               << "AB";
        QTest::newRow("minus refused") << false << false << "12" << 0 << 0 << "-"
                                       << "12";
        // A minus is taken only when negatives are allowed, only at position 0, and only if the
        // text does not already start with one.
        QTest::newRow("minus in front") << false << true << "12" << 0 << 0 << "-"
                                        << "-12";
        QTest::newRow("second minus") << false << true << "-12" << 0 << 0 << "-"
                                      << "-12";
        QTest::newRow("minus inside") << false << true << "12" << 1 << 0 << "-"
                                      << "12";
        // A selection that includes the existing minus is replaced: selecting all of -12 and
        // typing a minus leaves just the minus.
        QTest::newRow("minus over selection") << false << true << "-12" << 0 << 3 << "-"
                                              << "-";
        // Replacing a selected minus with a minus gives the same text back.
        QTest::newRow("minus over selected minus") << false << true << "-12" << 0 << 1 << "-"
                                                   << "-12";
        // Typing stops at the 8-character limit.
        QTest::newRow("typing limit") << false << false << "" << 0 << 0 << "1234567890"
                                      << "12345678";
        // At the limit a key still replaces a selection, because the result stays within 8
        // characters.
        QTest::newRow("replace at limit") << false << false << "12345678" << 0 << 8 << "9"
                                          << "9";
    }
    void typing()
    {
        QFETCH(bool, hex);
        QFETCH(bool, negative);
        QFETCH(QString, before);
        QFETCH(int, selStart);
        QFETCH(int, selLength);
        QFETCH(QString, keys);
        QFETCH(QString, after);
        edit->SetHexadecimal(hex);
        edit->SetNegativeAllowed(negative);
        edit->setText(before);
        if (selLength)
            edit->setSelection(selStart, selLength);
        else
            edit->setCursorPosition(selStart);
        type(keys);
        QCOMPARE(edit->text(), after);
    }

    void characterAbove255IsSwallowed()
    {
        QKeyEvent e(QEvent::KeyPress, Qt::Key_1, Qt::NoModifier, QString(QChar(0x0661))); // Arabic-Indic one
        // Even with Key_1 as its key code, the event's character lies above 255, and nothing is
        // inserted.
        QApplication::sendEvent(edit.get(), &e);
        QVERIFY(edit->text().isEmpty());
    }

    // The key events X11 delivers: Delete carries the character 127, Ctrl+A the character 1.
    void editingKeysWork_data()
    {
        QTest::addColumn<int>("cursor");
        QTest::addColumn<bool>("selectAllFirst");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("after");
        // Delete at cursor 1 removes the 2, and keypad Delete at cursor 0 removes the 1.
        QTest::newRow("Delete") << 1 << false << int(Qt::NoModifier) << "13";
        QTest::newRow("keypad Delete") << 0 << false << int(Qt::KeypadModifier) << "23";
        QTest::newRow("Ctrl+A then Delete") << 3 << true << int(Qt::NoModifier) << "";
    }
    void editingKeysWork()
    {
        QFETCH(int, cursor);
        QFETCH(bool, selectAllFirst);
        QFETCH(int, modifiers);
        QFETCH(QString, after);
        edit->setText(QStringLiteral("123"));
        edit->setCursorPosition(cursor);
        // These keys carry control characters as their text, so this checks that they keep their
        // editing action instead of being dropped along with other non-digit text.
        if (selectAllFirst)
            QTest::sendKeyEvent(QTest::Click, edit.get(), Qt::Key_A, QStringLiteral("\x01"),
                                Qt::ControlModifier);
        QTest::sendKeyEvent(QTest::Click, edit.get(), Qt::Key_Delete, QStringLiteral("\x7f"),
                            Qt::KeyboardModifiers(modifiers));
        QCOMPARE(edit->text(), after);
    }

    void programTextBeyondLimitCanBeShortened()
    {
        // Text set by the program may exceed the limit of 8, here with 11 digits. Backspace still
        // shortens it to 10, but typing is refused because 10 is still over 8.
        edit->setText(QStringLiteral("99999999999"));
        edit->setCursorPosition(11);
        QTest::keyClick(edit.get(), Qt::Key_Backspace);
        QCOMPARE(edit->text(), QStringLiteral("9999999999"));
        type(QStringLiteral("1"));
        QCOMPARE(edit->text(), QStringLiteral("9999999999"));
    }

    void pasteIsNotFiltered()
    {
        // Paste bypasses the key filter, so the non-digit lands in the text and AsInteger falls
        // back to 0.
        QApplication::clipboard()->setText(QStringLiteral("x1"));
        QTest::keyClick(edit.get(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(edit->text(), QStringLiteral("x1"));
        QCOMPARE(edit->AsInteger(), 0);
    }

    void arrowKeysStep_data()
    {
        QTest::addColumn<bool>("negative");
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("after");
        // Up and Down step the value by one. A new edit shows zero as empty text, so stepping down
        // to 0 empties it, and without negatives Down stops at 0.
        QTest::newRow("up from empty") << false << "" << int(Qt::Key_Up) << "1";
        QTest::newRow("down to zero") << false << "1" << int(Qt::Key_Down) << "";
        QTest::newRow("down from empty") << false << "" << int(Qt::Key_Down) << "";
        QTest::newRow("down below zero") << true << "" << int(Qt::Key_Down) << "-1";
        // Text that cannot be read counts as 0, so Up turns it into 1.
        QTest::newRow("up from garbage") << false << "abc" << int(Qt::Key_Up) << "1";
    }
    void arrowKeysStep()
    {
        QFETCH(bool, negative);
        QFETCH(QString, before);
        QFETCH(int, key);
        QFETCH(QString, after);
        edit->SetNegativeAllowed(negative);
        edit->setText(before);
        QTest::keyClick(edit.get(), Qt::Key(key));
        QCOMPARE(edit->text(), after);
    }

    void emptyOnZeroRewritesZeroAndGarbage()
    {
        // Changing EmptyOnZero rewrites the current text: false turns the empty text into 0, and
        // true turns the unreadable xyz, whose value is 0, into empty text.
        edit->SetEmptyOnZero(false);
        QCOMPARE(edit->text(), QStringLiteral("0"));
        edit->setText(QStringLiteral("xyz"));
        edit->SetEmptyOnZero(true);
        QCOMPARE(edit->text(), QString());
        edit->SetAsInteger(7);
        edit->SetEmptyOnZero(false);
        QCOMPARE(edit->text(), QStringLiteral("7"));
    }

    void turningNegativeOffShowsAbsoluteValue()
    {
        edit->SetNegativeAllowed(true);
        edit->SetAsInteger(-5);
        QCOMPARE(edit->text(), QStringLiteral("-5"));
        // Turning negatives off rewrites -5 as its absolute value 5, and a minus typed afterwards
        // is refused.
        edit->SetNegativeAllowed(false);
        QCOMPARE(edit->text(), QStringLiteral("5"));
        QTest::keyClick(edit.get(), '-');
        QCOMPARE(edit->text(), QStringLiteral("5"));
    }

    void switchingNotation()
    {
        edit->SetAsInteger(255);
        // Switching to hex rewrites 255 as FF, and the typing limit becomes HexDigits, here 2.
        edit->SetHexadecimal(true);
        QCOMPARE(edit->text(), QStringLiteral("FF"));
        QCOMPARE(edit->MaxLength(), 2);
        // Both 0 and 17 are ignored, so HexDigits stays 2.
        edit->SetHexDigits(0);
        edit->SetHexDigits(17);
        QCOMPARE(edit->HexDigits(), 2);
        QCOMPARE(edit->text(), QStringLiteral("FF"));
        // Six digits pad FF to 0000FF and raise the limit to 6.
        edit->SetHexDigits(6);
        QCOMPARE(edit->text(), QStringLiteral("0000FF"));
        QCOMPARE(edit->MaxLength(), 6);
        edit->SetHexDigits(2);
        // Back in decimal the value shows as 255, yet the limit stays at 2, so typing 123 into the
        // cleared edit keeps only 12.
        edit->SetHexadecimal(false);
        QCOMPARE(edit->text(), QStringLiteral("255"));
        QCOMPARE(edit->MaxLength(), 2);
        edit->clear();
        type(QStringLiteral("123"));
        QCOMPARE(edit->text(), QStringLiteral("12"));
    }
};

QTEST_MAIN(TstHxuCmpStandard)
#include "tst_hxucmpstandard.moc"
