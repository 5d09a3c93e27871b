// Loading pictures by their kinds' readers, and reading their ink.
#include "pictures/Picture.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <utility>
#include <bit>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "pictures/BitmapReader.h"
#include "pictures/PictureCanvas.h"
#include "pictures/Readers.h"
#include "io/FileSystem.h"
#include "io/InOutError.h"

namespace tessoval {
namespace {

const char* const kInvalidBitmap = "Bitmap image is not valid";
const char* const kTooLarge = "Picture is larger than 32767 x 32767 pixels";

std::string LowerExtension(const std::string& path)
{
    std::string extension = ExtensionOf(path);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

Colour FromArgb(Argb rgb)
{
    return static_cast<Colour>(RedOf(rgb)) | (static_cast<Colour>(GreenOf(rgb)) << 8) |
           (static_cast<Colour>(BlueOf(rgb)) << 16);
}

// A colour with straight alpha laid over white, each channel rounded to the nearest integer: a fully
// transparent pixel is white whatever colour it stores.
Argb OverWhite(Argb rgb)
{
    const unsigned alpha = static_cast<unsigned>(AlphaOf(rgb));
    if (alpha == 255)
        return rgb;
    auto blend = [alpha](int value) {
        return static_cast<int>((static_cast<unsigned>(value) * alpha + 255 * (255 - alpha) + 127) / 255);
    };
    return ArgbOf(blend(RedOf(rgb)), blend(GreenOf(rgb)), blend(BlueOf(rgb)));
}

// A colour with straight alpha laid over black, as the negative reads it: a fully transparent pixel is black,
// so the swap of ink and background leaves it background.
Argb OverBlack(Argb rgb)
{
    const unsigned alpha = static_cast<unsigned>(AlphaOf(rgb));
    if (alpha == 255)
        return rgb;
    auto blend = [alpha](int value) { return static_cast<int>((static_cast<unsigned>(value) * alpha + 127) / 255); };
    return ArgbOf(blend(RedOf(rgb)), blend(GreenOf(rgb)), blend(BlueOf(rgb)));
}

// A Windows or OS/2 bitmap, its header judged before any pixel is read.
void ReadWindowsBitmap(const ByteSource& file, PictureCanvas& canvas)
{
    const BitmapHeader header = ReadBitmapHeader(file);
    if (header.verdict == BitmapHeader::Verdict::TooLarge)
        throw PictureError(kTooLarge);
    if (header.verdict != BitmapHeader::Verdict::Valid || !ReadBitmap(file, header, canvas))
        throw PictureError(kInvalidBitmap);
}

enum class FileKind { WindowsBitmap, Png, Gif, Jpeg, Netpbm, Svg, Icon };

// The kind of picture an extension names; metafiles and unknown extensions are refused here.
FileKind KindOf(const std::string& extension)
{
    if (extension == "bmp" || extension == "dib")
        return FileKind::WindowsBitmap;
    if (extension == "png")
        return FileKind::Png;
    if (extension == "gif")
        return FileKind::Gif;
    if (extension == "jpg" || extension == "jpeg")
        return FileKind::Jpeg;
    if (extension == "pbm" || extension == "pgm" || extension == "ppm")
        return FileKind::Netpbm;
    if (extension == "svg")
        return FileKind::Svg;
    if (extension == "ico" || extension == "cur")
        return FileKind::Icon;
    if (extension == "wmf" || extension == "emf")
        throw PictureError("Metafile is not valid");
    throw PictureError("Unknown picture file extension (." + extension + ")",
                       "Unknown picture file extension (" + (extension.empty() ? std::string("none") : "." + extension) +
                           ")\nPictures read: " + Picture::kKindsRead);
}

// The reader of the kinds Qt reads, where the program has installed one.
std::atomic<const DrawnKindReader*> drawnKindReader{nullptr};

// A picture of a kind read row by row, from its bytes; `folder` is the file's, for the files an SVG names.
Picture ReadByKind(FileKind kind, const ByteSource& bytes, const std::string& extension, const PictureLoad& how,
                   std::optional<InkRule> rule, const std::string& folder = {})
{
    if (kind == FileKind::Svg || kind == FileKind::Icon) {
        const DrawnKindReader* reader = drawnKindReader.load();
        if (reader == nullptr)
            throw PictureError(kInvalidBitmap, (kind == FileKind::Svg ? "SVG" : "Icon") +
                                                   std::string(" pictures are not read by this program"));
        return reader->read(kind == FileKind::Svg ? DrawnKind::Svg : DrawnKind::Icon, bytes, extension, how, rule,
                            folder);
    }
    PictureCanvas canvas(rule);
    if (how.greyOnly && !rule) {
        canvas.keepGreyOnly(*how.greyOnly);
        canvas.sendGreyRows(how.greyRows);
    }
    switch (kind) {
    case FileKind::WindowsBitmap: ReadWindowsBitmap(bytes, canvas); break;
    case FileKind::Png: ReadPng(bytes, canvas); break;
    case FileKind::Gif: ReadGif(bytes, canvas); break;
    case FileKind::Jpeg: ReadJpeg(bytes, canvas); break;
    case FileKind::Netpbm: ReadNetpbm(bytes, canvas); break;
    default: break;
    }
    return canvas.finish();
}

struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
};

}  // namespace

const char* const Picture::kKindsRead = "bmp, dib, png, gif, jpg, jpeg, pbm, pgm, ppm, svg";

PictureError NotValid(const char* kind)
{
    if (kind == nullptr)
        return PictureError(kInvalidBitmap);
    return PictureError(kInvalidBitmap, std::string(kind) + " image is not valid");
}

Picture Picture::load(const std::string& path, const PictureLoad& how)
{
    const std::string extension = LowerExtension(path);
    const FileKind kind = KindOf(extension);  // the extension decides before the file is opened
    std::optional<Picture> streamed;
    if (how.greyRows != nullptr && how.greyOnly && !how.inkOnly) {
        FdCloser closer{OpenRegularFileForReading(path)};
        try {
            streamed.emplace(ReadByKind(kind, FileBytes(closer.fd), extension, how, how.inkOnly, DirectoryOf(path)));
        } catch (const PictureCanvas::GreyRowsOutOfOrder&) {
            // Rows out of order: the grey is kept whole, read again.
        }
        if (streamed)
            return std::move(*streamed);
    }
    PictureLoad kept = how;
    kept.greyRows = nullptr;
    FdCloser closer{OpenRegularFileForReading(path)};
    // The file is read where it lies, never copied whole into memory beside the picture.
    Picture picture = ReadByKind(kind, FileBytes(closer.fd), extension, kept, kept.inkOnly, DirectoryOf(path));
    if (picture.shown_) {
        // Shown reduced: the ink at another rule is read from the file again.
        picture.readInk_ =
            std::make_shared<const std::function<PixelBuffer(InkRule)>>([path, kind, extension, kept](InkRule rule) {
                FdCloser again{OpenRegularFileForReading(path)};
                return ReadByKind(kind, FileBytes(again.fd), extension, kept, rule, DirectoryOf(path)).image_;
            });
    }
    return picture;
}

Picture Picture::decodeHeld(std::shared_ptr<const void> held, std::string_view bytes, const std::string& extension,
                            const PictureLoad& how)
{
    const FileKind kind = KindOf(extension);
    const MemoryBytes memory(bytes.data(), bytes.size());
    PictureLoad kept = how;  // bytes in memory are kept whole
    kept.greyRows = nullptr;
    Picture picture = ReadByKind(kind, memory, extension, kept, kept.inkOnly);
    if (picture.shown_) {
        picture.readInk_ = std::make_shared<const std::function<PixelBuffer(InkRule)>>(
            [held, bytes, kind, extension, kept](InkRule rule) {
                return ReadByKind(kind, MemoryBytes(bytes.data(), bytes.size()), extension, kept, rule).image_;
            });
    }
    return picture;
}

void Picture::useDrawnKindReader(const DrawnKindReader* reader)
{
    drawnKindReader.store(reader);
}

Picture Picture::blank(int width, int height)
{
    PixelBuffer image = PixelBuffer::allocate(width, height, PixelBuffer::Format::Mono);
    image.setColourTable({kWhiteArgb, kWhiteArgb});
    image.fillBytes(0);
    return Picture(std::move(image), Kind::Bitmap);
}

Picture::Picture(PixelBuffer image, Kind kind) : kind_(kind)
{
    image_ = std::move(image);
    width_ = image_.width();
    height_ = image_.height();
    switch (image_.format()) {
    case PixelBuffer::Format::Mono: layout_ = Layout::OneBit; break;
    case PixelBuffer::Format::Indexed8: layout_ = Layout::Indexed; break;
    case PixelBuffer::Format::Grey8: layout_ = Layout::Grey; break;
    case PixelBuffer::Format::Argb32: layout_ = Layout::Argb; break;
    case PixelBuffer::Format::Rgb888: layout_ = Layout::Rgb888; break;
    case PixelBuffer::Format::Rgb32: layout_ = Layout::Rgb; break;
    }
    if (layout_ == Layout::OneBit || layout_ == Layout::Indexed) {
        // Every index the pixels can hold has an entry; one beyond the file's table is white.
        std::vector<Argb> table = image_.colourTable();
        table.resize(layout_ == Layout::OneBit ? 2 : 256, kWhiteArgb);
        for (std::size_t i = 0; i < shownTable_.size(); ++i) {
            fileTable_[i] = i < table.size() ? table[i] : kWhiteArgb;
            tableAlpha_ = tableAlpha_ || AlphaOf(fileTable_[i]) != 255;
            shownTable_[i] = OverWhite(fileTable_[i]);
            if ((shownTable_[i] & 0x00FFFFFFu) == 0)
                inkEntries_[i / 64] |= std::uint64_t{1} << (i % 64);
        }
        if (image_.colourTable() != table)
            image_.setColourTable(std::move(table));
    }
    bits_ = image_.constBits();
    bytesPerLine_ = image_.bytesPerLine();
    if (layout_ == Layout::OneBit) {
        monoInkIfClear_ = (inkEntries_[0] & 1) != 0 ? ~std::uint64_t{0} : 0;
        monoInkIfSet_ = (inkEntries_[0] & 2) != 0 ? ~std::uint64_t{0} : 0;
    }
}

Colour Picture::colour(int x, int y) const
{
    if (kind_ != Kind::Bitmap)
        throw PictureError(kNotABitmap);
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return 0xFFFFFFFFu;
    Colour colour = 0;
    shownColours(y, x, 1, &colour);
    return colour;
}

void Picture::shownColours(int row, int first, int count, Colour* out) const
{
    const std::uint8_t* line = bits_ + static_cast<std::ptrdiff_t>(row) * bytesPerLine_;
    switch (layout_) {
    case Layout::OneBit:
        for (int i = 0; i < count; ++i) {
            const int x = first + i;
            out[i] = FromArgb(shownTable_[(line[x >> 3] >> (7 - (x & 7))) & 1]);
        }
        break;
    case Layout::Indexed:
        for (int i = 0; i < count; ++i)
            out[i] = FromArgb(shownTable_[line[first + i]]);
        break;
    case Layout::Grey:
        for (int i = 0; i < count; ++i)
            out[i] = Colour{line[first + i]} * 0x010101u;
        break;
    case Layout::Rgb: {
        const auto* pixels = reinterpret_cast<const Argb*>(line) + first;
        for (int i = 0; i < count; ++i)
            out[i] = FromArgb(pixels[i]);
        break;
    }
    case Layout::Argb: {
        const auto* pixels = reinterpret_cast<const Argb*>(line) + first;
        for (int i = 0; i < count; ++i)
            out[i] = FromArgb(OverWhite(pixels[i]));
        break;
    }
    case Layout::Rgb888:
        for (int i = 0; i < count; ++i) {
            const std::uint8_t* pixel = line + 3 * (first + i);
            out[i] = Colour{pixel[0]} | (Colour{pixel[1]} << 8) | (Colour{pixel[2]} << 16);
        }
        break;
    }
}

bool InkOf(Argb colour, InkRule rule)
{
    return IsInk(FromArgb(rule.negative ? OverBlack(colour) : OverWhite(colour)), rule.threshold);
}

Picture::InkTest Picture::inkTest(InkRule rule) const
{
    InkTest test;
    test.threshold_ = rule.threshold;
    // Onto black only where there is alpha to blend.
    test.negative_ = rule.negative && (layout_ == Layout::Argb || tableAlpha_);
    test.plain_ = rule.threshold == 0 && !test.negative_;
    if (readInk_ && !(rule == inkRule_)) {
        test.ink_ = std::make_shared<const PixelBuffer>((*readInk_)(rule));
        test.plain_ = false;
        return test;
    }
    if (layout_ == Layout::OneBit || layout_ == Layout::Indexed)
        for (std::size_t i = 0; i < shownTable_.size(); ++i)
            if (test.negative_ ? InkOf(fileTable_[i], rule) : IsInk(FromArgb(shownTable_[i]), rule.threshold))
                test.inkEntries_[i / 64] |= std::uint64_t{1} << (i % 64);
    return test;
}

std::uint64_t Picture::inkWord(int row, int word, const InkTest& test) const
{
    if (const std::optional<PackedInk> own = test.ownInk())
        return PackedInkWord(*own, width_, row, word);
    const std::uint8_t* line = bits_ + static_cast<std::ptrdiff_t>(row) * bytesPerLine_;
    const int first = word * 64;
    const int count = std::min(64, width_ - first);
    std::uint64_t ink = 0;
    switch (layout_) {
    case Layout::OneBit:
    case Layout::Indexed:
        for (int i = 0; i < count; ++i) {
            const int x = first + i;
            const unsigned index = layout_ == Layout::OneBit ? (line[x >> 3] >> (7 - (x & 7))) & 1 : line[x];
            ink |= ((test.inkEntries_[index >> 6] >> (index & 63)) & 1) << (63 - i);
        }
        break;
    case Layout::Grey:
        for (int i = 0; i < count; ++i) {
            const Colour grey = Colour{line[first + i]} * 0x010101u;
            ink |= static_cast<std::uint64_t>(IsInk(grey, test.threshold_)) << (63 - i);
        }
        break;
    case Layout::Argb:
        if (test.negative_) {
            const auto* pixels = reinterpret_cast<const Argb*>(line) + first;
            const InkRule rule(test.threshold_, true);
            for (int i = 0; i < count; ++i)
                ink |= static_cast<std::uint64_t>(InkOf(pixels[i], rule)) << (63 - i);
            break;
        }
        [[fallthrough]];
    case Layout::Rgb:
    case Layout::Rgb888: {
        Colour colours[64];
        shownColours(row, first, count, colours);
        for (int i = 0; i < count; ++i)
            ink |= static_cast<std::uint64_t>(IsInk(colours[i], test.threshold_)) << (63 - i);
        break;
    }
    }
    return ink;
}

std::uint64_t Picture::wideInkWord(const std::uint8_t* line, int first, int count) const
{
    std::uint64_t ink = 0;
    switch (layout_) {
    case Layout::Indexed:
        for (int i = 0; i < count; ++i) {
            const std::uint8_t index = line[first + i];
            ink |= ((inkEntries_[index >> 6] >> (index & 63)) & 1) << (63 - i);
        }
        break;
    case Layout::Grey:
        for (int i = 0; i < count; ++i)
            ink |= static_cast<std::uint64_t>(line[first + i] == 0) << (63 - i);
        break;
    case Layout::Rgb: {
        const auto* pixels = reinterpret_cast<const Argb*>(line) + first;
        for (int i = 0; i < count; ++i)
            ink |= static_cast<std::uint64_t>((pixels[i] & 0x00FFFFFFu) == 0) << (63 - i);
        break;
    }
    case Layout::Argb: {
        // Any transparency lifts black off zero.
        const auto* pixels = reinterpret_cast<const Argb*>(line) + first;
        for (int i = 0; i < count; ++i)
            ink |= static_cast<std::uint64_t>(pixels[i] == 0xFF000000u) << (63 - i);
        break;
    }
    case Layout::Rgb888:
        for (int i = 0; i < count; ++i) {
            const std::uint8_t* pixel = line + 3 * (first + i);
            ink |= static_cast<std::uint64_t>((pixel[0] | pixel[1] | pixel[2]) == 0) << (63 - i);
        }
        break;
    case Layout::OneBit:
        break;
    }
    return ink;
}

}  // namespace tessoval
