// Times the send composer's caret escapes on a multi-line text made of "^A" pairs, the worst case
// (every second character starts an escape), against the conversion of the same text to bytes,
// which every send does whether the caret box is on or off.
//
//   caret_bench [megabytes...]     (default: 1 4)
//
// Prints the median of 5 runs in milliseconds for each size. Linear work keeps the ratio to the
// reference about constant as the size grows; quadratic work makes it grow with the size.

#include "tester/HxuSendText.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Lines of 38 "^A" pairs and CR LF: 78 characters a line, as a pasted text would have.
QString CaretText(qsizetype Size)
{
    const QString Line = QString(QStringLiteral("^A")).repeated(38) + QStringLiteral("\r\n");
    QString Text;
    Text.reserve(Size + Line.size());
    while (Text.size() < Size)
        Text += Line;
    Text.truncate(Size);
    return Text;
}

double MedianMs(const std::function<qsizetype()> &Work)
{
    std::vector<double> Times;
    qsizetype Sink = 0;
    for (int Run = 0; Run < 5; ++Run) {
        QElapsedTimer Timer;
        Timer.start();
        Sink += Work();
        Times.push_back(double(Timer.nsecsElapsed()) / 1e6);
    }
    std::sort(Times.begin(), Times.end());
    if (Sink < 0) // keeps the work from being optimised away
        std::puts("");
    return Times[Times.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<int> Sizes;
    for (int I = 1; I < argc; ++I)
        Sizes.push_back(std::max(1, std::atoi(argv[I])));
    if (Sizes.empty())
        Sizes = {1, 4};
    std::printf("%-6s %16s %16s %20s %8s\n", "size", "escapes (text)", "escapes (bytes)",
                "reference (to bytes)", "ratio");
    for (int Mb : Sizes) {
        const QString Text = CaretText(qsizetype(Mb) * 1024 * 1024);
        const QByteArray Bytes = TextToAnsiBytes(Text);
        const double TextMs = MedianMs([&] { return ReplaceCaretEscapes(Text).size(); });
        const double BytesMs = MedianMs([&] { return ReplaceCaretEscapes(Bytes).size(); });
        const double ReferenceMs = MedianMs([&] { return TextToAnsiBytes(Text).size(); });
        std::printf("%3d MB %13.1f ms %13.1f ms %17.1f ms %8.2f\n", Mb, TextMs, BytesMs, ReferenceMs,
                    (TextMs + BytesMs) / ReferenceMs);
    }
    return 0;
}
