// libFuzzer: the settings reader over arbitrary bytes.
#include "tests/fuzz/FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    tessoval::fuzz::ReadSettingsBytes(data, size);
    return 0;
}
