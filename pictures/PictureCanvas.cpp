// Decoded rows into the picture as shown, or into its ink alone.
#include "pictures/PictureCanvas.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace tessoval {
namespace {

constexpr Argb kWhite = kWhiteArgb;
using uchar = unsigned char;

PixelBuffer NewImage(int width, int height, PixelBuffer::Format format)
{
    PixelBuffer image = PixelBuffer::allocate(width, height, format);
    if (image.isNull())
        throw PictureError("Picture is too large to load");
    return image;
}

void SetBit(PixelBuffer& image, int x, int y, bool on)
{
    uchar* line = image.scanLine(y) + (x >> 3);
    const uchar bit = static_cast<uchar>(0x80u >> (x & 7));
    *line = static_cast<uchar>(on ? *line | bit : *line & ~bit);
}

}  // namespace

void PictureCanvas::begin(int width, int height, Format format, const std::vector<Argb>& palette, int indices)
{
    if (width <= 0 || height <= 0)
        throw PictureError("Bitmap image is not valid");
    if (width > Picture::kMaxSide || height > Picture::kMaxSide)
        throw PictureError("Picture is larger than 32767 x 32767 pixels");
    width_ = width;
    height_ = height;
    format_ = format;
    if (!greyOnly_ || inkOnly_)
        receiver_ = nullptr;  // rows are given only as grey
    rule_ = inkOnly_.value_or(InkRule{});
    if (format == Format::Indexed) {
        palette_.assign(256, kWhite);
        std::copy_n(palette.begin(), std::min<std::size_t>(palette.size(), 256), palette_.begin());
        // Two colours at most: one bit a pixel.
        std::vector<Argb> colours;
        indices = std::clamp(indices, 1, 256);
        for (int i = 0; i < indices; ++i) {
            const Argb colour = palette_[static_cast<std::size_t>(i)];
            if (std::find(colours.begin(), colours.end(), colour) == colours.end() && colours.size() < 3)
                colours.push_back(colour);
        }
        mono_ = colours.size() <= 2;
        colours.resize(2, kWhite);
        for (int i = 0; i < 256; ++i) {
            monoSlot_[i] = palette_[static_cast<std::size_t>(i)] == colours[0] ? 0 : 1;
            inkIndex_[i] = InkOf(palette_[static_cast<std::size_t>(i)], rule_);
        }
        palette_.resize(mono_ ? 2 : 256);
        if (mono_)
            palette_ = colours;
    } else if (format == Format::Grey) {
        for (int i = 0; i < 256; ++i)
            inkIndex_[i] = InkOf(ArgbOf(i, i, i), rule_);
    }
    const std::uint64_t pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    const bool oneBit = format == Format::Indexed && mono_;
    if (inkOnly_ || (!greyOnly_ && !oneBit && pixels > kMaxShownPixels)) {
        ink_ = NewImage(width, height, PixelBuffer::Format::Mono);
        ink_.setColourTable({kWhite, 0xFF000000u});
        ink_.fillBytes(0);
    }
    if (inkOnly_)
        return;
    reduction_ = 1;
    if (receiver_ != nullptr) {
        receiver_->begin(width, height);
        greyRow_.assign(static_cast<std::size_t>(width), 0);
        return;
    }
    if (greyOnly_) {
        shown_ = NewImage(width, height, PixelBuffer::Format::Grey8);
        shown_.fillBytes(*greyOnly_ ? 0 : 0xFF);
        return;
    }
    if (!oneBit)
        while (static_cast<std::uint64_t>((width + reduction_ - 1) / reduction_) *
                   static_cast<std::uint64_t>((height + reduction_ - 1) / reduction_) > kMaxShownPixels)
            ++reduction_;
    const int shownWidth = (width + reduction_ - 1) / reduction_;
    const int shownHeight = (height + reduction_ - 1) / reduction_;
    switch (format) {
    case Format::Indexed:
        shown_ = NewImage(shownWidth, shownHeight, mono_ ? PixelBuffer::Format::Mono : PixelBuffer::Format::Indexed8);
        shown_.setColourTable(palette_);
        shown_.fillBytes(0);
        break;
    case Format::Grey:
        shown_ = NewImage(shownWidth, shownHeight, PixelBuffer::Format::Grey8);
        shown_.fillBytes(0xFF);
        break;
    case Format::Rgb:
        shown_ = NewImage(shownWidth, shownHeight, PixelBuffer::Format::Rgb32);
        shown_.fillPixels(kWhite);
        break;
    case Format::Argb:
        shown_ = NewImage(shownWidth, shownHeight, PixelBuffer::Format::Argb32);
        shown_.fillPixels(kWhite);
        break;
    }
}

bool PictureCanvas::inkOf(const void* pixels, int i) const
{
    switch (format_) {
    case Format::Indexed:
    case Format::Grey: return inkIndex_[static_cast<const uchar*>(pixels)[i]];
    case Format::Rgb: return InkOf(static_cast<const Argb*>(pixels)[i] | 0xFF000000u, rule_);
    case Format::Argb: return InkOf(static_cast<const Argb*>(pixels)[i], rule_);
    }
    return false;
}

void PictureCanvas::putShown(PixelBuffer& image, int x, int y, int dx, int dy, int count, const void* pixels,
                             int step)
{
    const auto* bytes = static_cast<const uchar*>(pixels);
    const auto* colours = static_cast<const Argb*>(pixels);
    if (greyOnly_) {
        const bool overBlack = *greyOnly_;
        for (int i = 0; i < count; ++i, x += dx, y += dy) {
            Argb colour = 0;
            switch (format_) {
            case Format::Indexed: colour = palette_[mono_ ? monoSlot_[bytes[i]] : bytes[i]]; break;
            case Format::Grey: colour = ArgbOf(bytes[i], bytes[i], bytes[i]); break;
            case Format::Rgb: colour = colours[i] | 0xFF000000u; break;
            case Format::Argb: colour = colours[i]; break;
            }
            // Over white: (v a + 255 (255 - a) + 127) / 255; over black: (v a + 127) / 255.
            const int alpha = AlphaOf(colour);
            const int ground = overBlack ? 0 : 255 * (255 - alpha);
            const auto laid = [&](int value) { return (value * alpha + ground + 127) / 255; };
            const auto grey = static_cast<uchar>(
                (299 * laid(RedOf(colour)) + 587 * laid(GreenOf(colour)) + 114 * laid(BlueOf(colour)) + 500) / 1000);
            if (receiver_ != nullptr)
                greyRow_[static_cast<std::size_t>(x)] = grey;
            else
                image.scanLine(y)[x] = grey;
        }
        return;
    }
    for (int i = 0; i < count; ++i, x += dx, y += dy) {
        if (step != 1 && (x % step != 0 || y % step != 0))
            continue;
        const int sx = x / step;
        const int sy = y / step;
        switch (format_) {
        case Format::Indexed:
            if (mono_)
                SetBit(image, sx, sy, monoSlot_[bytes[i]] != 0);
            else
                image.scanLine(sy)[sx] = bytes[i];
            break;
        case Format::Grey: image.scanLine(sy)[sx] = bytes[i]; break;
        case Format::Rgb: reinterpret_cast<Argb*>(image.scanLine(sy))[sx] = colours[i] | 0xFF000000u; break;
        case Format::Argb: reinterpret_cast<Argb*>(image.scanLine(sy))[sx] = colours[i]; break;
        }
    }
}

void PictureCanvas::put(int x, int y, int dx, int dy, int count, const void* pixels)
{
    if (receiver_ != nullptr) {
        if (x != 0 || dx != 1 || dy != 0 || count != width_ || y != nextRow_)
            throw GreyRowsOutOfOrder{};
        putShown(shown_, 0, y, 1, 0, width_, pixels, 1);
        receiver_->row(greyRow_.data());
        ++nextRow_;
        return;
    }
    if (!ink_.isNull()) {
        if (dy == 0 && dx == 1) {
            // Along a row: a byte of ink at a time, the format decided once for the row.
            uchar* line = ink_.scanLine(y);
            const auto putRun = [&](const auto& isInk) {
                int i = 0;
                // Whole bytes of eight pixels, where the row reaches them.
                const auto whole = [&] {
                    for (; (x + i) % 8 == 0 && count - i >= 8; i += 8) {
                        unsigned bits = 0;
                        for (int k = 0; k < 8; ++k)
                            bits = bits << 1 | (isInk(i + k) ? 1u : 0u);
                        line[(x + i) >> 3] = static_cast<uchar>(bits);
                    }
                };
                whole();
                while (i < count) {
                    const int column = x + i;
                    const int inByte = std::min(8 - (column & 7), count - i);
                    unsigned bits = 0;
                    for (int k = 0; k < inByte; ++k)
                        bits |= (isInk(i + k) ? 0x80u : 0u) >> ((column + k) & 7);
                    const auto mask =
                        static_cast<uchar>((0xFFu >> (column & 7)) & ~(0xFFu >> ((column & 7) + inByte)));
                    line[column >> 3] = static_cast<uchar>((line[column >> 3] & ~mask) | (bits & mask));
                    i += inByte;
                    whole();
                }
            };
            const auto* bytes = static_cast<const uchar*>(pixels);
            const auto* colours = static_cast<const Argb*>(pixels);
            switch (format_) {
            case Format::Indexed:
            case Format::Grey: putRun([&](int i) { return inkIndex_[bytes[i]]; }); break;
            case Format::Rgb: putRun([&](int i) { return InkOf(colours[i] | 0xFF000000u, rule_); }); break;
            case Format::Argb: putRun([&](int i) { return InkOf(colours[i], rule_); }); break;
            }
        } else {
            for (int i = 0, px = x, py = y; i < count; ++i, px += dx, py += dy)
                SetBit(ink_, px, py, inkOf(pixels, i));
        }
    }
    if (!shown_.isNull())
        putShown(shown_, x, y, dx, dy, count, pixels, reduction_);
}

void PictureCanvas::putBitRow(int y, const unsigned char* bits)
{
    const auto bytes = static_cast<std::size_t>((width_ + 7) / 8);
    // Each of index 0 and 1 becomes a fixed bit: the row as it is, inverted, or all one bit.
    auto copy = [&](PixelBuffer& image, bool ifSet, bool ifClear) {
        uchar* line = image.scanLine(y);
        if (ifSet == ifClear)
            std::memset(line, ifSet ? 0xFF : 0, bytes);
        else if (ifSet)
            std::memcpy(line, bits, bytes);
        else
            for (std::size_t i = 0; i < bytes; ++i)
                line[i] = static_cast<uchar>(~bits[i]);
    };
    if (!ink_.isNull())
        copy(ink_, inkIndex_[1], inkIndex_[0]);
    if (shown_.isNull() && receiver_ == nullptr)
        return;
    if (mono_ && reduction_ == 1 && !greyOnly_) {
        copy(shown_, monoSlot_[1] != 0, monoSlot_[0] != 0);
        return;
    }
    std::vector<uchar> indices(static_cast<std::size_t>(width_));
    for (int x = 0; x < width_; ++x)
        indices[static_cast<std::size_t>(x)] = static_cast<uchar>((bits[x >> 3] >> (7 - (x & 7))) & 1);
    if (receiver_ != nullptr)
        put(0, y, 1, 0, width_, indices.data());
    else
        putShown(shown_, 0, y, 1, 0, width_, indices.data(), reduction_);
}

Picture PictureCanvas::finish()
{
    if (receiver_ != nullptr) {
        // Rows never put are the ground the grey is laid over, as in a picture kept.
        std::fill(greyRow_.begin(), greyRow_.end(), static_cast<uchar>(*greyOnly_ ? 0 : 0xFF));
        for (; nextRow_ < height_; ++nextRow_)
            receiver_->row(greyRow_.data());
        receiver_->end();
        PixelBuffer blank = NewImage(1, 1, PixelBuffer::Format::Grey8);
        blank.fillBytes(0xFF);
        return Picture(std::move(blank), Picture::Kind::Bitmap);
    }
    if (shown_.isNull()) {
        Picture picture(std::move(ink_), Picture::Kind::Bitmap);
        return picture;
    }
    if (ink_.isNull())
        return Picture(std::move(shown_), Picture::Kind::Bitmap);
    Picture picture(std::move(ink_), Picture::Kind::Bitmap);
    picture.shown_ = std::make_shared<const Picture>(Picture(std::move(shown_), Picture::Kind::Bitmap));
    picture.reduction_ = reduction_;
    picture.inkRule_ = rule_;
    return picture;
}

}  // namespace tessoval
