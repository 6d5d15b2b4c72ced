// Bytes from a device or peer turned into the text of the receive view: chunk by chunk, cut at any
// point, they give the text of the whole buffer converted at once.
#include "FuzzInput.h"
#include "tester/HxuRecvText.h"

#include <algorithm>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    TFuzzInput In(Data, Size);
    // The low four bits: how many cuts; bit 0x80: Latin-1 instead of UTF-8.
    const uint8_t First = In.Byte();
    const TTextDecoding Decoding = First & 0x80 ? TTextDecoding::tdLatin1 : TTextDecoding::tdUtf8;
    std::vector<uint16_t> Cuts(First % 16);
    for (uint16_t &Cut : Cuts)
        Cut = In.Number<uint16_t>();
    // The converter holds back a character that the next chunk may complete; a last byte that is
    // a character of its own makes both sides see the same end.
    const QByteArray Bytes = In.Rest() + 'z';

    for (uint16_t &Cut : Cuts)
        Cut = uint16_t(Cut % (Bytes.size() + 1));
    std::sort(Cuts.begin(), Cuts.end());
    Cuts.push_back(uint16_t(Bytes.size()));

    TRecvTextConverter Converter(Decoding);
    QString Chunked;
    qsizetype From = 0;
    for (const uint16_t Cut : Cuts) {
        Chunked += Converter.Append(QByteArrayView(Bytes).sliced(From, Cut - From));
        From = Cut;
    }
    const QString Whole = RecvBytesToText(Bytes, Decoding);
    FUZZ_CHECK(Chunked == Whole,
               FuzzShow(Bytes) + "\nchunked " + FuzzShow(Chunked) + "\nwhole   " + FuzzShow(Whole));

    // Only line feeds break lines; no other control character reaches the view, so a NUL or an
    // escape sequence from the peer cannot cut or restyle the text.
    for (const QChar Ch : Whole)
        FUZZ_CHECK(Ch == QLatin1Char('\n') || (Ch.unicode() >= 0x20 && Ch.unicode() != 0x7F),
                   FuzzShow(Bytes) + " -> " + FuzzShow(Whole));
    // One line break for each CR LF, lone CR and lone LF.
    const qsizetype Breaks = Bytes.count('\n') + Bytes.count('\r') - Bytes.count("\r\n");
    FUZZ_CHECK(Whole.count(QLatin1Char('\n')) == Breaks, FuzzShow(Bytes) + " -> " + FuzzShow(Whole));
    // Latin-1 gives one character a byte (a CR LF pair one break); UTF-8 never the replacement
    // character for a byte that is no text: such bytes are hex escapes.
    if (Decoding == TTextDecoding::tdLatin1)
        FUZZ_CHECK(Whole.size() == Bytes.size() - Bytes.count("\r\n"),
                   FuzzShow(Bytes) + " -> " + FuzzShow(Whole));
    else
        FUZZ_CHECK(Whole.count(QChar(0xFFFD)) == Bytes.count("\xEF\xBF\xBD"),
                   FuzzShow(Bytes) + " -> " + FuzzShow(Whole));

    // "Leeren" forgets a CR left at the end, so the next LF is a line of its own.
    Converter.Append("\r");
    Converter.Clear();
    FUZZ_CHECK(Converter.Append(Bytes) == Whole, FuzzShow(Bytes));
    return 0;
}
