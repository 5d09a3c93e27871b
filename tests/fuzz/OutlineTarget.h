// What the outline fuzzer feeds: bytes as a small picture, traced and checked against the oracle, and traced in
// strips against the one-thread tracer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/OutlineOracle.h"

namespace tessoval::fuzz {

// The first two bytes give the width and the height (1 to 40 each), the bits of the rest the ink, row by row;
// bits past the end are background. Any fault of the loops or of a region's joined loop aborts, as does any
// difference of the picture traced in strips of every height and joined from the one-thread tracer's regions.
inline void TraceOutlineBytes(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return;
    testing::InkGrid grid;
    grid.width = 1 + data[0] % 40;
    grid.height = 1 + data[1] % 40;
    for (int p = 0; p < grid.width * grid.height; ++p) {
        const std::size_t byte = 2 + static_cast<std::size_t>(p / 8);
        grid.ink.push_back(byte < size && ((data[byte] >> (p % 8)) & 1));
    }
    const testing::Traced traced = testing::Trace(grid);
    std::string fault = testing::OutlineFault(grid, traced);
    if (fault.empty())
        fault = testing::FractureFaults(grid, traced);
    if (fault.empty())
        fault = testing::StripFault(grid);
    if (!fault.empty()) {
        std::fprintf(stderr, "outlines: %s\n", fault.c_str());
        std::abort();
    }
}

}  // namespace tessoval::fuzz
