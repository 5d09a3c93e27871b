// PNG by libpng, row by row (an interlaced picture pass by pass, each pixel put where it belongs).
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <exception>
#include <vector>

#include "io/InOutError.h"
#include "pictures/Readers.h"

namespace tessoval {
namespace {

struct PngState {
    ByteStream* stream = nullptr;
    std::exception_ptr failure;  // a read failure, carried past libpng
};

void ReadBytes(png_structp png, png_bytep out, png_size_t count)
{
    auto* state = static_cast<PngState*>(png_get_io_ptr(png));
    std::size_t got = 0;
    try {
        got = state->stream->read(out, count);
    } catch (...) {
        state->failure = std::current_exception();
    }
    if (got != count)
        png_error(png, "read");
}

void OnError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

struct PngStructs {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngStructs() { png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr); }
};

// What a chunk libpng keeps whole may take at most, and how many such chunks it keeps: the picture's own
// chunks (header, palette, transparency) are far smaller, and its data is never held whole.
constexpr png_alloc_size_t kMaxChunkBytes = png_alloc_size_t{4} << 20;
constexpr png_uint_32 kMaxChunksKept = 64;

std::uint8_t To8(unsigned value16) { return static_cast<std::uint8_t>((value16 * 255 + 32767) / 65535); }

}  // namespace

void ReadPng(const ByteSource& file, PictureCanvas& canvas)
{
    // The size is judged from the header before libpng reads on.
    unsigned char head[24];
    if (file.read(0, head, sizeof head) == sizeof head && std::memcmp(head + 12, "IHDR", 4) == 0) {
        auto big = [&head](int at) {
            return std::uint32_t{head[at]} << 24 | std::uint32_t{head[at + 1]} << 16 | std::uint32_t{head[at + 2]} << 8 |
                   head[at + 3];
        };
        if (big(16) > static_cast<std::uint32_t>(Picture::kMaxSide) || big(20) > static_cast<std::uint32_t>(Picture::kMaxSide))
            throw PictureError("Picture is larger than 32767 x 32767 pixels");
    }
    ByteStream stream(file);
    PngState state;
    state.stream = &stream;
    PngStructs structs;
    structs.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, OnError, OnWarning);
    if (structs.png == nullptr)
        throw std::bad_alloc();
    structs.info = png_create_info_struct(structs.png);
    if (structs.info == nullptr)
        throw std::bad_alloc();
    png_structp png = structs.png;
    png_infop info = structs.info;
    // Everything that changes after setjmp lives behind pointers, so a jump back finds it as it was left.
    auto rows = std::make_unique<std::vector<unsigned char>>();
    auto pixels = std::make_unique<std::vector<unsigned char>>();
    auto paletteHeld = std::make_unique<std::vector<QRgb>>();
    // No object with a destructor is made below: a jump back from libpng would leave it behind.
    if (setjmp(png_jmpbuf(png))) {
        if (state.failure)
            std::rethrow_exception(state.failure);
        throw NotValid("PNG");
    }
    png_set_read_fn(png, &state, ReadBytes);
    png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
    png_set_chunk_malloc_max(png, kMaxChunkBytes);
    png_set_chunk_cache_max(png, kMaxChunksKept);
    // Only the header, palette, transparency and data say what is read here: every other chunk (text, colour
    // profiles, unknown ones) is passed over unread, never kept or inflated.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_set_check_for_invalid_index(png, 0);  // an index past the palette is white, not an error
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    if (width > static_cast<png_uint_32>(Picture::kMaxSide) || height > static_cast<png_uint_32>(Picture::kMaxSide))
        throw PictureError("Picture is larger than 32767 x 32767 pixels");
    const int depth = png_get_bit_depth(png, info);
    const int colourType = png_get_color_type(png, info);
    const bool interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;

    // The transparent colour, at the file's depth.
    png_bytep transparentIndices = nullptr;
    int transparentCount = 0;
    png_color_16p transparent = nullptr;
    const bool hasTransparency = png_get_tRNS(png, info, &transparentIndices, &transparentCount, &transparent) != 0;

    PictureCanvas::Format format = PictureCanvas::Format::Grey;
    std::vector<QRgb>& palette = *paletteHeld;
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        format = PictureCanvas::Format::Indexed;
        png_colorp entries = nullptr;
        int count = 0;
        if (png_get_PLTE(png, info, &entries, &count) == 0)
            throw NotValid("PNG");
        for (int i = 0; i < count; ++i) {
            const int alpha = hasTransparency && i < transparentCount ? transparentIndices[i] : 255;
            palette.push_back(qRgba(entries[i].red, entries[i].green, entries[i].blue, alpha));
        }
        png_set_packing(png);
    } else if (colourType == PNG_COLOR_TYPE_GRAY) {
        format = hasTransparency ? PictureCanvas::Format::Argb : PictureCanvas::Format::Grey;
        if (depth < 8)
            png_set_packing(png);
    } else if (colourType == PNG_COLOR_TYPE_GRAY_ALPHA || colourType == PNG_COLOR_TYPE_RGB_ALPHA) {
        format = PictureCanvas::Format::Argb;
    } else {
        format = hasTransparency ? PictureCanvas::Format::Argb : PictureCanvas::Format::Rgb;
    }
    if (depth == 16)
        png_set_swap(png);  // samples in the machine's order
    png_read_update_info(png, info);
    canvas.begin(static_cast<int>(width), static_cast<int>(height), format, palette);

    const bool wide = depth == 16;
    const int greyMax = (1 << std::min(depth, 8)) - 1;
    const unsigned transparentGrey = transparent != nullptr ? transparent->gray : 0x10000u;
    rows->resize(png_get_rowbytes(png, info));
    const bool oneByte = format == PictureCanvas::Format::Indexed || format == PictureCanvas::Format::Grey;
    pixels->resize(static_cast<std::size_t>(width) * (oneByte ? 1 : 4));

    // One decoded row of `count` pixels into the canvas's format.
    auto convert = [&](int count) {
        const unsigned char* row = rows->data();
        auto sample = [&](int i) -> unsigned {
            return wide ? reinterpret_cast<const std::uint16_t*>(row)[i] : row[i];
        };
        auto* out8 = pixels->data();
        auto* out32 = reinterpret_cast<QRgb*>(pixels->data());
        for (int x = 0; x < count; ++x) {
            switch (colourType) {
            case PNG_COLOR_TYPE_PALETTE: out8[x] = row[x]; break;
            case PNG_COLOR_TYPE_GRAY: {
                const unsigned v = sample(x);
                const int g = wide ? To8(v) : static_cast<int>(v * 255 / static_cast<unsigned>(greyMax));
                if (format == PictureCanvas::Format::Grey)
                    out8[x] = static_cast<unsigned char>(g);
                else
                    out32[x] = qRgba(g, g, g, v == transparentGrey ? 0 : 255);
                break;
            }
            case PNG_COLOR_TYPE_GRAY_ALPHA: {
                const unsigned v = sample(2 * x);
                const unsigned a = sample(2 * x + 1);
                const int g = wide ? To8(v) : static_cast<int>(v);
                out32[x] = qRgba(g, g, g, wide ? To8(a) : static_cast<int>(a));
                break;
            }
            case PNG_COLOR_TYPE_RGB: {
                const unsigned r = sample(3 * x), g = sample(3 * x + 1), b = sample(3 * x + 2);
                const bool clear = transparent != nullptr && r == transparent->red && g == transparent->green &&
                                   b == transparent->blue;
                out32[x] = wide ? qRgba(To8(r), To8(g), To8(b), clear ? 0 : 255)
                                : qRgba(static_cast<int>(r), static_cast<int>(g), static_cast<int>(b), clear ? 0 : 255);
                break;
            }
            default: {
                const unsigned r = sample(4 * x), g = sample(4 * x + 1), b = sample(4 * x + 2), a = sample(4 * x + 3);
                out32[x] = wide ? qRgba(To8(r), To8(g), To8(b), To8(a))
                                : qRgba(static_cast<int>(r), static_cast<int>(g), static_cast<int>(b), static_cast<int>(a));
                break;
            }
            }
        }
    };

    if (!interlaced) {
        for (png_uint_32 y = 0; y < height; ++y) {
            png_read_row(png, rows->data(), nullptr);
            convert(static_cast<int>(width));
            canvas.putRow(static_cast<int>(y), pixels->data());
        }
    } else {
        for (int pass = 0; pass < 7; ++pass) {
            const png_uint_32 columns = PNG_PASS_COLS(width, pass);
            const png_uint_32 passRows = PNG_PASS_ROWS(height, pass);
            if (columns == 0 || passRows == 0)
                continue;
            for (png_uint_32 r = 0; r < passRows; ++r) {
                png_read_row(png, rows->data(), nullptr);
                convert(static_cast<int>(columns));
                const int y = static_cast<int>(PNG_PASS_START_ROW(pass) + r * (1u << PNG_PASS_ROW_SHIFT(pass)));
                canvas.put(static_cast<int>(PNG_PASS_START_COL(pass)), y, 1 << PNG_PASS_COL_SHIFT(pass), 0,
                           static_cast<int>(columns), pixels->data());
            }
        }
    }
    // The last row has read the compressed data to its end and checked it.
}

}  // namespace tessoval
