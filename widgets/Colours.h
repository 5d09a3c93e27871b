// Colours as the old platform numbered them: 0x00BBGGRR, red in the lowest byte.
#pragma once

#include <QColor>
#include <cstdint>

namespace tessoval {

struct TColor {
    std::uint32_t value = 0;

    constexpr std::uint8_t red() const { return value & 0xFF; }
    constexpr std::uint8_t green() const { return (value >> 8) & 0xFF; }
    constexpr std::uint8_t blue() const { return (value >> 16) & 0xFF; }
    QColor toQColor() const { return QColor(red(), green(), blue()); }
    static constexpr TColor fromRgb(std::uint8_t r, std::uint8_t g, std::uint8_t b)
    {
        return TColor{static_cast<std::uint32_t>(r) | (static_cast<std::uint32_t>(g) << 8) |
                      (static_cast<std::uint32_t>(b) << 16)};
    }
    constexpr bool operator==(const TColor&) const = default;
};

// The sixteen standard colours.
inline constexpr TColor clBlack{0x000000};
inline constexpr TColor clMaroon{0x000080};
inline constexpr TColor clGreen{0x008000};
inline constexpr TColor clOlive{0x008080};
inline constexpr TColor clNavy{0x800000};
inline constexpr TColor clPurple{0x800080};
inline constexpr TColor clTeal{0x808000};
inline constexpr TColor clGray{0x808080};
inline constexpr TColor clSilver{0xC0C0C0};
inline constexpr TColor clRed{0x0000FF};
inline constexpr TColor clLime{0x00FF00};
inline constexpr TColor clYellow{0x00FFFF};
inline constexpr TColor clBlue{0xFF0000};
inline constexpr TColor clFuchsia{0xFF00FF};
inline constexpr TColor clAqua{0xFFFF00};
inline constexpr TColor clWhite{0xFFFFFF};

}  // namespace tessoval
