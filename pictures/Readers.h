// The readers of each picture kind, each decoding row by row into a canvas. A file that does not decode throws
// PictureError: "Bitmap image is not valid" for the desktop program, "PNG image is not valid" (and so on) for
// the converter; a failed read throws InOutError.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "pictures/BitmapReader.h"
#include "pictures/PictureCanvas.h"

namespace tessoval {

// The error of a kind whose file does not decode: `kind` is "PNG", "GIF", ...
PictureError NotValid(const char* kind);

// Reads a ByteSource front to back.
class ByteStream {
public:
    explicit ByteStream(const ByteSource& source) : source_(source) {}
    std::size_t read(void* out, std::size_t count)
    {
        const std::size_t got = source_.read(at_, out, count);
        at_ += got;
        return got;
    }
    std::uint64_t position() const { return at_; }
    std::uint64_t size() const { return source_.size(); }

private:
    const ByteSource& source_;
    std::uint64_t at_ = 0;
};

// PNG by libpng: every colour type and depth; a 16-bit picture's transparent colour is matched at 16 bits; an
// index past the palette is white; data cut short or corrupt is refused; chunks other than the header, palette,
// transparency and data are passed over unread.
void ReadPng(const ByteSource& file, PictureCanvas& canvas);
// GIF by giflib: the first image on its logical screen, a transparent index transparent, an index past the colour
// table white; no colour table, or image data cut short, is refused. An image beyond 32767 a side is refused;
// one reaching past the screen is cut at its edges, read no further than its last row on the screen.
void ReadGif(const ByteSource& file, PictureCanvas& canvas);
// JPEG by libjpeg: grey, colour and CMYK, turned upright by the Exif orientation; data cut short is refused. At
// most 64 scans ("JPEG image has too many scans"); a picture of many scans whose coefficients, which libjpeg holds
// whole, would take more than 48 MiB is refused saying that it needs more memory.
void ReadJpeg(const ByteSource& file, PictureCanvas& canvas);
// PBM, PGM and PPM, plain and raw, on netpbm's rules: plain PBM digits need no space between them, a comment may
// follow the magic number at once; a sample past the maximum value, a number the file ends in (it may be cut
// short), or data cut short, is refused. The converter's message names the kind by its magic number.
void ReadNetpbm(const ByteSource& file, PictureCanvas& canvas);

}  // namespace tessoval
