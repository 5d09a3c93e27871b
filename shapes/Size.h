// Lengths on the nanometre grid: the pitch of an outline's pixel, the size options that choose it, and their
// exact decimal texts.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tessoval {

// A length in whole nanometres.
using Nanometres = std::int64_t;

inline constexpr Nanometres kNanometresPerMil = 25'400;
inline constexpr Nanometres kNanometresPerMm = 1'000'000;
inline constexpr Nanometres kNanometresPerInch = 25'400'000;

// The pitches an outline may have: 1 µm to 25.4 mm.
inline constexpr Nanometres kMinPitch = 1'000;
inline constexpr Nanometres kMaxPitch = 25'400'000;

// A length that cannot be a pitch: "Pitch must be between 0.001 mm and 25.4 mm".
class SizeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A number with "mm", "mil" or "in" after it ("25mm", "2mil", "0.5in"); a bare number is mm. The number is
// decimal digits with at most one point, no sign, no exponent; it is rounded to the nearest nanometre (halves
// away from zero). Nothing for any other text, for zero, and for lengths beyond 1 km.
std::optional<Nanometres> ParseLength(std::string_view text);

// How the user chose an outline's size.
struct SizeChoice {
    enum class Kind { Width, Pitch, Size, Dpi };
    Kind kind = Kind::Width;  // one track width a pixel
    Nanometres length = 0;    // the pitch (Pitch) or the picture's width (Size)
    std::int64_t dpi = 0;     // pixels an inch (Dpi)
    bool operator==(const SizeChoice&) const = default;
};

// The pitch the choice gives a picture `pictureWidth` pixels wide at tracks of `trackWidth` mil: the width
// (t mil), the pitch itself, round(LEN / W) for a size (the width's for a picture of no width: nothing to size),
// round(25.4 mm / N) for a DPI. Throws SizeError when it falls outside kMinPitch .. kMaxPitch.
Nanometres PitchOf(const SizeChoice& choice, std::int32_t pictureWidth, std::int32_t trackWidth);

// "Pitch must be between 0.001 mm and 25.4 mm" unless 1 µm <= pitch <= 25.4 mm.
void CheckPitch(Nanometres pitch);

// A length in mm as an exact decimal with as few digits as it needs (at most six decimals): "25", "0.0508",
// "-0.000001".
std::string MillimetreText(Nanometres length);

}  // namespace tessoval
