// The program-wide records: what to convert with, what has been done, and the About button's colour steps.
#pragma once

#include <cstdint>
#include <limits>

namespace tessoval {

// A colour as 0x00BBGGRR (red in the lowest byte).
using Colour = std::uint32_t;

// The only colour that is ink: RGB 0, 0, 0. Every other colour is background.
inline constexpr Colour InkColour = 0;

// Layer number of the board format; 1..12 have meaning.
using LayerCode = std::uint16_t;
// The board layer: the board's outline, KiCad's Edge.Cuts.
inline constexpr LayerCode kBoardOutline = 11;
// Track width in mil.
using LineWidth = std::uint16_t;

struct ConversionSettings {
    LayerCode layer = 0;
    LineWidth width = 0;
    bool operator==(const ConversionSettings&) const = default;
};

// What is done to a picture before its tracks are found, in this order: the ink test, then ink and background
// swapped inside the picture, then left and right swapped.
struct ArtworkOptions {
    std::uint8_t threshold = 0;  // ink where 299 R + 587 G + 114 B <= 1000 threshold: 0 is pure black only
    bool negative = false;
    bool mirror = false;
    bool operator==(const ArtworkOptions&) const = default;
};

struct UsageStatistics {
    std::int32_t uses = 0;   // start-ups
    std::int32_t files = 0;  // conversions completed
    std::int32_t bytes = 0;  // bytes of board files written
    bool operator==(const UsageStatistics&) const = default;
};

// Red, green and blue increments of the main window's colour cycling.
struct ColourSteps {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    bool operator==(const ColourSteps&) const = default;
};

// Adds to a statistic, stopping at the largest value the file can hold instead of wrapping.
inline std::int32_t SaturatingAdd(std::int32_t value, long long increment)
{
    long long sum = static_cast<long long>(value) + increment;
    if (sum > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    if (sum < std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(sum);
}

}  // namespace tessoval
