// Lengths on the nanometre grid.
#include "shapes/Size.h"

#include <array>
#include <cctype>
#include <utility>

#include "shapes/DecimalText.h"

namespace tessoval {
namespace {

bool EndsWithIgnoringCase(std::string_view text, std::string_view end)
{
    if (text.size() < end.size())
        return false;
    text.remove_prefix(text.size() - end.size());
    for (std::size_t i = 0; i < end.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != end[i])
            return false;
    return true;
}

// Rounds numerator / denominator (both positive) to the nearest whole number, halves up.
std::int64_t RoundedQuotient(std::int64_t numerator, std::int64_t denominator)
{
    return (numerator + denominator / 2) / denominator;
}

}  // namespace

std::optional<Nanometres> ParseLength(std::string_view text)
{
    // No unit's name ends another's, so the order they are tried in does not matter.
    static constexpr std::array<std::pair<std::string_view, Nanometres>, 3> units = {
        std::pair{std::string_view("mil"), kNanometresPerMil}, std::pair{std::string_view("mm"), kNanometresPerMm},
        std::pair{std::string_view("in"), kNanometresPerInch}};
    Nanometres unit = kNanometresPerMm;
    for (const auto& [name, size] : units)
        if (EndsWithIgnoringCase(text, name)) {
            text.remove_suffix(name.size());
            unit = size;
            break;
        }
    // The number as a whole count of 10^-18 of its unit: exact for every decimal written with eighteen digits
    // after the point; further digits are dropped, which moves the length by less than 10^-10 nm.
    constexpr int kDigits = 18;
    constexpr std::int64_t kLimit = std::int64_t{1'000'000'000'000};  // 1 km in nm, far beyond any pitch
    std::int64_t whole = 0;
    __int128 fraction = 0;  // of 10^kDigits
    int decimals = 0;
    bool point = false;
    bool digits = false;
    for (char c : text) {
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9')
            return std::nullopt;
        digits = true;
        const int digit = c - '0';
        if (!point) {
            whole = whole * 10 + digit;
            if (whole > kLimit)
                return std::nullopt;
        } else if (decimals < kDigits) {
            fraction = fraction * 10 + digit;
            ++decimals;
        }
    }
    if (!digits)
        return std::nullopt;
    __int128 scale = 1;
    for (int i = 0; i < kDigits; ++i)
        scale *= 10;
    for (int i = decimals; i < kDigits; ++i)
        fraction *= 10;
    // length = (whole + fraction / 10^18) unit, rounded to the nanometre, halves up.
    const __int128 scaled = static_cast<__int128>(whole) * scale + fraction;
    const __int128 nanometres = (scaled * unit + scale / 2) / scale;
    if (nanometres <= 0 || nanometres > kLimit)
        return std::nullopt;
    return static_cast<Nanometres>(nanometres);
}

void CheckPitch(Nanometres pitch)
{
    if (pitch < kMinPitch || pitch > kMaxPitch)
        throw SizeError("Pitch must be between 0.001 mm and 25.4 mm");
}

Nanometres PitchOf(const SizeChoice& choice, std::int32_t pictureWidth, std::int32_t trackWidth)
{
    Nanometres pitch = 0;
    switch (choice.kind) {
    case SizeChoice::Kind::Width:
        pitch = Nanometres{trackWidth} * kNanometresPerMil;
        break;
    case SizeChoice::Kind::Pitch:
        pitch = choice.length;
        break;
    case SizeChoice::Kind::Size:
        // A picture of no width (no ink, cropped) has nothing to size: it keeps the width's pitch.
        pitch = pictureWidth > 0 ? RoundedQuotient(choice.length, pictureWidth)
                                 : Nanometres{trackWidth} * kNanometresPerMil;
        break;
    case SizeChoice::Kind::Dpi:
        pitch = choice.dpi > 0 ? RoundedQuotient(kNanometresPerInch, choice.dpi) : 0;
        break;
    }
    CheckPitch(pitch);
    return pitch;
}

std::string MillimetreText(Nanometres length)
{
    char text[24];
    return std::string(text, PutDecimal(text, length, 6));
}

}  // namespace tessoval
