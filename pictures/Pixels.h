// Pixels held without Qt: a colour as 0xAARRGGBB (the layout of Qt's QRgb, so the programs that show a picture
// hand its rows to Qt without a copy), and rows of pixels in one of the formats a picture is kept in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace tessoval {

// A colour with straight alpha, 0xAARRGGBB.
using Argb = std::uint32_t;

constexpr Argb kWhiteArgb = 0xFFFFFFFFu;

// Each channel is taken modulo 256, as Qt's qRgba takes it.
constexpr Argb ArgbOf(int red, int green, int blue, int alpha = 255)
{
    return ((static_cast<Argb>(alpha) & 0xFFu) << 24) | ((static_cast<Argb>(red) & 0xFFu) << 16) |
           ((static_cast<Argb>(green) & 0xFFu) << 8) | (static_cast<Argb>(blue) & 0xFFu);
}
constexpr int RedOf(Argb colour) { return static_cast<int>((colour >> 16) & 0xFFu); }
constexpr int GreenOf(Argb colour) { return static_cast<int>((colour >> 8) & 0xFFu); }
constexpr int BlueOf(Argb colour) { return static_cast<int>(colour & 0xFFu); }
constexpr int AlphaOf(Argb colour) { return static_cast<int>(colour >> 24); }

// Rows of pixels, top row first, each row padded to a multiple of four bytes. Copies share the rows: a buffer
// is written only by the one that made it, before it hands out copies.
class PixelBuffer {
public:
    // Mono: one bit a pixel, the leftmost in the top bit, an index into the colour table; Indexed8: one byte
    // index a pixel; Grey8: one byte grey level; Rgb32: 0xFFRRGGBB a pixel; Argb32: Argb a pixel; Rgb888: three
    // bytes R, G, B a pixel.
    enum class Format { Mono, Indexed8, Grey8, Rgb32, Argb32, Rgb888 };

    PixelBuffer() = default;
    PixelBuffer(const PixelBuffer&) = default;
    PixelBuffer& operator=(const PixelBuffer&) = default;
    // What is moved from is left null.
    PixelBuffer(PixelBuffer&& other) noexcept { *this = std::move(other); }
    PixelBuffer& operator=(PixelBuffer&& other) noexcept;
    // Fresh rows of this size, their bytes unset; a null buffer where memory cannot hold them or a side is not
    // positive.
    static PixelBuffer allocate(int width, int height, Format format);
    // Rows held by someone else and kept alive by `owner` for as long as a copy of the buffer lives.
    static PixelBuffer view(std::shared_ptr<const void> owner, const std::uint8_t* rows, int width, int height,
                            std::ptrdiff_t bytesPerLine, Format format);

    bool isNull() const { return rows_ == nullptr; }
    int width() const { return width_; }
    int height() const { return height_; }
    Format format() const { return format_; }
    std::ptrdiff_t bytesPerLine() const { return bytesPerLine_; }
    // Bits a pixel: 1, 8, 24 or 32.
    static int depthOf(Format format);

    // Mono and Indexed8: the colours the indices stand for.
    const std::vector<Argb>& colourTable() const { return table_; }
    void setColourTable(std::vector<Argb> table) { table_ = std::move(table); }

    const std::uint8_t* constBits() const { return rows_; }
    const std::uint8_t* constScanLine(int y) const { return rows_ + static_cast<std::ptrdiff_t>(y) * bytesPerLine_; }
    // A row to write, of a buffer made by allocate().
    std::uint8_t* scanLine(int y) { return writable_ + static_cast<std::ptrdiff_t>(y) * bytesPerLine_; }
    // Every byte of every row set to `byte`; every pixel of a 32-bit buffer to `colour`.
    void fillBytes(std::uint8_t byte);
    void fillPixels(Argb colour);

    // The colour at a position inside the buffer, as Qt's QImage::pixel reads it: a table entry for Mono and
    // Indexed8 (0 past the table), opaque grey for Grey8, opaque for Rgb32 and Rgb888.
    Argb pixel(int x, int y) const;

    // Whether no other copy of the buffer holds its rows.
    bool isDetached() const { return owner_.use_count() <= 1; }
    // The same for copies of one buffer, another for every buffer made.
    std::uint64_t key() const { return key_; }

private:
    std::shared_ptr<const void> owner_;
    const std::uint8_t* rows_ = nullptr;
    std::uint8_t* writable_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    std::ptrdiff_t bytesPerLine_ = 0;
    Format format_ = Format::Mono;
    std::vector<Argb> table_;
    std::uint64_t key_ = 0;
};

}  // namespace tessoval
