// Loading pictures with Qt's image readers, and reading their ink.
#include "platform/picture/Picture.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/picture/BitmapCheck.h"
#include "platform/io/FileSystem.h"
#include "platform/io/InOutError.h"

namespace tessoval {
namespace {

// Larger files are not read: no picture a board can hold needs them.
constexpr std::int64_t kMaxFileBytes = std::int64_t{1} << 30;
// The most a decoded picture may take, in MiB: a one-bit picture of the largest size fits, and no header can
// make the reader allocate more.
constexpr int kAllocationLimitMiB = 256;

const char* const kInvalidBitmap = "Bitmap image is not valid";
const char* const kTooLarge = "Picture is larger than 32767 x 32767 pixels";
const char* const kTooMuchMemory = "Picture is too large to load";

std::string LowerExtension(const std::string& path)
{
    std::string extension = ExtensionOf(path);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

QByteArray ReadWholeFile(const std::string& path)
{
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{OpenRegularFileForReading(path)};
    const int fd = closer.fd;
    struct stat info;
    if (::fstat(fd, &info) != 0)
        throw InOutError::fromErrno(errno);
    if (info.st_size > kMaxFileBytes)
        throw PictureError(kTooLarge);
    QByteArray bytes;
    bytes.resize(static_cast<qsizetype>(info.st_size));
    qsizetype done = 0;
    while (done < bytes.size()) {
        ssize_t got = ::read(fd, bytes.data() + done, static_cast<std::size_t>(bytes.size() - done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw InOutError::fromErrno(errno);
        }
        if (got == 0)
            break;
        done += got;
    }
    bytes.truncate(done);
    return bytes;
}

Colour FromQRgb(QRgb rgb)
{
    return static_cast<Colour>(qRed(rgb)) | (static_cast<Colour>(qGreen(rgb)) << 8) |
           (static_cast<Colour>(qBlue(rgb)) << 16);
}

// A colour with straight alpha laid over white, each channel rounded to the nearest integer: a fully
// transparent pixel is white whatever colour it stores.
QRgb OverWhite(QRgb rgb)
{
    const unsigned alpha = static_cast<unsigned>(qAlpha(rgb));
    if (alpha == 255)
        return rgb;
    auto blend = [alpha](int value) {
        return static_cast<int>((static_cast<unsigned>(value) * alpha + 255 * (255 - alpha) + 127) / 255);
    };
    return qRgb(blend(qRed(rgb)), blend(qGreen(rgb)), blend(qBlue(rgb)));
}

bool IsInk(QRgb rgb) { return (OverWhite(rgb) & 0x00FFFFFFu) == 0; }

// Whether a shown colour (0x00BBGGRR) is ink at a threshold.
bool IsInkAt(Colour colour, std::uint8_t threshold)
{
    const std::uint32_t red = colour & 0xFF;
    const std::uint32_t green = (colour >> 8) & 0xFF;
    const std::uint32_t blue = (colour >> 16) & 0xFF;
    return 299 * red + 587 * green + 114 * blue <= 1000u * threshold;
}

// Whether a picture with an alpha channel has alpha 0 in every pixel (Windows bitmaps that leave the fourth
// byte unused are opaque).
bool AlphaZeroEverywhere(const QImage& image)
{
    if (image.format() != QImage::Format_ARGB32)
        return false;
    for (int row = 0; row < image.height(); ++row) {
        const auto* pixels = reinterpret_cast<const QRgb*>(image.constScanLine(row));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(pixels[x]) != 0)
                return false;
    }
    return true;
}

// Pixels a run-length encoded file leaves out take a colour that is not ink. Run-length files decode to
// 8-bit indexed pictures, so this changes indices, never the picture's size in memory.
void PaintSkipped(QImage& image, const std::vector<BitmapCheck::Span>& skipped)
{
    if (skipped.empty() || image.format() != QImage::Format_Indexed8)
        return;
    QList<QRgb> table = image.colorTable();
    // White where the table has it or room for it, so that no threshold short of 255 makes these pixels ink.
    int background = -1;
    for (int i = 0; i < table.size() && background < 0; ++i)
        if ((OverWhite(table[i]) & 0x00FFFFFFu) == 0x00FFFFFFu)
            background = i;
    for (int i = 0; i < table.size() && background < 0 && table.size() == 256; ++i)
        if (!IsInk(table[i]))
            background = i;
    if (background < 0 && table.size() < 256) {
        table.append(qRgb(255, 255, 255));
        background = static_cast<int>(table.size() - 1);
    }
    if (background < 0) {
        // Every colour of the table is ink, so every pixel in the file is: they all take colour 0, and
        // colour 1 becomes white for the pixels left out.
        for (int row = 0; row < image.height(); ++row)
            std::memset(image.scanLine(row), 0, static_cast<std::size_t>(image.width()));
        table[1] = qRgb(255, 255, 255);
        background = 1;
    }
    image.setColorTable(table);
    for (const BitmapCheck::Span& span : skipped)
        std::memset(image.scanLine(span.row) + span.column, background, static_cast<std::size_t>(span.count));
}

QImage DecodeImage(const QByteArray& bytes, const char* format)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setDecideFormatFromContent(false);
    reader.setAllocationLimit(kAllocationLimitMiB);
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > Picture::kMaxSide || size.height() > Picture::kMaxSide))
        throw PictureError(kTooLarge);
    if (const QImage::Format decoded = reader.imageFormat(); size.isValid() && decoded != QImage::Format_Invalid) {
        const long long bits = QImage::toPixelFormat(decoded).bitsPerPixel();
        const long long bytes = (static_cast<long long>(size.width()) * bits + 31) / 32 * 4 * size.height();
        if (bytes > static_cast<long long>(kAllocationLimitMiB) << 20)
            throw PictureError(kTooMuchMemory);
    }
    QImage image;
    if (!reader.read(&image) || image.isNull())
        throw PictureError(kInvalidBitmap);
    if (image.width() > Picture::kMaxSide || image.height() > Picture::kMaxSide)
        throw PictureError(kTooLarge);
    return image;
}

}  // namespace

namespace {

enum class FileKind { WindowsBitmap, OtherBitmap, Icon };

// The kind of picture an extension names; metafiles and unknown extensions are refused here.
FileKind KindOf(const std::string& extension)
{
    if (extension == "bmp" || extension == "dib")
        return FileKind::WindowsBitmap;
    if (extension == "png" || extension == "gif" || extension == "pbm" || extension == "pgm" || extension == "ppm")
        return FileKind::OtherBitmap;
    if (extension == "ico" || extension == "cur")
        return FileKind::Icon;
    if (extension == "wmf" || extension == "emf")
        throw PictureError("Metafile is not valid");
    throw PictureError("Unknown picture file extension (." + extension + ")");
}

}  // namespace

Picture Picture::load(const std::string& path)
{
    const std::string extension = LowerExtension(path);
    KindOf(extension);  // the extension decides before the file is opened
    return decode(ReadWholeFile(path), extension);
}

Picture Picture::decode(const QByteArray& bytes, const std::string& extension)
{
    switch (KindOf(extension)) {
    case FileKind::WindowsBitmap: {
        BitmapCheck check = CheckBitmap(reinterpret_cast<const unsigned char*>(bytes.constData()),
                                        static_cast<std::size_t>(bytes.size()));
        if (check.verdict == BitmapCheck::Verdict::TooLarge)
            throw PictureError(kTooLarge);
        if (check.verdict != BitmapCheck::Verdict::Valid)
            throw PictureError(kInvalidBitmap);
        // Qt's bitmap reader takes at most 16384 x 16384 pixels in all.
        if (check.width * check.height > 16384LL * 16384)
            throw PictureError(kTooMuchMemory);
        QImage image = DecodeImage(bytes, "bmp");
        if (image.width() != check.width || image.height() != check.height)
            throw PictureError(kInvalidBitmap);
        PaintSkipped(image, check.skipped);
        if (AlphaZeroEverywhere(image))
            image.reinterpretAsFormat(QImage::Format_RGB32);
        return Picture(std::move(image), Kind::Bitmap);
    }
    case FileKind::OtherBitmap:
        return Picture(DecodeImage(bytes, extension.c_str()), Kind::Bitmap);
    case FileKind::Icon:
        return Picture(DecodeImage(bytes, extension.c_str()), Kind::Icon);
    }
    throw PictureError(kInvalidBitmap);
}

Picture Picture::blank(int width, int height)
{
    QImage image(std::max(width, 0), std::max(height, 0), QImage::Format_Mono);
    image.setColorCount(2);
    image.setColor(0, qRgb(255, 255, 255));
    image.setColor(1, qRgb(255, 255, 255));
    image.fill(0);
    return Picture(std::move(image), Kind::Bitmap);
}

Picture::Picture(QImage image, Kind kind) : kind_(kind)
{
    switch (image.format()) {
    case QImage::Format_Mono:
    case QImage::Format_Indexed8:
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_Grayscale8:
        break;
    case QImage::Format_MonoLSB:
        image.convertTo(QImage::Format_Mono);
        break;
    default:
        image.convertTo(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        break;
    }
    image_ = std::move(image);
    width_ = image_.width();
    height_ = image_.height();
    switch (image_.format()) {
    case QImage::Format_Mono: layout_ = Layout::OneBit; break;
    case QImage::Format_Indexed8: layout_ = Layout::Indexed; break;
    case QImage::Format_Grayscale8: layout_ = Layout::Grey; break;
    case QImage::Format_ARGB32: layout_ = Layout::Argb; break;
    default: layout_ = Layout::Rgb; break;
    }
    if (layout_ == Layout::OneBit || layout_ == Layout::Indexed) {
        // Every index the pixels can hold has an entry; one beyond the file's table is white.
        QList<QRgb> table = image_.colorTable();
        table.resize(layout_ == Layout::OneBit ? 2 : 256, qRgb(255, 255, 255));
        for (std::size_t i = 0; i < shownTable_.size(); ++i) {
            shownTable_[i] = i < static_cast<std::size_t>(table.size()) ? OverWhite(table[static_cast<qsizetype>(i)])
                                                                         : qRgb(255, 255, 255);
            if ((shownTable_[i] & 0x00FFFFFFu) == 0)
                inkEntries_[i / 64] |= std::uint64_t{1} << (i % 64);
        }
        if (image_.colorTable() != table)
            image_.setColorTable(table);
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
    Colour colour;
    shownColours(y, x, 1, &colour);
    return colour;
}

void Picture::shownColours(int row, int first, int count, Colour* out) const
{
    const uchar* line = bits_ + static_cast<std::ptrdiff_t>(row) * bytesPerLine_;
    switch (layout_) {
    case Layout::OneBit:
        for (int i = 0; i < count; ++i) {
            const int x = first + i;
            out[i] = FromQRgb(shownTable_[(line[x >> 3] >> (7 - (x & 7))) & 1]);
        }
        break;
    case Layout::Indexed:
        for (int i = 0; i < count; ++i)
            out[i] = FromQRgb(shownTable_[line[first + i]]);
        break;
    case Layout::Grey:
        for (int i = 0; i < count; ++i)
            out[i] = Colour{line[first + i]} * 0x010101u;
        break;
    case Layout::Rgb: {
        const auto* pixels = reinterpret_cast<const QRgb*>(line) + first;
        for (int i = 0; i < count; ++i)
            out[i] = FromQRgb(pixels[i]);
        break;
    }
    case Layout::Argb: {
        const auto* pixels = reinterpret_cast<const QRgb*>(line) + first;
        for (int i = 0; i < count; ++i)
            out[i] = FromQRgb(OverWhite(pixels[i]));
        break;
    }
    }
}

QImage Picture::shownPart(const QRect& area) const
{
    const QRect part = area.intersected(QRect(0, 0, width_, height_));
    QImage shown(part.size(), QImage::Format_RGB32);
    std::vector<Colour> colours(static_cast<std::size_t>(std::max(part.width(), 0)));
    for (int y = 0; y < part.height(); ++y) {
        shownColours(part.top() + y, part.left(), part.width(), colours.data());
        auto* pixels = reinterpret_cast<QRgb*>(shown.scanLine(y));
        for (int x = 0; x < part.width(); ++x)
            pixels[x] = qRgb(static_cast<int>(colours[x] & 0xFF), static_cast<int>((colours[x] >> 8) & 0xFF),
                             static_cast<int>((colours[x] >> 16) & 0xFF));
    }
    return shown;
}

Picture::InkTest Picture::inkTest(std::uint8_t threshold) const
{
    InkTest test;
    test.threshold_ = threshold;
    if (layout_ == Layout::OneBit || layout_ == Layout::Indexed)
        for (std::size_t i = 0; i < shownTable_.size(); ++i)
            if (IsInkAt(FromQRgb(shownTable_[i]), threshold))
                test.inkEntries_[i / 64] |= std::uint64_t{1} << (i % 64);
    return test;
}

std::uint64_t Picture::inkWord(int row, int word, const InkTest& test) const
{
    const uchar* line = bits_ + static_cast<std::ptrdiff_t>(row) * bytesPerLine_;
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
        for (int i = 0; i < count; ++i)
            ink |= static_cast<std::uint64_t>(line[first + i] <= test.threshold_) << (63 - i);
        break;
    case Layout::Rgb:
    case Layout::Argb: {
        Colour colours[64];
        shownColours(row, first, count, colours);
        for (int i = 0; i < count; ++i)
            ink |= static_cast<std::uint64_t>(IsInkAt(colours[i], test.threshold_)) << (63 - i);
        break;
    }
    }
    return ink;
}

std::uint64_t Picture::tailBits(const uchar* bytes, int count)
{
    std::uint64_t bits = 0;
    for (int i = 0; i < (count + 7) / 8; ++i)
        bits |= static_cast<std::uint64_t>(bytes[i]) << (56 - 8 * i);
    return bits;
}

std::uint64_t Picture::wideInkWord(const uchar* line, int first, int count) const
{
    std::uint64_t ink = 0;
    switch (layout_) {
    case Layout::Indexed:
        for (int i = 0; i < count; ++i) {
            const uchar index = line[first + i];
            ink |= ((inkEntries_[index >> 6] >> (index & 63)) & 1) << (63 - i);
        }
        break;
    case Layout::Grey:
        for (int i = 0; i < count; ++i)
            ink |= static_cast<std::uint64_t>(line[first + i] == 0) << (63 - i);
        break;
    case Layout::Rgb: {
        const auto* pixels = reinterpret_cast<const QRgb*>(line) + first;
        for (int i = 0; i < count; ++i)
            ink |= static_cast<std::uint64_t>((pixels[i] & 0x00FFFFFFu) == 0) << (63 - i);
        break;
    }
    case Layout::Argb: {
        // Any transparency lifts black off zero.
        const auto* pixels = reinterpret_cast<const QRgb*>(line) + first;
        for (int i = 0; i < count; ++i)
            ink |= static_cast<std::uint64_t>(pixels[i] == 0xFF000000u) << (63 - i);
        break;
    }
    case Layout::OneBit:
        break;
    }
    return ink;
}

}  // namespace tessoval
