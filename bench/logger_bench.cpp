// Renders a capture file through the traffic logger, as the tester's log pane would receive it, and
// writes every finished line to stdout as UTF-8.
//
//   logger_bench <capture file> <format code: TXT | HX4 | HX8 | H16 | B01> [block size]
//
// The data reaches the logger in blocks of the given size (default 4096 bytes, a typical read of
// a channel), with the tester's date options: time of day with milliseconds.

#include "logging/HxuLogger.h"

#include <QFile>

#include <cstdio>
#include <tmmintrin.h>
#include <vector>

namespace {

// UTF-16 to UTF-8 for the log lines. Qt's encoder takes a branch per character outside ASCII, and
// half of a random dump's character column is Latin-1; here eight units below U+0800 are encoded
// at once (the compaction of simdutf), the rest one by one.
struct TCompactTable
{
    quint8 Shuffle[256][16];
    quint8 Length[256];
    constexpr TCompactTable() : Shuffle{}, Length{}
    {
        for (int mask = 0; mask < 256; ++mask) {
            int n = 0;
            for (int k = 0; k < 8; ++k) {
                Shuffle[mask][n++] = quint8(2 * k);
                if (mask & (1 << k))
                    Shuffle[mask][n++] = quint8(2 * k + 1);
            }
            Length[mask] = quint8(n);
            while (n < 16)
                Shuffle[mask][n++] = 0x80;
        }
    }
};
constexpr TCompactTable Compact;

char *EncodeUnits(char *out, const char16_t *in, qsizetype &i, qsizetype end, qsizetype n)
{
    for (; i < end; ++i) {
        char32_t c = in[i];
        if (c < 0x80) {
            *out++ = char(c);
        } else if (c < 0x800) {
            *out++ = char(0xC0 | (c >> 6));
            *out++ = char(0x80 | (c & 0x3F));
        } else if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && in[i + 1] >= 0xDC00 && in[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (in[++i] - 0xDC00);
            *out++ = char(0xF0 | (c >> 18));
            *out++ = char(0x80 | ((c >> 12) & 0x3F));
            *out++ = char(0x80 | ((c >> 6) & 0x3F));
            *out++ = char(0x80 | (c & 0x3F));
        } else if (c >= 0xD800 && c < 0xE000) {
            *out++ = '?'; // a lone surrogate, as Qt's encoder writes it
        } else {
            *out++ = char(0xE0 | (c >> 12));
            *out++ = char(0x80 | ((c >> 6) & 0x3F));
            *out++ = char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Needs 16 bytes of room beyond the encoded text.
__attribute__((target("ssse3"))) char *EncodeUtf8Ssse3(char *out, const char16_t *in, qsizetype n)
{
    const __m128i above7FF = _mm_set1_epi16(qint16(0xF800));
    const __m128i above7F = _mm_set1_epi16(qint16(0xFF80));
    const __m128i zero = _mm_setzero_si128();
    qsizetype i = 0;
    while (i + 8 <= n) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(v, above7FF), zero)) != 0xFFFF) {
            out = EncodeUnits(out, in, i, i + 8, n);
            continue;
        }
        const __m128i two =
            _mm_xor_si128(_mm_cmpeq_epi16(_mm_and_si128(v, above7F), zero), _mm_set1_epi16(-1));
        const __m128i lead2 = _mm_or_si128(_mm_srli_epi16(v, 6), _mm_set1_epi16(0xC0));
        const __m128i lead = _mm_or_si128(_mm_and_si128(two, lead2), _mm_andnot_si128(two, v));
        const __m128i cont = _mm_or_si128(_mm_and_si128(v, _mm_set1_epi16(0x3F)), _mm_set1_epi16(0x80));
        const __m128i pairs = _mm_or_si128(lead, _mm_slli_epi16(cont, 8));
        const int mask = _mm_movemask_epi8(_mm_packs_epi16(two, zero));
        const __m128i shuffle = _mm_loadu_si128(reinterpret_cast<const __m128i *>(Compact.Shuffle[mask]));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_shuffle_epi8(pairs, shuffle));
        out += Compact.Length[mask];
        i += 8;
    }
    return EncodeUnits(out, in, i, n, n);
}

char *EncodeUtf8Plain(char *out, const char16_t *in, qsizetype n)
{
    qsizetype i = 0;
    return EncodeUnits(out, in, i, n, n);
}

using TEncodeFunc = char *(*)(char *, const char16_t *, qsizetype);
const TEncodeFunc EncodeUtf8 = __builtin_cpu_supports("ssse3") ? EncodeUtf8Ssse3 : EncodeUtf8Plain;

class TStdoutLogger : public TLogger
{
public:
    TStdoutLogger() : FBuffer(1 << 20) {}
    ~TStdoutLogger() override { Flush(); }

    void Flush()
    {
        if (FUsed > 0)
            std::fwrite(FBuffer.data(), 1, FUsed, stdout);
        FUsed = 0;
    }

protected:
    void WriteLine(const QString &Line, TLogType) override
    {
        // Three bytes a unit at most, and room for the last sixteen-byte store.
        const size_t need = size_t(Line.size()) * 3 + 17;
        if (FUsed + need > FBuffer.size())
            Flush();
        if (need > FBuffer.size())
            FBuffer.resize(need);
        char *end = EncodeUtf8(FBuffer.data() + FUsed, reinterpret_cast<const char16_t *>(Line.constData()),
                               Line.size());
        *end++ = '\n';
        FUsed = size_t(end - FBuffer.data());
    }

private:
    std::vector<char> FBuffer;
    size_t FUsed = 0;
};

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <capture file> <TXT|HX4|HX8|H16|B01> [block size]\n", argv[0]);
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    // Mapped rather than read: the copy into memory is not what is measured.
    const qsizetype size = file.size();
    const uchar *mapped = size > 0 ? file.map(0, size) : nullptr;
    if (size > 0 && !mapped) {
        std::fprintf(stderr, "cannot map %s\n", argv[1]);
        return 1;
    }
    const TLogDataFormat format = StrToLogDataFormat(QString::fromLatin1(argv[2]));
    const qsizetype block = argc > 3 ? qMax(1, QByteArray(argv[3]).toInt()) : 4096;

    TStdoutLogger logger;
    logger.SetLogDataFormat(format);
    logger.SetLogDateOptions(TLogDateOptions{ldTime, ldTimeMillisec});
    for (qsizetype at = 0; at < size; at += block)
        logger.LogData(mapped + at, qMin(block, size - at), ltReceive);
    logger.Flush();
    return std::fflush(stdout) == 0 ? 0 : 1;
}
