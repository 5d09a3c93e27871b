// Bitmap file checks.
#include "platform/picture/BitmapCheck.h"

#include <cstring>

namespace tessoval {
namespace {

// Follows a bitmap held in memory from its headers to the end of its pixel data and produces a
// verdict, not an image. CheckBitmap starts from an Invalid result, so each early return rejects
// the file. It works out where the colour table ends, then either measures the padded rows or lets
// WalkRunLengths step through the stream and collect the spans it leaves out. Spans gathered
// before a stream proves broken stay in the result, so the verdict has to be looked at first.
std::uint32_t u16(const unsigned char* p) { return p[0] | (p[1] << 8); }
std::uint32_t u32(const unsigned char* p)
{
    // The top byte is widened before the shift, since 0x80 or more shifted by 24 does not fit a
    // signed int.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

constexpr std::uint32_t kRgb = 0;
constexpr std::uint32_t kRle8 = 1;
constexpr std::uint32_t kRle4 = 2;
constexpr std::uint32_t kBitFields = 3;

// Walks a run-length encoded stream; false when it overruns a row or the picture, or ends before the picture.
bool WalkRunLengths(const unsigned char* p, const unsigned char* end, bool fourBit, std::int64_t width,
                    std::int64_t height, std::vector<BitmapCheck::Span>& skipped)
{
    // x may equal width: the row is then full but its end-of-line code has not been read yet.
    std::int64_t x = 0;
    std::int64_t y = 0;  // from the bottom
    // Turns a bottom-up row into a top-down one: with height 10, row 0 becomes 9. Empty spans are
    // dropped, so a full row adds nothing.
    auto skip = [&](std::int64_t row, std::int64_t from, std::int64_t count) {
        if (count > 0)
            skipped.push_back({static_cast<std::int32_t>(height - 1 - row), static_cast<std::int32_t>(from),
                               static_cast<std::int32_t>(count)});
    };
    auto skipRest = [&] {
        skip(y, x, width - x);
        for (std::int64_t row = y + 1; row < height; ++row)
            skip(row, 0, width);
    };
    // Painting alone does not end the walk. The last row still needs an end-of-line, a delta or an
    // end-of-bitmap code.
    while (y < height) {
        if (end - p < 2)
            return false;
        const unsigned count = p[0];
        const unsigned code = p[1];
        p += 2;
        if (count > 0) {
            if (x + count > width)
                return false;
            x += count;
            continue;
        }
        switch (code) {
        case 0:  // end of line
            skip(y, x, width - x);
            x = 0;
            ++y;
            break;
        case 1:  // end of bitmap
            skipRest();
            return true;
        case 2: {  // delta
            if (end - p < 2)
                return false;
            const std::int64_t dx = p[0];
            const std::int64_t dy = p[1];
            p += 2;
            // A delta may leave the picture at the top only by landing on column 0 of the row just
            // past the last one, which ends the loop. Any other column there would make a span in
            // a row that does not exist.
            if (x + dx > width || y + dy > height || (dy > 0 && y + dy == height && x + dx > 0))
                return false;
            if (dy == 0) {
                skip(y, x, dx);
            } else {
                // With width 10, a delta of (3, 2) from x 4, y 1 skips columns 4 to 9 of row 1,
                // all of row 2 and columns 0 to 6 of row 3.
                skip(y, x, width - x);
                for (std::int64_t row = y + 1; row < y + dy; ++row)
                    skip(row, 0, width);
                skip(y + dy, 0, x + dx);
            }
            x += dx;
            y += dy;
            break;
        }
        default: {  // absolute run of `code` pixels, padded to an even number of bytes
            const std::int64_t bytes = fourBit ? (code + 1) / 2 : code;
            // Five 4-bit pixels take 3 bytes and are padded to 4; five 8-bit pixels take 5 and are
            // padded to 6.
            const std::int64_t padded = (bytes + 1) & ~std::int64_t{1};
            if (x + code > width || end - p < padded)
                return false;
            p += padded;
            x += code;
            break;
        }
        }
    }
    return true;
}

}  // namespace

BitmapCheck CheckBitmap(const unsigned char* data, std::size_t size)
{
    BitmapCheck result;
    constexpr std::size_t kFileHeader = 14;
    if (size < kFileHeader + 12 || data[0] != 'B' || data[1] != 'M')
        return result;
    const std::uint32_t offBits = u32(data + 10);
    const unsigned char* info = data + kFileHeader;
    const std::uint32_t infoSize = u32(info);
    if (infoSize != 12 && infoSize != 40 && infoSize != 52 && infoSize != 56 && infoSize != 108 &&
        infoSize != 124)
        return result;
    // Past this test every header field read below lies inside the data.
    if (size < kFileHeader + infoSize)
        return result;

    std::int64_t width;
    std::int64_t height;
    std::uint32_t planes;
    std::uint32_t bitCount;
    std::uint32_t compression = kRgb;
    std::uint32_t coloursUsed = 0;
    std::size_t paletteEntry = 4;
    std::size_t afterHeader = kFileHeader + infoSize;
    if (infoSize == 12) {
        width = u16(info + 4);
        height = u16(info + 6);
        planes = u16(info + 8);
        bitCount = u16(info + 10);
        paletteEntry = 3;
    } else {
        width = static_cast<std::int32_t>(u32(info + 4));
        height = static_cast<std::int32_t>(u32(info + 8));
        planes = u16(info + 12);
        bitCount = u16(info + 14);
        compression = u32(info + 16);
        coloursUsed = u32(info + 32);
        // A 40-byte header has its three masks behind it, which moves the colour table 12 bytes
        // on.
        if (infoSize == 40 && compression == kBitFields)
            afterHeader += 12;
    }
    const bool topDown = height < 0;
    if (topDown)
        height = -height;
    if (width <= 0 || height <= 0 || planes != 1)
        return result;
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
        return result;
    const bool known = compression == kRgb || (compression == kRle8 && bitCount == 8) ||
                       (compression == kRle4 && bitCount == 4) ||
                       (compression == kBitFields && (bitCount == 16 || bitCount == 32));
    if (!known || (topDown && compression != kRgb && compression != kBitFields))
        return result;
    // Set before the size limit is applied, so a TooLarge result still tells the dimensions.
    result.width = width;
    result.height = height;
    if (width > 32767 || height > 32767) {
        result.verdict = BitmapCheck::Verdict::TooLarge;
        return result;
    }

    std::size_t paletteEnd = afterHeader;
    if (bitCount <= 8) {
        const std::uint32_t maxColours = 1u << bitCount;
        if (coloursUsed > maxColours)
            return result;
        paletteEnd += (coloursUsed != 0 ? coloursUsed : maxColours) * paletteEntry;
    }
    if (paletteEnd > size || offBits > size)
        return result;
    // An offset that points before the end of the colour table, 0 included, gives way to that end.
    const std::size_t dataStart = offBits > paletteEnd ? offBits : paletteEnd;

    if (compression == kRle8 || compression == kRle4) {
        if (!WalkRunLengths(data + dataStart, data + size, compression == kRle4, width, height, result.skipped))
            return result;
    } else {
        // Rows are padded to 4 bytes: 10 pixels of 24 bits are 30 bytes, stored as 32.
        const std::uint64_t rowBytes = ((static_cast<std::uint64_t>(width) * bitCount + 31) / 32) * 4;
        if (rowBytes * static_cast<std::uint64_t>(height) > size - dataStart)
            return result;
    }
    result.verdict = BitmapCheck::Verdict::Valid;
    return result;
}

}  // namespace tessoval
