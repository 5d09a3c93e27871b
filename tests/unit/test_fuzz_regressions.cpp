// Replays the fuzzers' seeds and every input they ever found crashing or hanging.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "tests/fuzz/FuzzTargets.h"
#include "tests/fuzz/OutlineTarget.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> Contents(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

template <class Target>
int Replay(const char* kind, Target target)
{
    int replayed = 0;
    for (const char* folder : {"corpus", "regressions"}) {
        const fs::path root = fs::path(TESSOVAL_FUZZ_DIR) / folder / kind;
        if (!fs::exists(root))
            continue;
        for (const auto& entry : fs::directory_iterator(root)) {
            if (!entry.is_regular_file())
                continue;
            SCOPED_TRACE(entry.path().string());
            const std::vector<std::uint8_t> bytes = Contents(entry.path());
            target(bytes.data(), bytes.size());
            ++replayed;
        }
    }
    return replayed;
}

TEST(FuzzRegressions, SettingsInputsReadWithoutFault)
{
    EXPECT_GT(Replay("settings", tessoval::fuzz::ReadSettingsBytes), 0);
}

TEST(FuzzRegressions, PictureInputsConvertWithoutFault)
{
    EXPECT_GT(Replay("picture", tessoval::fuzz::ConvertPictureBytes), 0);
}

TEST(FuzzRegressions, OutlineInputsTraceExactly)
{
    EXPECT_GT(Replay("outlines", tessoval::fuzz::TraceOutlineBytes), 0);
}

}  // namespace
