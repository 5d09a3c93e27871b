// Windows and OS/2 bitmap files.
#include "pictures/BitmapReader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "io/InOutError.h"
#include "pictures/PictureCanvas.h"

namespace tessoval {

std::size_t MemoryBytes::read(std::uint64_t offset, void* out, std::size_t count) const
{
    if (offset >= size_)
        return 0;
    const std::size_t got = static_cast<std::size_t>(std::min<std::uint64_t>(count, size_ - offset));
    if (got > 0)
        std::memcpy(out, data_ + offset, got);
    return got;
}

FileBytes::FileBytes(int fd) : fd_(fd)
{
    struct stat info;
    if (::fstat(fd, &info) != 0)
        throw InOutError::fromErrno(errno);
    size_ = static_cast<std::uint64_t>(info.st_size);
}

std::size_t FileBytes::read(std::uint64_t offset, void* out, std::size_t count) const
{
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = ::pread(fd_, static_cast<char*>(out) + done, count - done,
                                    static_cast<off_t>(offset + done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw InOutError::fromErrno(errno);
        }
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    // The file has become shorter since it was opened: what it held is gone, never read as zeros.
    if (done < count && offset + done < size_)
        throw InOutError::readBeyondEndOfFile();
    return done;
}

namespace {

constexpr unsigned kRgb = 0;
constexpr unsigned kRle8 = 1;
constexpr unsigned kRle4 = 2;
constexpr unsigned kBitFields = 3;
constexpr std::uint64_t kFileHeader = 14;
constexpr Argb kWhite = 0xFFFFFFFFu;
// Spans kept for comparing with other decoders; a file with more is compared no further.
constexpr std::size_t kMaxNotedSpans = 1 << 16;
// Bytes of rows an uncompressed picture is read in at a time.
constexpr std::uint64_t kRowsRead = 256 << 10;

std::uint32_t U16(const unsigned char* p) { return p[0] | (p[1] << 8); }
std::uint32_t U32(const unsigned char* p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::uint64_t RowBytes(std::int64_t width, unsigned bits)
{
    return (static_cast<std::uint64_t>(width) * bits + 31) / 32 * 4;
}

// One colour channel of a pixel under its mask, brought to 0..255.
class Channel {
public:
    explicit Channel(std::uint32_t mask)
        : mask_(mask), shift_(mask == 0 ? 0 : std::countr_zero(mask)), top_(mask == 0 ? 0 : mask >> shift_) {}
    int operator()(std::uint32_t pixel) const
    {
        if (top_ == 0)
            return 0;
        const std::uint64_t value = (pixel & mask_) >> shift_;
        return static_cast<int>((value * 255 + top_ / 2) / top_);
    }

private:
    std::uint32_t mask_;
    int shift_;
    std::uint64_t top_;
};

void Note(BitmapNotes* notes, std::vector<BitmapNotes::Span>& spans, std::int64_t row, std::int64_t column,
          std::int64_t count)
{
    if (notes == nullptr || count <= 0)
        return;
    if (!spans.empty() && spans.back().row == row && spans.back().column + spans.back().count == column) {
        spans.back().count += static_cast<std::int32_t>(count);
        return;
    }
    if (notes->missing.size() + notes->beyondTable.size() >= kMaxNotedSpans) {
        notes->tooMany = true;
        return;
    }
    spans.push_back({static_cast<std::int32_t>(row), static_cast<std::int32_t>(column),
                     static_cast<std::int32_t>(count)});
}

// The run-length stream, read in blocks.
class StreamReader {
public:
    StreamReader(const ByteSource& file, std::uint64_t start) : file_(file), next_(start) {}
    bool get(unsigned& value)
    {
        if (at_ == end_) {
            end_ = file_.read(next_, block_.data(), block_.size());
            next_ += end_;
            at_ = 0;
            if (end_ == 0)
                return false;
        }
        value = block_[at_++];
        return true;
    }

private:
    const ByteSource& file_;
    std::uint64_t next_;
    std::array<unsigned char, 1 << 16> block_;
    std::size_t at_ = 0;
    std::size_t end_ = 0;
};

// Walks a run-length stream (rows from the bottom), telling `sink` each pixel painted, each span left out and
// each row where a run is cut at the row's end. A jump past the last row ends the picture: nothing after it is
// read. False when the stream ends before the picture does.
template <typename Sink>
bool WalkRunLengths(const ByteSource& file, const BitmapHeader& header, Sink& sink)
{
    StreamReader in(file, header.pixelOffset);
    const bool fourBit = header.compression == kRle4;
    const std::int64_t width = header.width;
    const std::int64_t height = header.height;
    std::int64_t x = 0;
    std::int64_t y = 0;
    auto restOfRow = [&] {
        if (x < width)
            sink.missing(y, x, width - x);
    };
    auto rowsUpTo = [&](std::int64_t end) {
        for (std::int64_t row = y + 1; row < std::min(end, height); ++row)
            sink.missing(row, 0, width);
    };
    auto paint = [&](std::int64_t count, auto indexAt) {
        for (std::int64_t i = 0; i < count && x + i < width; ++i)
            sink.pixel(y, x + i, indexAt(i));
        if (x + count > width)
            sink.cut(y);
        x += count;
    };
    while (y < height) {
        unsigned count;
        unsigned code;
        if (!in.get(count) || !in.get(code))
            return false;
        if (count > 0) {
            paint(count, [&](std::int64_t i) { return fourBit ? (i % 2 == 0 ? code >> 4 : code & 15) : code; });
            continue;
        }
        switch (code) {
        case 0:  // end of line
            restOfRow();
            x = 0;
            ++y;
            break;
        case 1:  // end of bitmap
            restOfRow();
            rowsUpTo(height);
            return true;
        case 2: {  // delta
            unsigned dx;
            unsigned dy;
            if (!in.get(dx) || !in.get(dy))
                return false;
            // dx to the right and dy rows up from where the stream stands.
            if (dy == 0) {
                if (x < width)
                    sink.missing(y, x, std::min<std::int64_t>(dx, width - x));
            } else {
                restOfRow();
                rowsUpTo(y + dy);
                if (y + dy >= height) {
                    sink.cut(y);
                    return true;
                }
                y += dy;
                sink.missing(y, 0, std::min<std::int64_t>(x + dx, width));
            }
            x += dx;
            break;
        }
        default: {  // `code` pixels as they are, padded to an even number of bytes
            const unsigned bytes = fourBit ? (code + 1) / 2 : code;
            std::array<unsigned char, 256> literal{};
            for (unsigned i = 0; i < (bytes + 1) / 2 * 2; ++i) {
                unsigned value;
                if (!in.get(value))
                    return false;
                literal[i] = static_cast<unsigned char>(value);
            }
            paint(code, [&](std::int64_t i) {
                const unsigned byte = literal[static_cast<std::size_t>(fourBit ? i / 2 : i)];
                return fourBit ? (i % 2 == 0 ? byte >> 4 : byte & 15) : byte;
            });
            break;
        }
        }
    }
    return true;
}

// The first walk: is the stream whole, which indices does it use, does it leave pixels out.
struct RunLengthSurvey {
    std::array<bool, 256> used = {};
    bool anyMissing = false;
    void pixel(std::int64_t, std::int64_t, unsigned index) { used[index] = true; }
    void missing(std::int64_t, std::int64_t, std::int64_t count) { anyMissing = anyMissing || count > 0; }
    void cut(std::int64_t) {}
};

// The second walk paints one row at a time into the canvas, rows from the bottom of the file as they come; every
// pixel the stream leaves out, and every row it skips, is `blank` (white).
template <typename Pixel>
class RunLengthPainter {
public:
    RunLengthPainter(PictureCanvas& canvas, const std::vector<Pixel>& values, Pixel blank, const BitmapHeader& header,
                     BitmapNotes* notes)
        : canvas_(canvas), values_(values), blank_(blank), tableSize_(header.table.size()), height_(header.height),
          notes_(notes), row_(static_cast<std::size_t>(header.width), blank)
    {
    }
    void pixel(std::int64_t y, std::int64_t x, unsigned index)
    {
        moveTo(y);
        row_[static_cast<std::size_t>(x)] = values_[index];
        if (index >= tableSize_ && notes_ != nullptr)
            Note(notes_, notes_->beyondTable, height_ - 1 - y, x, 1);
    }
    void missing(std::int64_t y, std::int64_t x, std::int64_t count)
    {
        moveTo(y);
        if (notes_ != nullptr)
            Note(notes_, notes_->missing, height_ - 1 - y, x, count);
    }
    void cut(std::int64_t y)
    {
        if (notes_ != nullptr && notes_->cutRowsFrom < 0)
            notes_->cutRowsFrom = static_cast<std::int32_t>(height_ - 1 - y);
    }
    // Puts the row being painted and blank rows up to the top.
    void finish() { moveTo(height_); }

private:
    void moveTo(std::int64_t y)
    {
        while (at_ < y) {
            if (at_ >= 0)
                canvas_.putRow(static_cast<int>(height_ - 1 - at_), row_.data());
            std::fill(row_.begin(), row_.end(), blank_);
            ++at_;
        }
    }

    PictureCanvas& canvas_;
    const std::vector<Pixel>& values_;
    Pixel blank_;
    std::size_t tableSize_;
    std::int64_t height_;
    BitmapNotes* notes_;
    std::vector<Pixel> row_;
    std::int64_t at_ = -1;  // the file row being painted
};

bool ReadRunLengths(const ByteSource& file, const BitmapHeader& header, PictureCanvas& canvas, BitmapNotes* notes)
{
    RunLengthSurvey survey;
    if (!WalkRunLengths(file, header, survey))
        return false;
    const std::size_t tableSize = header.table.size();
    auto shown = [&](unsigned index) { return index < tableSize ? header.table[index] | 0xFF000000u : kWhite; };
    const int width = static_cast<int>(header.width);
    const int height = static_cast<int>(header.height);
    // Pixels left out take an index whose colour is white: the one past the table, a white entry, or an entry no
    // pixel uses, made white.
    int blank = -1;
    if (survey.anyMissing) {
        if (tableSize < 256)
            blank = static_cast<int>(tableSize);
        for (int i = 0; i < 256 && blank < 0; ++i)
            if (survey.used[static_cast<std::size_t>(i)] && shown(static_cast<unsigned>(i)) == kWhite)
                blank = i;
        for (int i = 0; i < 256 && blank < 0; ++i)
            if (!survey.used[static_cast<std::size_t>(i)])
                blank = i;
    }
    if (survey.anyMissing && blank < 0) {
        // Every entry used and none white: the pixels are put as colours, so those left out are white.
        std::vector<Argb> colours(256);
        for (unsigned i = 0; i < 256; ++i)
            colours[i] = shown(i);
        canvas.begin(width, height, PictureCanvas::Format::Rgb);
        RunLengthPainter<Argb> painter(canvas, colours, kWhite, header, notes);
        WalkRunLengths(file, header, painter);
        painter.finish();
        return true;
    }
    // The canvas sees only the colours the picture shows: entries no pixel uses take a colour that is there.
    Argb filler = kWhite;
    for (unsigned i = 0; i < 256; ++i)
        if (survey.used[i]) {
            filler = shown(i);
            break;
        }
    std::vector<Argb> palette(256);
    std::vector<unsigned char> indices(256);
    for (unsigned i = 0; i < 256; ++i) {
        palette[i] = survey.used[i] ? shown(i) : filler;
        indices[i] = static_cast<unsigned char>(i);
    }
    if (blank >= 0)
        palette[static_cast<std::size_t>(blank)] = kWhite;
    canvas.begin(width, height, PictureCanvas::Format::Indexed, palette);
    RunLengthPainter<unsigned char> painter(canvas, indices, static_cast<unsigned char>(std::max(blank, 0)), header,
                                            notes);
    WalkRunLengths(file, header, painter);
    painter.finish();
    return true;
}

// Calls `row(fileRow, bytes)` for each row of uncompressed pixel data, from the first in the file; a last row
// that ends without its padding is padded with zeros.
template <typename Row>
void ForEachRow(const ByteSource& file, const BitmapHeader& header, Row row)
{
    const std::uint64_t rowBytes = RowBytes(header.width, header.bits);
    const std::int64_t height = header.height;
    // Rows are read many at a time: one read of a few hundred kilobytes instead of one a row.
    const std::int64_t rowsPerRead = std::max<std::int64_t>(1, static_cast<std::int64_t>(kRowsRead / rowBytes));
    std::vector<unsigned char> rows(static_cast<std::size_t>(std::min(rowsPerRead, height) * rowBytes));
    for (std::int64_t fileRow = 0; fileRow < height; fileRow += rowsPerRead) {
        const std::int64_t count = std::min(rowsPerRead, height - fileRow);
        const auto size = static_cast<std::size_t>(count * rowBytes);
        const std::size_t got =
            file.read(header.pixelOffset + static_cast<std::uint64_t>(fileRow) * rowBytes, rows.data(), size);
        std::memset(rows.data() + got, 0, size - got);
        for (std::int64_t i = 0; i < count; ++i)
            row(fileRow + i, rows.data() + i * rowBytes);
    }
}

bool ReadRows(const ByteSource& file, const BitmapHeader& header, PictureCanvas& canvas, BitmapNotes* notes)
{
    const int width = static_cast<int>(header.width);
    const int height = static_cast<int>(header.height);
    const unsigned bits = header.bits;
    const std::size_t tableSize = header.table.size();
    const Channel red(header.masks[0]);
    const Channel green(header.masks[1]);
    const Channel blue(header.masks[2]);
    const Channel alpha(header.masks[3]);
    auto pixelAt = [&](const unsigned char* row, int x) {
        return bits == 16 ? U16(row + x * 2) : U32(row + x * 4);
    };
    // Alpha 0 everywhere: the fourth byte is unused and the picture is opaque. Found by reading the file once
    // more, not by holding the picture.
    bool withAlpha = false;
    if (header.alpha)
        ForEachRow(file, header, [&](std::int64_t, const unsigned char* row) {
            for (int x = 0; x < width && !withAlpha; ++x)
                withAlpha = alpha(pixelAt(row, x)) != 0;
        });
    auto lineOf = [&](std::int64_t fileRow) {
        return static_cast<int>(header.topDown ? fileRow : height - 1 - fileRow);
    };
    auto noteIndices = [&](int y, const unsigned char* indices) {
        if (notes == nullptr)
            return;
        for (int x = 0; x < width; ++x)
            if (indices[x] >= tableSize)
                Note(notes, notes->beyondTable, y, x, 1);
    };
    if (bits <= 8) {
        std::vector<Argb> table(header.table);
        for (Argb& colour : table)
            colour |= 0xFF000000u;
        canvas.begin(width, height, PictureCanvas::Format::Indexed, table, 1 << bits);
        std::vector<unsigned char> indices(static_cast<std::size_t>(width));
        ForEachRow(file, header, [&](std::int64_t fileRow, const unsigned char* row) {
            const int y = lineOf(fileRow);
            if (bits == 1) {
                canvas.putBitRow(y, row);
                if (notes != nullptr && tableSize < 2) {
                    for (int x = 0; x < width; ++x)
                        indices[static_cast<std::size_t>(x)] =
                            static_cast<unsigned char>((row[x >> 3] >> (7 - (x & 7))) & 1);
                    noteIndices(y, indices.data());
                }
                return;
            }
            const unsigned char* values = row;
            if (bits == 4) {
                for (int x = 0; x < width; ++x)
                    indices[static_cast<std::size_t>(x)] =
                        static_cast<unsigned char>(x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 15);
                values = indices.data();
            }
            canvas.putRow(y, values);
            noteIndices(y, values);
        });
        return true;
    }
    canvas.begin(width, height, withAlpha ? PictureCanvas::Format::Argb : PictureCanvas::Format::Rgb);
    std::vector<Argb> colours(static_cast<std::size_t>(width));
    ForEachRow(file, header, [&](std::int64_t fileRow, const unsigned char* row) {
        for (int x = 0; x < width; ++x) {
            Argb& out = colours[static_cast<std::size_t>(x)];
            if (bits == 24) {
                const unsigned char* pixel = row + x * 3;
                out = ArgbOf(pixel[2], pixel[1], pixel[0]);
            } else {
                const std::uint32_t pixel = pixelAt(row, x);
                out = ArgbOf(red(pixel), green(pixel), blue(pixel), withAlpha ? alpha(pixel) : 255);
            }
        }
        canvas.putRow(lineOf(fileRow), colours.data());
    });
    return true;
}

}  // namespace

namespace {

// The headers' own facts, beside the fields BitmapHeader keeps.
struct HeaderLayout {
    enum class Kind { Core, Os2, Windows } kind = Kind::Windows;
    std::uint32_t infoSize = 0;
    std::uint64_t offBits = 0;       // the file header's offset of the pixels, 0 for none given
    std::uint32_t planes = 0;
    std::uint32_t coloursUsed = 0;
    std::uint64_t headerEnd = 0;     // where the colour table starts
    std::uint64_t entryBytes = 4;    // bytes a colour table entry
};

// The file header and the info header's fields, from the first `got` bytes of the file; false where the file is
// no bitmap whose header this reader knows.
bool ReadFields(const unsigned char* head, std::size_t got, BitmapHeader& result, HeaderLayout& layout)
{
    using Kind = HeaderLayout::Kind;
    if (got < kFileHeader + 4 || head[0] != 'B' || head[1] != 'M')
        return false;
    layout.offBits = U32(head + 10);
    const unsigned char* info = head + kFileHeader;
    layout.infoSize = U32(info);
    const std::uint32_t infoSize = layout.infoSize;
    if (infoSize == 12)
        layout.kind = Kind::Core;
    else if (infoSize == 40 || infoSize == 52 || infoSize == 56 || infoSize == 108 || infoSize == 124)
        layout.kind = Kind::Windows;
    else if (infoSize >= 16 && infoSize <= 64)
        layout.kind = Kind::Os2;
    else
        return false;
    if (got < kFileHeader + infoSize)
        return false;
    layout.headerEnd = kFileHeader + infoSize;
    if (layout.kind == Kind::Core) {
        result.width = U16(info + 4);
        result.height = U16(info + 6);
        layout.planes = U16(info + 8);
        result.bits = U16(info + 10);
        layout.entryBytes = 3;
    } else {
        // An OS/2 2.x header may stop after any field; the fields it leaves out are 0.
        result.width = static_cast<std::int32_t>(U32(info + 4));
        result.height = static_cast<std::int32_t>(U32(info + 8));
        layout.planes = U16(info + 12);
        result.bits = U16(info + 14);
        result.compression = infoSize >= 20 ? U32(info + 16) : 0;
        layout.coloursUsed = infoSize >= 36 ? U32(info + 32) : 0;
    }
    if (layout.kind != Kind::Core && result.height < 0) {
        result.topDown = true;
        result.height = -result.height;
    }
    return true;
}

// Whether the size, the planes, the depth and the compression are ones whose pixels this reader reads.
bool IsReadableFormat(const BitmapHeader& result, const HeaderLayout& layout)
{
    const unsigned bits = result.bits;
    const unsigned compression = result.compression;
    if (result.width <= 0 || result.height <= 0 || layout.planes != 1)
        return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return false;
    // OS/2 uses 3 and 4 for Huffman and 24-bit run-length coding, which are not read.
    const bool known = compression == kRgb || (compression == kRle8 && bits == 8) ||
                       (compression == kRle4 && bits == 4) ||
                       (compression == kBitFields && layout.kind == HeaderLayout::Kind::Windows &&
                        (bits == 16 || bits == 32));
    return known && !(result.topDown && compression != kRgb && compression != kBitFields);
}

// The channel masks: bit fields as the header gives them (a 40-byte header has them after it), each one run of
// bits and no two overlapping, else those of the depth. False where the bit fields are not valid.
bool ReadMasks(const unsigned char* head, std::size_t got, BitmapHeader& result, HeaderLayout& layout)
{
    const unsigned bits = result.bits;
    if (result.compression != kBitFields) {
        if (bits == 16) {
            result.masks[0] = 0x7C00;
            result.masks[1] = 0x03E0;
            result.masks[2] = 0x001F;
        } else if (bits == 32) {
            result.masks[0] = 0x00FF0000;
            result.masks[1] = 0x0000FF00;
            result.masks[2] = 0x000000FF;
        }
        return true;
    }
    const unsigned char* masks = head + kFileHeader + 40;
    if (layout.infoSize == 40) {
        layout.headerEnd += 12;
        if (got < layout.headerEnd)
            return false;
    }
    // Only the pixel's own bits count.
    const std::uint32_t pixelBits = bits == 32 ? ~std::uint32_t{0} : (std::uint32_t{1} << bits) - 1;
    std::uint32_t taken = 0;
    for (int i = 0; i < (layout.infoSize >= 56 ? 4 : 3); ++i) {
        const std::uint32_t mask = U32(masks + 4 * i) & pixelBits;
        const std::uint32_t run = mask == 0 ? 0 : mask >> std::countr_zero(mask);
        if ((run & (run + 1)) != 0 || (mask & taken) != 0)
            return false;
        taken |= mask;
        result.masks[i] = mask;
    }
    result.alpha = result.masks[3] != 0;
    return true;
}

// The colour table (one to eight bits a pixel) and where the pixels start (set where Valid): Invalid for an offset into the
// headers, Incomplete for a table the file cuts short, else Valid.
BitmapHeader::Verdict ReadColourTable(const ByteSource& file, BitmapHeader& result, const HeaderLayout& layout)
{
    const std::uint64_t offBits = layout.offBits;
    const std::uint64_t headerEnd = layout.headerEnd;
    const std::uint64_t entryBytes = layout.entryBytes;
    // An offset of 0 means straight after the colour table; one into the headers is not a place for pixels.
    const bool offsetInHeaders = offBits == 0;
    if (offBits != 0 && offBits < headerEnd)
        return BitmapHeader::Verdict::Invalid;
    if (result.bits > 8) {
        result.pixelOffset = offsetInHeaders ? headerEnd : offBits;
        return BitmapHeader::Verdict::Valid;
    }
    // A table longer than the depth needs is fine; its first entries are the ones used. One that the pixel data's
    // offset cuts short is as long as it is.
    const std::uint64_t declared =
        layout.coloursUsed != 0 && layout.kind != HeaderLayout::Kind::Core ? layout.coloursUsed : 1u << result.bits;
    std::uint64_t entries = std::min<std::uint64_t>(declared, 1u << result.bits);
    if (!offsetInHeaders)
        entries = std::min(entries, (offBits - headerEnd) / entryBytes);
    if (headerEnd + entries * entryBytes > file.size())
        return BitmapHeader::Verdict::Incomplete;
    result.pixelOffset = offsetInHeaders ? headerEnd + declared * entryBytes : offBits;
    std::vector<unsigned char> table(static_cast<std::size_t>(entries * entryBytes));
    file.read(headerEnd, table.data(), table.size());
    for (std::size_t i = 0; i < entries; ++i) {
        const unsigned char* entry = table.data() + i * entryBytes;
        result.table.push_back(ArgbOf(entry[2], entry[1], entry[0]));
    }
    return BitmapHeader::Verdict::Valid;
}

// Whether the file holds the pixel data from its offset on: uncompressed rows all there, the last one maybe
// without its padding. Run-length data is judged as it is read.
bool PixelDataIsThere(const BitmapHeader& result, std::uint64_t size)
{
    if (result.pixelOffset > size)
        return false;
    if (result.compression == kRle8 || result.compression == kRle4)
        return true;
    const std::uint64_t rowBytes = RowBytes(result.width, result.bits);
    const std::uint64_t lastRow = (static_cast<std::uint64_t>(result.width) * result.bits + 7) / 8;
    return (static_cast<std::uint64_t>(result.height) - 1) * rowBytes + lastRow <= size - result.pixelOffset;
}

}  // namespace

BitmapHeader ReadBitmapHeader(const ByteSource& file)
{
    BitmapHeader result;
    std::array<unsigned char, kFileHeader + 124 + 12> head{};
    const std::size_t got = file.read(0, head.data(), head.size());
    HeaderLayout layout;
    if (!ReadFields(head.data(), got, result, layout) || !IsReadableFormat(result, layout))
        return result;
    if (result.width > 32767 || result.height > 32767) {
        result.verdict = BitmapHeader::Verdict::TooLarge;
        return result;
    }
    if (!ReadMasks(head.data(), got, result, layout))
        return result;
    result.verdict = ReadColourTable(file, result, layout);
    if (result.verdict != BitmapHeader::Verdict::Valid)
        return result;
    result.verdict = PixelDataIsThere(result, file.size()) ? BitmapHeader::Verdict::Valid
                                                           : BitmapHeader::Verdict::Incomplete;
    return result;
}

bool ReadBitmap(const ByteSource& file, const BitmapHeader& header, PictureCanvas& canvas, BitmapNotes* notes)
{
    if (header.compression == kRle8 || header.compression == kRle4)
        return ReadRunLengths(file, header, canvas, notes);
    return ReadRows(file, header, canvas, notes);
}

PixelBuffer DecodeBitmap(const ByteSource& file, const BitmapHeader& header, BitmapNotes* notes)
{
    PictureCanvas canvas;
    if (!ReadBitmap(file, header, canvas, notes))
        return PixelBuffer();
    const Picture picture = canvas.finish();
    return picture.image();
}

}  // namespace tessoval
