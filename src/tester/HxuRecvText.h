#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

class QFont;

// Turns received bytes into the text of the receive view. CR LF, a lone CR and a lone LF each
// become one line break; other control bytes become visible symbols (the Unicode control
// pictures), so that a NUL never cuts the text; everything else is decoded with the locale's
// character set.
//
// TRecvTextConverter works chunk by chunk and gives exactly the text that converting all chunks at
// once would give, also when a CR LF pair or a multi-byte character is split between two chunks:
// the view can then grow by appending, and a tick costs the same however much the view holds.
// Qt's locale character set on Unix is UTF-8. Its stateful decoder resolves an invalid sequence
// cut by a chunk border differently from a decoder that sees the whole buffer, so the converter
// instead holds back the bytes of a character that may still be incomplete and decodes only
// whole characters.
class TRecvTextConverter
{
public:
    TRecvTextConverter();

    // The text that the bytes of Chunk add to the view.
    QString Append(QByteArrayView Chunk);
    // Forgets everything seen, as after "Leeren".
    void Clear();

private:
    QStringDecoder FDecoder;
    QByteArray FPending;
    bool FAfterCr = false;
};

// The whole view text of a buffer in one call. A multi-byte character left incomplete at the end
// is shown as the replacement character here, while the converter holds it back for the next
// chunk; for any buffer whose last character is complete the two agree.
QString RecvBytesToText(QByteArrayView Bytes);

// True when the font, with the fonts the system falls back on, draws every control picture the
// receive view uses (U+2400 to U+241F and U+2421).
bool FontShowsControlPictures(const QFont &Font);
