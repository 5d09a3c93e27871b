// The holes of a drill layer: each region of its ink one round hole, its diameter from its area.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace tessoval {

// A round hole: its centre from the picture's top-left corner and its diameter, in nanometres.
struct Drill {
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::int64_t diameter = 0;
};

// Diameters are rounded to this step (0.05 mm).
inline constexpr std::int64_t kDrillStepNm = 50'000;

// A region of a drill layer that is no round hole, named by its centre in mm from the picture's top-left corner.
class DrillError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The holes of a plane `width` x `height` pixels (rows of `wordsPerRow` words, column 64k in the top bit) at a
// pitch of `pitchNm`, in the order of their first pixel (rows top to bottom, then columns). Regions are 8-connected
// ink. A region of A pixels is a hole of diameter d = 2 sqrt(A / pi) pixels when each of its boundary pixels (ink
// with a background pixel or the picture's edge beside it) lies within one pixel of the circle of that diameter
// about the region's centre of area; d is then rounded to kDrillStepNm, and is at least one step. Throws
// DrillError ("The drill at 12.70, 3.05 mm is not round") for the first region that is not.
std::vector<Drill> FindDrills(std::span<const std::uint64_t> words, int wordsPerRow, std::int32_t width,
                              std::int32_t height, std::int64_t pitchNm);

// The background pixels of a plane that no path of background (4-connected) joins to the picture's edge: what
// its ink encloses. A board drawn as a line encloses more than its ink.
std::uint64_t EnclosedBackground(std::span<const std::uint64_t> words, int wordsPerRow, std::int32_t width,
                                 std::int32_t height);

}  // namespace tessoval
