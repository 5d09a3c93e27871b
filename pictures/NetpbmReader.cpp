// PBM, PGM and PPM on netpbm's rules, read front to back a buffer at a time.
#include <cstring>
#include <vector>

#include "pictures/Readers.h"

namespace tessoval {
namespace {

constexpr std::size_t kBuffer = 256 << 10;

class Input {
public:
    explicit Input(const ByteSource& file) : stream_(file), buffer_(kBuffer) {}
    // The next byte, or -1 at the end of the file.
    int next()
    {
        if (at_ == size_) {
            size_ = stream_.read(buffer_.data(), buffer_.size());
            at_ = 0;
            if (size_ == 0)
                return -1;
        }
        return buffer_[at_++];
    }
    int peek()
    {
        const int c = next();
        if (c >= 0)
            --at_;
        return c;
    }
    // Exactly `count` bytes, else the picture is cut short.
    void take(unsigned char* out, std::size_t count, const char* kind)
    {
        while (count > 0) {
            if (at_ == size_) {
                size_ = stream_.read(buffer_.data(), buffer_.size());
                at_ = 0;
                if (size_ == 0)
                    throw NotValid(kind);
            }
            const std::size_t n = std::min(count, size_ - at_);
            std::memcpy(out, buffer_.data() + at_, n);
            at_ += n;
            out += n;
            count -= n;
        }
    }

private:
    ByteStream stream_;
    std::vector<unsigned char> buffer_;
    std::size_t at_ = 0;
    std::size_t size_ = 0;
};

bool Space(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Skips white space and comments (from '#' to the end of its line).
void SkipSpace(Input& in)
{
    for (;;) {
        const int c = in.peek();
        if (c == '#') {
            int d;
            do
                d = in.next();
            while (d >= 0 && d != '\n' && d != '\r');
        } else if (c >= 0 && Space(c)) {
            in.next();
        } else {
            return;
        }
    }
}

// The kind a magic number names, for messages: "PBM", "PGM" or "PPM".
const char* KindName(int kind)
{
    static const char* const names[] = {"PBM", "PGM", "PPM"};
    return names[(kind - 1) % 3];
}

// A decimal number after white space and comments, ended by a character that is not a digit: a number the file
// ends in may have been cut short (`200` to `20`), so it is refused, as netpbm refuses it.
std::uint32_t Number(Input& in, const char* kind)
{
    SkipSpace(in);
    int c = in.peek();
    if (c < '0' || c > '9')
        throw NotValid(kind);
    std::uint64_t value = 0;
    while ((c = in.peek()) >= '0' && c <= '9') {
        in.next();
        value = value * 10 + static_cast<unsigned>(c - '0');
        if (value > 0xFFFFFFFFu)
            throw NotValid(kind);
    }
    if (c < 0)
        throw NotValid(kind);
    return static_cast<std::uint32_t>(value);
}

}  // namespace

void ReadNetpbm(const ByteSource& file, PictureCanvas& canvas)
{
    Input in(file);
    // The magic number names the kind in messages; a file without one is no netpbm picture at all.
    if (in.next() != 'P')
        throw NotValid("Netpbm");
    const int kind = in.next() - '0';
    if (kind < 1 || kind > 6)
        throw NotValid("Netpbm");
    const char* name = KindName(kind);
    const std::uint32_t width = Number(in, name);
    const std::uint32_t height = Number(in, name);
    const bool bitmap = kind == 1 || kind == 4;
    const std::uint32_t maxValue = bitmap ? 1 : Number(in, name);
    if (width == 0 || height == 0 || maxValue == 0 || maxValue > 65535)
        throw NotValid(name);
    if (width > static_cast<std::uint32_t>(Picture::kMaxSide) || height > static_cast<std::uint32_t>(Picture::kMaxSide))
        throw PictureError("Picture is larger than 32767 x 32767 pixels");
    const bool plain = kind <= 3;
    if (!plain) {
        // One white space character ends the header of a raw picture.
        const int c = in.next();
        if (c < 0 || !Space(c))
            throw NotValid(name);
    }
    const bool colour = kind == 3 || kind == 6;
    const PictureCanvas::Format format = bitmap   ? PictureCanvas::Format::Indexed
                                         : colour ? PictureCanvas::Format::Rgb
                                                  : PictureCanvas::Format::Grey;
    canvas.begin(static_cast<int>(width), static_cast<int>(height), format, {0xFFFFFFFFu, 0xFF000000u});
    const int w = static_cast<int>(width);
    const int samples = colour ? 3 : 1;
    const bool wide = maxValue > 255;
    std::vector<unsigned char> raw;
    if (kind == 4)
        raw.resize((width + 7) / 8);
    else if (!plain)
        raw.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(samples) * (wide ? 2 : 1));
    std::vector<unsigned char> pixels(static_cast<std::size_t>(w) * (colour ? 4 : 1));
    auto scale = [maxValue, name](std::uint32_t v) {
        if (v > maxValue)
            throw NotValid(name);
        return static_cast<int>((v * 255 + maxValue / 2) / maxValue);
    };
    for (int y = 0; y < static_cast<int>(height); ++y) {
        if (kind == 1) {
            for (int x = 0; x < w; ++x) {
                SkipSpace(in);
                const int c = in.next();
                if (c != '0' && c != '1')
                    throw NotValid(name);
                pixels[static_cast<std::size_t>(x)] = static_cast<unsigned char>(c - '0');
            }
        } else if (kind == 4) {
            in.take(raw.data(), raw.size(), name);
            for (int x = 0; x < w; ++x)
                pixels[static_cast<std::size_t>(x)] = (raw[static_cast<std::size_t>(x >> 3)] >> (7 - (x & 7))) & 1;
        } else {
            if (!plain)
                in.take(raw.data(), raw.size(), name);
            auto sample = [&](std::size_t i) -> std::uint32_t {
                if (plain)
                    return Number(in, name);
                return wide ? (std::uint32_t{raw[2 * i]} << 8) | raw[2 * i + 1] : raw[i];
            };
            for (int x = 0; x < w; ++x) {
                const std::size_t i = static_cast<std::size_t>(x) * static_cast<std::size_t>(samples);
                if (colour) {
                    const int r = scale(sample(i));
                    const int g = scale(sample(i + 1));
                    const int b = scale(sample(i + 2));
                    reinterpret_cast<Argb*>(pixels.data())[x] = ArgbOf(r, g, b);
                } else {
                    pixels[static_cast<std::size_t>(x)] = static_cast<unsigned char>(scale(sample(i)));
                }
            }
        }
        canvas.putRow(y, pixels.data());
    }
}

}  // namespace tessoval
