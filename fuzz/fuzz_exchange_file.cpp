// The exchange file reader on arbitrary text: it never throws, a refused file names a place inside
// the text, and a file it accepts reads the same again (the reader is a function of the text).
#include "FuzzInput.h"
#include "exchange/HxuExchangeFile.h"
#include "exchange/HxuExchangeMatcher.h"

#include <QDir>

#include <cstddef>
#include <cstdint>

namespace {

// Relative `file:` sends resolve against a folder that does not exist, so that the fuzzer reads
// nothing of the machine's files through them.
const QString FuzzPath = QStringLiteral("/nonexistent-sertavo-fuzz/test.yaml");

int CountLines(const QByteArray &Text)
{
    return int(Text.count('\n')) + 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    const QByteArray Text(reinterpret_cast<const char *>(Data), qsizetype(Size));
    // Absolute `file:` paths would still read the machine's files: leave those inputs alone.
    if (Text.contains("file"))
        return 0;
    TExchangeFile File;
    TExchangeError Error;
    const bool Ok =
        ReadExchangeText(Text, FuzzPath, {{QStringLiteral("v"), QStringLiteral("1")}}, File, Error);
    if (!Ok) {
        FUZZ_CHECK(!Error.Message.isEmpty(), FuzzShow(Text));
        FUZZ_CHECK(Error.Pos.Line >= 0 && Error.Pos.Line <= CountLines(Text) + 1,
                   FuzzShow(Text) + " -> " + Error.Text().toUtf8());
        FUZZ_CHECK(File.Steps.empty() && File.Answers.empty(), FuzzShow(Text));
        return 0;
    }
    FUZZ_CHECK(!File.Steps.empty() || !File.Answers.empty() || Text.contains("steps") ||
                   Text.contains("answers"),
               FuzzShow(Text));
    TExchangeFile Again;
    TExchangeError AgainError;
    FUZZ_CHECK(
        ReadExchangeText(Text, FuzzPath, {{QStringLiteral("v"), QStringLiteral("1")}}, Again, AgainError),
        FuzzShow(Text));
    FUZZ_CHECK(Again.Steps.size() == File.Steps.size() && Again.Answers.size() == File.Answers.size(),
               FuzzShow(Text));
    // Every accepted pattern is usable on data.
    for (const TExchangeStep &Step : File.Steps) {
        if (Step.Action != TExchangeStep::saExpect || Step.Expect.Kind == TExchangePattern::pkText)
            continue;
        QString PatternError;
        qsizetype Offset = 0;
        const QString Filled = SubstituteVars(Step.Expect.Text, File.Vars);
        if (Filled.contains(QLatin1String("${")))
            continue;
        const TExchangeMatcher Matcher = Step.Expect.Kind == TExchangePattern::pkRegex
                                             ? TExchangeMatcher::Regex(Filled, PatternError, Offset)
                                             : TExchangeMatcher::Hex(Filled, PatternError, Offset);
        FUZZ_CHECK(PatternError.isEmpty(), FuzzShow(Text) + " -> " + PatternError.toUtf8());
        Matcher.Find(Text);
    }
    return 0;
}
