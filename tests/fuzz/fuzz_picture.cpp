// libFuzzer: picture bytes through decoding, extraction and the board writer.
#include "tests/fuzz/FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    tessoval::fuzz::ConvertPictureBytes(data, size);
    return 0;
}
