// libFuzzer: picture bytes through decoding (every kind's reader), extraction and the board writer. Inputs of a
// few thousand bytes and pictures of a few hundred pixels a side at most, gm's reading compared for a share of the
// bitmaps, so a worker runs hundreds a second; larger files and pictures found are replayed by the tests in full.
#include "tests/fuzz/FuzzTargets.h"

namespace {
constexpr std::size_t kMaxFuzzedBytes = 4096;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size <= kMaxFuzzedBytes)
        tessoval::fuzz::FuzzPictureBytes(data, size);
    return 0;
}
