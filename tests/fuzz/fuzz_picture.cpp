// libFuzzer: picture bytes through decoding (every kind's reader), extraction and the board writer. Inputs of a
// few thousand bytes at most, so a worker runs hundreds a second; larger files found are replayed by the tests.
#include "tests/fuzz/FuzzTargets.h"

namespace {
constexpr std::size_t kMaxFuzzedBytes = 4096;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size <= kMaxFuzzedBytes)
        tessoval::fuzz::ConvertPictureBytes(data, size);
    return 0;
}
