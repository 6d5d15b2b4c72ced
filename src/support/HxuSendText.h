#pragma once

#include <QByteArray>
#include <QString>

// The byte-building rules of the send composer, kept apart from the widgets so that they can be
// checked case by case.

// Replaces every caret escape ("^" followed by a character from "@" to "_") by the control
// character it names. The scan runs from the end, so "^^A" becomes "^" + 0x01 and "^^" alone
// becomes 0x1E. Lower-case letters are no escapes.
QByteArray ReplaceCaretEscapes(QByteArray Data);
QString ReplaceCaretEscapes(QString Text);

struct THexParseResult
{
    bool Ok = true;
    QByteArray Bytes;
    QString ErrorText;
    // 1-based position of the first byte of the faulty pair; 0 when Ok.
    int ErrorPos = 0;
};

// Reads Data as pairs of hexadecimal digits without separators.
THexParseResult HexPairsToBytes(const QByteArray &Data);

// Every line break (CR LF, lone CR, lone LF) becomes CR LF.
QString NormalizeLineBreaksToCrLf(const QString &Text);

// Text of the UI to bytes: the locale's character set stands in for the system's ANSI code page.
QByteArray TextToAnsiBytes(const QString &Text);
