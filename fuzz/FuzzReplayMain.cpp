// Runs a fuzz target over files and folders of inputs, once each, without the fuzzing engine: the
// regression check of the test build, so a committed crash input stays fixed.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int *Argc, char ***Argv);

namespace fs = std::filesystem;

namespace {

bool RunFile(const fs::path &Path)
{
    std::ifstream File(Path, std::ios::binary);
    if (!File) {
        std::fprintf(stderr, "cannot read %s\n", Path.c_str());
        return false;
    }
    const std::vector<char> Bytes{std::istreambuf_iterator<char>(File), std::istreambuf_iterator<char>()};
    std::fprintf(stderr, "input %s (%zu bytes)\n", Path.c_str(), Bytes.size());
    // A copy of exactly the input's size, so that ASan sees a read past its end.
    std::vector<uint8_t> Input(Bytes.begin(), Bytes.end());
    LLVMFuzzerTestOneInput(Input.empty() ? nullptr : Input.data(), Input.size());
    return true;
}

} // namespace

int main(int Argc, char **Argv)
{
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&Argc, &Argv);
    int Runs = 0;
    bool Ok = true;
    for (int I = 1; I < Argc; ++I) {
        const fs::path Path(Argv[I]);
        std::vector<fs::path> Files;
        if (fs::is_directory(Path)) {
            for (const auto &Entry : fs::directory_iterator(Path))
                if (Entry.is_regular_file())
                    Files.push_back(Entry.path());
        } else {
            Files.push_back(Path);
        }
        std::sort(Files.begin(), Files.end());
        for (const auto &File : Files) {
            Ok = RunFile(File) && Ok;
            ++Runs;
        }
    }
    std::printf("%d inputs replayed%s\n", Runs, Ok ? "" : ", some unreadable");
    return Ok && Runs > 0 ? 0 : 1;
}
