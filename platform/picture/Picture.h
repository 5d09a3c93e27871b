// A picture loaded from a file by its extension, read as a PixelSource: per pixel, or as packed ink words (the
// fast path of the extraction). Windows bitmaps are read by the bitmap reader, other kinds by Qt's readers. The
// decoded picture is kept in its own packed format: one bit a pixel stays one bit.
#pragma once

#include <QImage>
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "conversion/Ink.h"

namespace tessoval {

// A picture that cannot be loaded or read; the text is the one the user is shown.
class PictureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Picture final : public PixelSource {
public:
    enum class Kind { Bitmap, Icon };

    // The largest width and height a board file can describe.
    static constexpr int kMaxSide = 32767;
    // What reading a pixel of a picture that is not a bitmap throws.
    static constexpr const char* kNotABitmap = "Can only modify an image if it contains a bitmap";

    // Loads by extension: bmp, dib, png, gif, pbm, pgm, ppm are bitmaps; ico, cur icons; wmf, emf metafiles
    // (refused: "Metafile is not valid"); anything else "Unknown picture file extension (.ext)". Only a regular
    // file is opened (else "File access denied"). The header is judged first: a side beyond 32767 is "Picture is
    // larger than 32767 x 32767 pixels", a decoded picture beyond 2 GiB "Picture is too large to load". A file
    // that does not decode, or whose pixel data is cut short, gives "Bitmap image is not valid". File failures
    // throw InOutError ("File not found", ...).
    static Picture load(const std::string& path);
    // Decodes picture bytes of a kind named by its extension (without the dot), as load() does.
    static Picture decode(const QByteArray& bytes, const std::string& extension);
    // A bitmap of the given size holding nothing but background.
    static Picture blank(int width, int height);
    // A picture drawn in code.
    static Picture fromImage(QImage image, Kind kind = Kind::Bitmap) { return Picture(std::move(image), kind); }

    Kind kind() const { return kind_; }
    const QImage& image() const { return image_; }

    std::int16_t width() const override { return static_cast<std::int16_t>(width_); }
    std::int16_t height() const override { return static_cast<std::int16_t>(height_); }
    // The colour as shown and converted, 0x00BBGGRR; outside the picture 0xFFFFFFFF. An icon throws "Can only
    // modify an image if it contains a bitmap".
    Colour colour(int x, int y) const override;
    // Columns first .. first+count-1 of the row (all inside the picture) as shown and converted: a colour with
    // alpha laid over white, (v*a + 255*(255-a) + 127) / 255 for each of R, G, B; an index beyond the colour
    // table white. The ink of a pixel is this colour being black; options for artwork start from it.
    void shownColours(int row, int first, int count, Colour* out) const;
    // That part of the picture as it is shown, clipped to the picture: costs the part, not the picture.
    QImage shownPart(const QRect& area) const;

    // Which shown colours are ink at a threshold, as IsInk tells: threshold 0 is black alone (the plain ink
    // test) and 255 takes every colour.
    class InkTest {
    public:
        std::uint8_t threshold() const { return threshold_; }

    private:
        friend class Picture;
        std::uint8_t threshold_ = 0;
        std::uint64_t inkEntries_[4] = {};  // indexed and one-bit pictures: the table entries that are ink
    };
    InkTest inkTest(std::uint8_t threshold) const;

    // Columns 64k .. 64k+63 of the row as ink bits by the test, column 64k in the top bit. Bitmaps only.
    std::uint64_t inkWord(int row, int word, const InkTest& test) const;

    // The ink of the plain ink test as packed rows, read as inkWord(row, word) reads them: one-bit bitmaps only,
    // other pictures give nothing.
    std::optional<PackedInk> packedInk() const
    {
        if (kind_ != Kind::Bitmap || layout_ != Layout::OneBit)
            return std::nullopt;
        return PackedInk{bits_, bytesPerLine_, monoInkIfSet_, monoInkIfClear_};
    }

    // Columns 64k .. 64k+63 of the row as ink bits, column 64k in the top bit. Bitmaps only.
    std::uint64_t inkWord(int row, int word) const
    {
        if (layout_ == Layout::OneBit)
            return PackedInkWord(PackedInk{bits_, bytesPerLine_, monoInkIfSet_, monoInkIfClear_}, width_, row, word);
        const uchar* line = bits_ + static_cast<std::ptrdiff_t>(row) * bytesPerLine_;
        const int count = std::min(64, width_ - word * 64);
        const std::uint64_t keep = ~std::uint64_t{0} << (64 - count);
        return wideInkWord(line, word * 64, count) & keep;
    }

private:
    enum class Layout { OneBit, Indexed, Grey, Rgb, Argb, Rgb888 };
    Picture(QImage image, Kind kind);
    std::uint64_t wideInkWord(const uchar* line, int first, int count) const;

    QImage image_;
    Layout layout_ = Layout::OneBit;
    const uchar* bits_ = nullptr;
    qsizetype bytesPerLine_ = 0;
    Kind kind_ = Kind::Bitmap;
    int width_ = 0;
    int height_ = 0;
    // The colour table as shown, and which of its entries are ink (indexed and one-bit pictures).
    std::array<QRgb, 256> shownTable_ = {};
    std::uint64_t inkEntries_[4] = {};
    std::uint64_t monoInkIfSet_ = 0;
    std::uint64_t monoInkIfClear_ = 0;
};

}  // namespace tessoval
