// Renders a capture file through the traffic logger, as the tester's log pane would receive it, and
// writes every finished line to stdout as UTF-8.
//
//   logger_bench <capture file> <format code: TXT | HX4 | HX8 | H16 | B01> [block size]
//
// The data reaches the logger in blocks of the given size (default 4096 bytes, a typical read of
// a channel), with the tester's date options: time of day with milliseconds.

#include "logging/HxuLogger.h"

#include <QFile>
#include <QStringEncoder>

#include <cstdio>
#include <vector>

namespace {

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
        const size_t need = size_t(FEncoder.requiredSpace(Line.size())) + 1;
        if (FUsed + need > FBuffer.size())
            Flush();
        if (need > FBuffer.size())
            FBuffer.resize(need);
        char *end = FEncoder.appendToBuffer(FBuffer.data() + FUsed, Line);
        *end++ = '\n';
        FUsed = size_t(end - FBuffer.data());
    }

private:
    QStringEncoder FEncoder{QStringEncoder::Utf8};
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
