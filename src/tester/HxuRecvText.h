#pragma once

#include "support/HxuByteText.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

class QFont;

// Turns received bytes into the text of the receive view. CR LF, a lone CR and a lone LF each
// become one line break; other control bytes become visible symbols (the Unicode control
// pictures), so that a NUL never cuts the text; everything else is read as the text decoding says
// (HxuByteText), as the log reads it.
//
// TRecvTextConverter works chunk by chunk and gives exactly the text that converting all chunks at
// once would give, also when a CR LF pair or a multi-byte character is split between two chunks:
// the view can then grow by appending, and a tick costs the same however much the view holds.
// Under UTF-8 the converter holds back the bytes of a character that may still be incomplete and
// reads only whole characters.
class TRecvTextConverter
{
public:
    explicit TRecvTextConverter(TTextDecoding Decoding = TTextDecoding::tdUtf8);

    // The text that the bytes of Chunk add to the view.
    QString Append(QByteArrayView Chunk);
    // Forgets everything seen, as after "Leeren".
    void Clear();

private:
    TTextDecoding FDecoding;
    QByteArray FPending;
    bool FAfterCr = false;
};

// The whole view text of a buffer in one call. A multi-byte character left incomplete at the end
// shows as hex escapes here, while the converter holds it back for the next chunk; for any buffer
// whose last character is complete the two agree.
QString RecvBytesToText(QByteArrayView Bytes, TTextDecoding Decoding = TTextDecoding::tdUtf8);

// True when the font, with the fonts the system falls back on, draws every control picture the
// receive view uses (U+2400 to U+241F and U+2421).
bool FontShowsControlPictures(const QFont &Font);
