// A picture loaded from a file by its extension, read as a PixelSource: per pixel, or as packed ink words (the
// fast path of the extraction). Each kind is read row by row by its own decoder (bitmaps and netpbm here, PNG by
// libpng, GIF by giflib, JPEG by libjpeg, SVG by Qt SVG in strips), never whole at a wider depth; the picture
// is kept as shown (one bit a pixel stays one bit; at most 256 colours eight bits, else 32), or as its one-bit
// ink alone where the caller names the ink rule. Nothing here needs Qt: SVG and icons, which Qt reads, come
// through the reader of drawn kinds a program installs (pictures/drawn/).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "pictures/Pixels.h"
#include "shapes/Ink.h"

namespace tessoval {

// A picture that cannot be loaded or read; the text is the one the desktop program shows, and the converter's
// own text may say more (the kind that did not decode, the kinds that are read).
class PictureError : public std::runtime_error {
public:
    explicit PictureError(const std::string& text) : std::runtime_error(text), converterText_(text) {}
    PictureError(const std::string& text, std::string converterText)
        : std::runtime_error(text), converterText_(std::move(converterText))
    {
    }
    const std::string& converterText() const { return converterText_; }

private:
    std::string converterText_;
};

// Which pixels are ink: brightness 299 R + 587 G + 114 B at most 1000 threshold, after alpha is laid over white,
// or with `negative` over black, (v*a + 127) / 255, so a transparent pixel is background either way once the
// engine has swapped ink and background.
struct InkRule {
    std::uint8_t threshold = 0;
    bool negative = false;
    InkRule() = default;
    InkRule(std::uint8_t threshold, bool negative = false) : threshold(threshold), negative(negative) {}
    InkRule(const ArtworkOptions& artwork) : threshold(artwork.threshold), negative(artwork.negative) {}
    bool operator==(const InkRule&) const = default;
};

// Whether a colour with straight alpha is ink by the rule.
bool InkOf(Argb colour, InkRule rule);

// Where the grey of a picture read row by row may go as it is decoded, instead of being kept: begin() with the
// picture's size, then each row of luminance (as PictureLoad::greyOnly says), top to bottom, then end() once the
// picture is whole. Without end(), the rows given were not the picture's.
class GreyRowReceiver {
public:
    virtual ~GreyRowReceiver() = default;
    virtual void begin(int width, int height) = 0;
    virtual void row(const std::uint8_t* grey) = 0;
    virtual void end() = 0;
};

// How a picture is loaded.
struct PictureLoad {
    // Only the ink at this rule is kept (the converter); without it the picture as the desktop shows it.
    std::optional<InkRule> inkOnly;
    // Only the grey is kept, one byte a pixel at full size (a half-tone): the luminance (299 R + 587 G + 114 B) /
    // 1000 with transparency laid over white, or over black where this is true. The kinds read row by row here
    // keep it; SVG and icons give the picture as shown.
    std::optional<bool> greyOnly;
    // With greyOnly, a file whose decoder hands its rows over top to bottom gives them to this as they come and the
    // picture loaded is left blank (one pixel); any other (rows bottom up, interlaced, turned, drawn) is loaded as
    // greyOnly says, after the rows already given (the receiver is then never ended).
    GreyRowReceiver* greyRows = nullptr;
    // One picture pixel on the board, in nm, for pictures drawn at a size (SVG): one track width.
    std::int64_t pitchNm = 25400;
    // The width in nm a picture drawn at a size is drawn to, its height in proportion; nothing for its own size.
    std::optional<std::int64_t> widthNm;
};

class ByteSource;
class DrawnKindReader;

class Picture final : public PixelSource {
public:
    enum class Kind { Bitmap, Icon };

    // The largest width and height a board file can describe.
    static constexpr int kMaxSide = 32767;
    // What reading a pixel of a picture that is not a bitmap throws.
    static constexpr const char* kNotABitmap = "Can only modify an image if it contains a bitmap";

    // Loads by extension: bmp, dib, png, gif, jpg, jpeg, pbm, pgm, ppm, svg are bitmaps; ico, cur icons; wmf,
    // emf metafiles (refused: "Metafile is not valid"); anything else "Unknown picture file extension (.ext)".
    // Only a regular file is opened (else "File access denied"). The header is judged first: a side beyond 32767
    // is "Picture is larger than 32767 x 32767 pixels"; one that memory cannot hold "Picture is too large to
    // load". A file that does not decode, or whose pixel data is cut short, gives "Bitmap image is not valid".
    // File failures throw InOutError ("File not found", ...).
    // With `how.inkOnly` the ink alone is kept. PNG, GIF, JPEG and SVG that do not decode are "Bitmap image is
    // not valid" to the desktop and "PNG image is not valid" (and so on) to the converter. A file that becomes
    // shorter while it is read is "Read beyond end of file".
    static Picture load(const std::string& path, const PictureLoad& how = {});
    // Decodes picture bytes of a kind named by its extension (without the dot), as load() does: any bytes with
    // data() and size(), a copy of them kept where the picture may be read again.
    template <typename Bytes>
        requires requires(const Bytes& bytes) {
            bytes.data();
            bytes.size();
        }
    static Picture decode(const Bytes& bytes, const std::string& extension, const PictureLoad& how = {})
    {
        auto held = std::make_shared<const Bytes>(bytes);
        const std::string_view view(reinterpret_cast<const char*>(held->data()), static_cast<std::size_t>(held->size()));
        return decodeHeld(std::move(held), view, extension, how);
    }
    // The kinds read, for messages: "bmp, dib, png, ...".
    static const char* const kKindsRead;
    // A bitmap of the given size holding nothing but background.
    static Picture blank(int width, int height);
    // A picture of pixels made in code: Mono, Indexed8, Grey8, Rgb32, Argb32 or Rgb888 (pictures/drawn/ makes
    // one of a QImage).
    static Picture fromPixels(PixelBuffer pixels, Kind kind = Kind::Bitmap) { return Picture(std::move(pixels), kind); }
    // How SVG and icons are read in this program: by `reader` from now on (null: they are refused).
    static void useDrawnKindReader(const DrawnKindReader* reader);

    Kind kind() const { return kind_; }
    // What is shown: the picture, or for one larger than 2^28 pixels that is not one bit a pixel, the picture
    // reduced by reduction() (each shown pixel the picture's pixel at its top left); where only the ink was kept,
    // the ink (black on white).
    const PixelBuffer& image() const { return shown_ ? shown_->image_ : image_; }
    // The picture as shown: this one, or for one shown reduced, the reduced picture.
    const Picture& shown() const { return shown_ ? *shown_ : *this; }
    // 1, or the whole factor the shown picture is reduced by.
    int reduction() const { return reduction_; }

    std::int16_t width() const override { return static_cast<std::int16_t>(width_); }
    std::int16_t height() const override { return static_cast<std::int16_t>(height_); }
    // The colour as shown and converted, 0x00BBGGRR; outside the picture 0xFFFFFFFF. An icon throws "Can only
    // modify an image if it contains a bitmap".
    Colour colour(int x, int y) const override;
    // Columns first .. first+count-1 of the row (all inside the picture) as shown and converted: a colour with
    // alpha laid over white, (v*a + 255*(255-a) + 127) / 255 for each of R, G, B; an index beyond the colour
    // table white. The ink of a pixel is this colour being black; options for artwork start from it.
    void shownColours(int row, int first, int count, Colour* out) const;

    // Which shown colours are ink at a threshold, as IsInk tells: threshold 0 is black alone (the plain ink
    // test) and 255 takes every colour.
    class InkTest {
    public:
        std::uint8_t threshold() const { return threshold_; }
        // Whether the test is the plain one (black alone, read as inkWord(row, word) reads it).
        bool plain() const { return plain_; }
        // The test's ink as packed rows, where it has its own (a reduced picture read again at another rule).
        std::optional<PackedInk> ownInk() const
        {
            if (!ink_)
                return std::nullopt;
            return PackedInk{ink_->constBits(), ink_->bytesPerLine(), ~std::uint64_t{0}, 0};
        }

    private:
        friend class Picture;
        std::uint8_t threshold_ = 0;
        bool negative_ = false;
        bool plain_ = true;
        std::uint64_t inkEntries_[4] = {};  // indexed and one-bit pictures: the table entries that are ink
        std::shared_ptr<const PixelBuffer> ink_;
    };
    // The ink test of a rule; a reduced picture whose ink was kept at another rule is read again for it.
    InkTest inkTest(InkRule rule) const;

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
        const std::uint8_t* line = bits_ + static_cast<std::ptrdiff_t>(row) * bytesPerLine_;
        const int count = std::min(64, width_ - word * 64);
        const std::uint64_t keep = ~std::uint64_t{0} << (64 - count);
        return wideInkWord(line, word * 64, count) & keep;
    }

private:
    friend class PictureCanvas;
    enum class Layout { OneBit, Indexed, Grey, Rgb, Argb, Rgb888 };
    Picture(PixelBuffer image, Kind kind);
    static Picture decodeHeld(std::shared_ptr<const void> held, std::string_view bytes, const std::string& extension,
                              const PictureLoad& how);
    std::uint64_t wideInkWord(const std::uint8_t* line, int first, int count) const;

    PixelBuffer image_;
    Layout layout_ = Layout::OneBit;
    const std::uint8_t* bits_ = nullptr;
    std::ptrdiff_t bytesPerLine_ = 0;
    Kind kind_ = Kind::Bitmap;
    int width_ = 0;
    int height_ = 0;
    // The colour table as shown, and which of its entries are ink (indexed and one-bit pictures).
    std::array<Argb, 256> shownTable_ = {};
    std::uint64_t inkEntries_[4] = {};
    std::uint64_t monoInkIfSet_ = 0;
    std::uint64_t monoInkIfClear_ = 0;
    std::array<Argb, 256> fileTable_ = {};  // the table with its alpha, for blending onto black
    bool tableAlpha_ = false;
    // A picture shown reduced: what is shown, and image_ is its ink at inkRule_, read again for another rule.
    std::shared_ptr<const Picture> shown_;
    int reduction_ = 1;
    InkRule inkRule_;
    std::shared_ptr<const std::function<PixelBuffer(InkRule)>> readInk_;
};

// The kinds Qt reads (SVG, drawn in strips, and icons) reach a picture through a reader the program installs with
// Picture::useDrawnKindReader: the desktop program has one built in (pictures/drawn/), the converter loads one
// when a run asks for such a picture.
enum class DrawnKind { Svg, Icon };

class DrawnKindReader {
public:
    virtual ~DrawnKindReader() = default;
    // The picture of a drawn kind in `bytes`, `extension` lower case (svg, ico, cur), as Picture::load reads it;
    // with `inkOnly` only its ink at that rule is kept; `folder` is the file's own, for the files an SVG names.
    virtual Picture read(DrawnKind kind, const ByteSource& bytes, const std::string& extension, const PictureLoad& how,
                         std::optional<InkRule> inkOnly, const std::string& folder) const = 0;
};

}  // namespace tessoval
