// libFuzzer: bytes as a small picture through the outline tracer and the joining of holes, checked by the oracle.
#include "tests/fuzz/OutlineTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    tessoval::fuzz::TraceOutlineBytes(data, size);
    return 0;
}
