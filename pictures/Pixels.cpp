// Rows of pixels held without Qt.
#include "pictures/Pixels.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

namespace tessoval {
namespace {

std::uint64_t NextKey()
{
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

}  // namespace

PixelBuffer& PixelBuffer::operator=(PixelBuffer&& other) noexcept
{
    if (this != &other) {
        owner_ = std::move(other.owner_);
        rows_ = std::exchange(other.rows_, nullptr);
        writable_ = std::exchange(other.writable_, nullptr);
        width_ = std::exchange(other.width_, 0);
        height_ = std::exchange(other.height_, 0);
        bytesPerLine_ = std::exchange(other.bytesPerLine_, 0);
        format_ = std::exchange(other.format_, Format::Mono);
        table_ = std::move(other.table_);
        other.table_.clear();
        key_ = std::exchange(other.key_, 0);
    }
    return *this;
}

int PixelBuffer::depthOf(Format format)
{
    switch (format) {
    case Format::Mono: return 1;
    case Format::Indexed8:
    case Format::Grey8: return 8;
    case Format::Rgb888: return 24;
    case Format::Rgb32:
    case Format::Argb32: return 32;
    }
    return 32;
}

PixelBuffer PixelBuffer::allocate(int width, int height, Format format)
{
    PixelBuffer buffer;
    if (width <= 0 || height <= 0)
        return buffer;
    const std::uint64_t bytesPerLine = ((static_cast<std::uint64_t>(width) * depthOf(format) + 31) / 32) * 4;
    const std::uint64_t size = bytesPerLine * static_cast<std::uint64_t>(height);
    if (size > static_cast<std::uint64_t>(std::numeric_limits<std::ptrdiff_t>::max()))
        return buffer;
    std::shared_ptr<std::uint8_t[]> rows(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(size)]);
    if (!rows)
        return buffer;
    buffer.writable_ = rows.get();
    buffer.rows_ = rows.get();
    buffer.owner_ = std::move(rows);
    buffer.width_ = width;
    buffer.height_ = height;
    buffer.bytesPerLine_ = static_cast<std::ptrdiff_t>(bytesPerLine);
    buffer.format_ = format;
    buffer.key_ = NextKey();
    return buffer;
}

PixelBuffer PixelBuffer::view(std::shared_ptr<const void> owner, const std::uint8_t* rows, int width, int height,
                              std::ptrdiff_t bytesPerLine, Format format)
{
    PixelBuffer buffer;
    if (rows == nullptr || width <= 0 || height <= 0)
        return buffer;
    buffer.owner_ = std::move(owner);
    buffer.rows_ = rows;
    buffer.width_ = width;
    buffer.height_ = height;
    buffer.bytesPerLine_ = bytesPerLine;
    buffer.format_ = format;
    buffer.key_ = NextKey();
    return buffer;
}

void PixelBuffer::fillBytes(std::uint8_t byte)
{
    if (writable_ != nullptr)
        std::memset(writable_, byte, static_cast<std::size_t>(bytesPerLine_) * static_cast<std::size_t>(height_));
}

void PixelBuffer::fillPixels(Argb colour)
{
    if (writable_ == nullptr)
        return;
    for (int y = 0; y < height_; ++y) {
        auto* line = reinterpret_cast<Argb*>(scanLine(y));
        std::fill(line, line + width_, colour);
    }
}

Argb PixelBuffer::pixel(int x, int y) const
{
    const std::uint8_t* line = constScanLine(y);
    auto entry = [this](unsigned index) {
        return index < table_.size() ? table_[index] : Argb{0};
    };
    switch (format_) {
    case Format::Mono: return entry((line[x >> 3] >> (7 - (x & 7))) & 1u);
    case Format::Indexed8: return entry(line[x]);
    case Format::Grey8: return ArgbOf(line[x], line[x], line[x]);
    case Format::Rgb32: return reinterpret_cast<const Argb*>(line)[x] | 0xFF000000u;
    case Format::Argb32: return reinterpret_cast<const Argb*>(line)[x];
    case Format::Rgb888: return ArgbOf(line[3 * x], line[3 * x + 1], line[3 * x + 2]);
    }
    return 0;
}

}  // namespace tessoval
