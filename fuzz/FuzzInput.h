#pragma once

// Shared pieces of the fuzz targets: a reader that carves one input into the values a target
// needs, and the check that turns a broken property into a crash the fuzzer keeps.

#include <QByteArray>
#include <QString>
#include <QStringDecoder>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

// UTF-8 as the stores read it: a leading U+FEFF is text, not a byte-order mark.
inline QString FuzzDecode(const QByteArray &Bytes)
{
    QStringDecoder Decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return Decoder.decode(Bytes);
}

// Splits an input into pieces at the byte 0xFF, which never occurs in UTF-8 text, so a seed stays
// readable: "Section\xffKey\xffValue". Single bytes and numbers come from the front of the rest.
// An exhausted input gives empty pieces and zero bytes.
class TFuzzInput
{
public:
    TFuzzInput(const uint8_t *Data, size_t Size) : FData(Data), FSize(Size) {}

    bool AtEnd() const { return FPos >= FSize; }
    uint8_t Byte() { return AtEnd() ? 0 : FData[FPos++]; }
    template <typename T> T Number()
    {
        T Value{};
        auto *Bytes = reinterpret_cast<uint8_t *>(&Value);
        for (size_t I = 0; I < sizeof(T); ++I)
            Bytes[I] = Byte();
        return Value;
    }
    QByteArray Piece()
    {
        const size_t Start = FPos;
        while (FPos < FSize && FData[FPos] != 0xFF)
            ++FPos;
        QByteArray Result(reinterpret_cast<const char *>(FData + Start), qsizetype(FPos - Start));
        if (FPos < FSize)
            ++FPos;
        return Result;
    }
    // Always valid UTF-16: broken UTF-8 decodes to replacement characters.
    QString Text() { return FuzzDecode(Piece()); }
    QByteArray Rest()
    {
        QByteArray Result(reinterpret_cast<const char *>(FData + FPos), qsizetype(FSize - FPos));
        FPos = FSize;
        return Result;
    }

private:
    const uint8_t *FData;
    size_t FSize;
    size_t FPos = 0;
};

// Quoted, with every code unit outside printable ASCII as \uXXXX, so a report shows what broke.
inline QByteArray FuzzShow(const QString &Text)
{
    QByteArray Out("\"");
    for (const QChar Ch : Text) {
        const char16_t C = Ch.unicode();
        if (C >= 0x20 && C < 0x7F && C != u'"' && C != u'\\')
            Out += char(C);
        else
            Out += QStringLiteral("\\u%1").arg(unsigned(C), 4, 16, QLatin1Char('0')).toLatin1();
    }
    return Out + '"';
}

inline QByteArray FuzzShow(const QByteArray &Bytes)
{
    return '[' + Bytes.toHex(' ') + ']';
}

[[noreturn]] inline void FuzzFail(const char *File, int Line, const char *Condition, const QByteArray &Detail)
{
    std::fprintf(stderr, "%s:%d: property broken: %s\n%s\n", File, Line, Condition, Detail.constData());
    std::abort();
}

// Detail is only built when the property is broken.
#define FUZZ_CHECK(Condition, Detail)                                                                        \
    do {                                                                                                     \
        if (!(Condition))                                                                                    \
            FuzzFail(__FILE__, __LINE__, #Condition, (Detail));                                              \
    } while (false)
