// Windows and OS/2 bitmaps, read without Qt's reader: the header is judged before any pixel is read, the pixels
// are read row by row straight into the picture, and pixels that are not in the file never become ink.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pictures/Pixels.h"

namespace tessoval {

class PictureCanvas;

// Random access to the bytes of a picture file.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t size() const = 0;
    // Reads up to `count` bytes at `offset` and returns how many there were; throws InOutError on a read failure.
    virtual std::size_t read(std::uint64_t offset, void* out, std::size_t count) const = 0;
};

class MemoryBytes final : public ByteSource {
public:
    MemoryBytes(const void* data, std::size_t size) : data_(static_cast<const unsigned char*>(data)), size_(size) {}
    std::uint64_t size() const override { return size_; }
    std::size_t read(std::uint64_t offset, void* out, std::size_t count) const override;

private:
    const unsigned char* data_;
    std::size_t size_;
};

// An open regular file, read where asked; the descriptor stays the caller's.
class FileBytes final : public ByteSource {
public:
    explicit FileBytes(int fd);
    std::uint64_t size() const override { return size_; }
    std::size_t read(std::uint64_t offset, void* out, std::size_t count) const override;

private:
    int fd_;
    std::uint64_t size_ = 0;
};

struct BitmapHeader {
    // Incomplete: the fields are read, but the colour table or the pixel data ends before they say.
    enum class Verdict { Valid, Invalid, TooLarge, Incomplete };
    Verdict verdict = Verdict::Invalid;
    std::int64_t width = 0;
    std::int64_t height = 0;
    bool topDown = false;
    unsigned bits = 0;
    unsigned compression = 0;  // 0 none, 1 RLE8, 2 RLE4, 3 bit fields
    std::vector<Argb> table;   // as the file gives it, at most 1 << bits entries
    std::uint32_t masks[4] = {};  // red, green, blue, alpha (16 and 32 bits a pixel)
    bool alpha = false;           // the file gives an alpha mask
    std::uint64_t pixelOffset = 0;
};

// Reads the file and info headers and the colour table, and checks that uncompressed pixel data is all there.
// A side beyond 32767 is TooLarge; a header a careful decoder would not read is Invalid.
BitmapHeader ReadBitmapHeader(const ByteSource& file);

// Where the bitmap rules of this reader part from what other decoders do, for comparing with them.
struct BitmapNotes {
    struct Span {
        std::int32_t row;  // from the top
        std::int32_t column;
        std::int32_t count;
    };
    std::vector<Span> missing;      // pixels the file leaves out (background here, anything elsewhere)
    std::vector<Span> beyondTable;  // colour indices past the colour table (white here)
    std::int32_t cutRowsFrom = -1;  // rows from this one up to the top follow a run cut at its row's end
    bool tooMany = false;           // more spans than were kept
};

// Decodes a valid header's pixels row by row into the canvas, never holding the picture at its own depth: one
// to eight bits a pixel as indices into the table (past it white), 16, 24 and 32 bits as colours, with alpha
// where the file gives alpha that is not 0 everywhere (the file is then read twice). A run-length picture's
// pixels left out are white. Returns false for pixel data the reader refuses (a run-length stream that ends
// before the picture does); throws InOutError on a read failure.
bool ReadBitmap(const ByteSource& file, const BitmapHeader& header, PictureCanvas& canvas,
                BitmapNotes* notes = nullptr);

// The same into the picture as the desktop program shows it (for comparing with other decoders); a null picture
// where ReadBitmap returns false.
PixelBuffer DecodeBitmap(const ByteSource& file, const BitmapHeader& header, BitmapNotes* notes = nullptr);

}  // namespace tessoval
