#pragma once

#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

// How the bytes of the traffic are read as text, in the log and in the receive view alike.
//
// tdUtf8: a well-formed UTF-8 sequence (two to four bytes, no overlong form, no surrogate, nothing
// beyond U+10FFFF) is its one character; every other byte from 0x80 up is shown as a hex escape,
// "^x" and its two upper-case hex digits ("^xE4"), in the manner of the caret escapes of the
// control bytes ("^@"), which never have a small letter after the caret.
// tdLatin1: every byte is the character of its own code (U+0000 to U+00FF).
//
// Bytes below 0x80 are the same in both; the control bytes among them are left to the callers,
// which show them in their own ways.
enum class TTextDecoding : quint8
{
    tdUtf8,
    tdLatin1,
};

// The codes under which the choice is stored: "UTF-8" and "Latin-1". An unknown or empty code
// reads as tdUtf8.
QString TextDecodingCode(TTextDecoding Decoding);
TTextDecoding StrToTextDecoding(const QString &Code);

// The length of the well-formed UTF-8 sequence of two to four bytes at Data, its code point in
// Code; 0 when none starts there (also when Available ends it early).
int Utf8Sequence(const uchar *Data, qsizetype Available, char32_t &Code);

// The escape of a byte that is not text under tdUtf8: ByteEscapeLength code units at Out.
constexpr int ByteEscapeLength = 4;
void WriteByteEscape(char16_t *Out, uchar Byte);

// Bytes as text under Decoding, control bytes left as the characters of their codes.
QString BytesToText(QByteArrayView Bytes, TTextDecoding Decoding);
