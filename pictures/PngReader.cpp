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

// (v 255 + 32767) / 65535, by shifts that a row's loop runs on many samples at once: for every 16-bit v,
// n / 65535 is (n + 1 + n / 65536) / 65536 with n = v 255 + 32767.
constexpr std::uint8_t To8(unsigned value16)
{
    const unsigned n = value16 * 255 + 32767;
    return static_cast<std::uint8_t>((n + 1 + (n >> 16)) >> 16);
}
constexpr bool To8RoundsEverySample()
{
    for (unsigned v = 0; v <= 65535; ++v)
        if (To8(v) != (v * 255 + 32767) / 65535)
            return false;
    return true;
}
static_assert(To8RoundsEverySample());

// A side beyond the largest is refused from the header, before libpng reads on.
void RefuseATooLargeHeader(const ByteSource& file)
{
    unsigned char head[24];
    if (file.read(0, head, sizeof head) != sizeof head || std::memcmp(head + 12, "IHDR", 4) != 0)
        return;
    auto big = [&head](int at) {
        return std::uint32_t{head[at]} << 24 | std::uint32_t{head[at + 1]} << 16 | std::uint32_t{head[at + 2]} << 8 |
               head[at + 3];
    };
    if (big(16) > static_cast<std::uint32_t>(Picture::kMaxSide) || big(20) > static_cast<std::uint32_t>(Picture::kMaxSide))
        throw PictureError("Picture is larger than 32767 x 32767 pixels");
}

// What libpng may read and keep: pictures up to the largest side, and of the chunks only those that say what the
// pixels are.
void SetLimits(png_structp png)
{
    png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
    png_set_chunk_malloc_max(png, kMaxChunkBytes);
    png_set_chunk_cache_max(png, kMaxChunksKept);
    // Only the header, palette, transparency and data say what is read here: every other chunk (text, colour
    // profiles, unknown ones) is passed over unread, never kept or inflated.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_set_check_for_invalid_index(png, 0);  // an index past the palette is white, not an error
}

// How libpng's rows become the canvas's pixels, decided once from the header.
struct RowForm {
    int colourType = PNG_COLOR_TYPE_GRAY;
    bool wide = false;  // 16-bit samples, as the file has them (most significant byte first)
    int greyMax = 255;  // the largest grey level below 16 bits
    PictureCanvas::Format format = PictureCanvas::Format::Grey;
    unsigned transparentGrey = 0x10000u;       // none matches where there is none
    const png_color_16* transparent = nullptr;  // the transparent colour, at the file's depth
};

// Picks the canvas's format and libpng's transforms from the header, and the palette with its alpha.
RowForm Prepare(png_structp png, png_infop info, std::vector<Argb>& palette)
{
    RowForm form;
    const int depth = png_get_bit_depth(png, info);
    form.colourType = png_get_color_type(png, info);
    form.wide = depth == 16;
    form.greyMax = (1 << std::min(depth, 8)) - 1;
    png_bytep transparentIndices = nullptr;
    int transparentCount = 0;
    png_color_16p transparent = nullptr;
    const bool hasTransparency = png_get_tRNS(png, info, &transparentIndices, &transparentCount, &transparent) != 0;
    form.transparent = transparent;
    if (transparent != nullptr)
        form.transparentGrey = transparent->gray;
    switch (form.colourType) {
    case PNG_COLOR_TYPE_PALETTE: {
        form.format = PictureCanvas::Format::Indexed;
        png_colorp entries = nullptr;
        int count = 0;
        if (png_get_PLTE(png, info, &entries, &count) == 0)
            png_error(png, "no palette");
        for (int i = 0; i < count; ++i) {
            const int alpha = hasTransparency && i < transparentCount ? transparentIndices[i] : 255;
            palette.push_back(ArgbOf(entries[i].red, entries[i].green, entries[i].blue, alpha));
        }
        png_set_packing(png);
        break;
    }
    case PNG_COLOR_TYPE_GRAY:
        form.format = hasTransparency ? PictureCanvas::Format::Argb : PictureCanvas::Format::Grey;
        if (depth < 8)
            png_set_packing(png);
        break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
    case PNG_COLOR_TYPE_RGB_ALPHA: form.format = PictureCanvas::Format::Argb; break;
    default: form.format = hasTransparency ? PictureCanvas::Format::Argb : PictureCanvas::Format::Rgb; break;
    }
    png_read_update_info(png, info);
    return form;
}

// A 16-bit sample as the file has it, most significant byte first: read in the conversion's own loop, so that libpng
// makes no pass over the row to swap its bytes.
struct BigEndian16 {
    unsigned char high;
    unsigned char low;
    operator unsigned() const { return static_cast<unsigned>(high) << 8 | low; }
};
static_assert(sizeof(BigEndian16) == 2);

// A sample as eight bits: a 16-bit one rounded, (v 255 + 32767) / 65535.
template <class Sample>
int Level8(Sample value)
{
    if constexpr (sizeof(Sample) == 2)
        return To8(value);
    else
        return value;
}

// Grey rows: levels of fewer than eight bits scaled to eight, v 255 / the largest level; the transparent level
// (matched at the file's depth) clear where the canvas has alpha.
template <class Sample>
void GreyRow(const RowForm& form, const Sample* in, int count, unsigned char* out8, Argb* out32)
{
    const unsigned greyMax = static_cast<unsigned>(form.greyMax);
    auto level = [&](unsigned v) {
        if constexpr (sizeof(Sample) == 2)
            return static_cast<int>(To8(v));
        else
            return greyMax == 255 ? static_cast<int>(v) : static_cast<int>(v * 255 / greyMax);
    };
    if (form.format == PictureCanvas::Format::Grey) {
        for (int x = 0; x < count; ++x)
            out8[x] = static_cast<unsigned char>(level(in[x]));
        return;
    }
    for (int x = 0; x < count; ++x) {
        const unsigned v = in[x];
        const int g = level(v);
        out32[x] = ArgbOf(g, g, g, v == form.transparentGrey ? 0 : 255);
    }
}

template <class Sample>
void GreyAlphaRow(const Sample* in, int count, Argb* out)
{
    for (int x = 0; x < count; ++x) {
        const int g = Level8(in[2 * x]);
        out[x] = ArgbOf(g, g, g, Level8(in[2 * x + 1]));
    }
}

// Colour rows; the transparent colour, where there is one, matched at the file's depth.
template <class Sample>
void RgbRow(const RowForm& form, const Sample* in, int count, Argb* out)
{
    const png_color_16* clear = form.transparent;
    for (int x = 0; x < count; ++x) {
        const unsigned r = in[3 * x], g = in[3 * x + 1], b = in[3 * x + 2];
        const bool isClear = clear != nullptr && r == clear->red && g == clear->green && b == clear->blue;
        out[x] = ArgbOf(Level8(in[3 * x]), Level8(in[3 * x + 1]), Level8(in[3 * x + 2]), isClear ? 0 : 255);
    }
}

template <class Sample>
void RgbAlphaRow(const Sample* in, int count, Argb* out)
{
    for (int x = 0; x < count; ++x)
        out[x] = ArgbOf(Level8(in[4 * x]), Level8(in[4 * x + 1]), Level8(in[4 * x + 2]), Level8(in[4 * x + 3]));
}

template <class Sample>
void ConvertSamples(const RowForm& form, const unsigned char* row, int count, unsigned char* out)
{
    const auto* in = reinterpret_cast<const Sample*>(row);
    auto* out32 = reinterpret_cast<Argb*>(out);
    switch (form.colourType) {
    case PNG_COLOR_TYPE_GRAY: GreyRow(form, in, count, out, out32); break;
    case PNG_COLOR_TYPE_GRAY_ALPHA: GreyAlphaRow(in, count, out32); break;
    case PNG_COLOR_TYPE_RGB: RgbRow(form, in, count, out32); break;
    default: RgbAlphaRow(in, count, out32); break;
    }
}

// One decoded row of `count` pixels into the canvas's format: the colour type and depth decided once a row, each
// kind converted in a loop of its own.
void ConvertRow(const RowForm& form, const unsigned char* row, int count, unsigned char* out)
{
    if (form.colourType == PNG_COLOR_TYPE_PALETTE)
        std::memcpy(out, row, static_cast<std::size_t>(count));
    else if (form.wide)
        ConvertSamples<BigEndian16>(form, row, count, out);
    else
        ConvertSamples<std::uint8_t>(form, row, count, out);
}

// Every row into the canvas, an interlaced picture pass by pass with each pixel put where it belongs. libpng may
// jump out of here: nothing in it has a destructor.
void ReadRows(png_structp png, png_infop info, const RowForm& form, unsigned char* row, unsigned char* pixels,
              PictureCanvas& canvas)
{
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    if (png_get_interlace_type(png, info) == PNG_INTERLACE_NONE) {
        for (png_uint_32 y = 0; y < height; ++y) {
            png_read_row(png, row, nullptr);
            ConvertRow(form, row, static_cast<int>(width), pixels);
            canvas.putRow(static_cast<int>(y), pixels);
        }
        return;
    }
    for (int pass = 0; pass < 7; ++pass) {
        const png_uint_32 columns = PNG_PASS_COLS(width, pass);
        const png_uint_32 passRows = PNG_PASS_ROWS(height, pass);
        if (columns == 0 || passRows == 0)
            continue;
        for (png_uint_32 r = 0; r < passRows; ++r) {
            png_read_row(png, row, nullptr);
            ConvertRow(form, row, static_cast<int>(columns), pixels);
            const int y = static_cast<int>(PNG_PASS_START_ROW(pass) + r * (1u << PNG_PASS_ROW_SHIFT(pass)));
            canvas.put(static_cast<int>(PNG_PASS_START_COL(pass)), y, 1 << PNG_PASS_COL_SHIFT(pass), 0,
                       static_cast<int>(columns), pixels);
        }
    }
}

}  // namespace

void ReadPng(const ByteSource& file, PictureCanvas& canvas)
{
    RefuseATooLargeHeader(file);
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
    auto palette = std::make_unique<std::vector<Argb>>();
    // No object with a destructor is made below: a jump back from libpng would leave it behind.
    if (setjmp(png_jmpbuf(png))) {
        if (state.failure)
            std::rethrow_exception(state.failure);
        throw NotValid("PNG");
    }
    png_set_read_fn(png, &state, ReadBytes);
    SetLimits(png);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    if (width > static_cast<png_uint_32>(Picture::kMaxSide) || height > static_cast<png_uint_32>(Picture::kMaxSide))
        throw PictureError("Picture is larger than 32767 x 32767 pixels");
    const RowForm form = Prepare(png, info, *palette);
    canvas.begin(static_cast<int>(width), static_cast<int>(height), form.format, *palette);
    rows->resize(png_get_rowbytes(png, info));
    const bool oneByte = form.format == PictureCanvas::Format::Indexed || form.format == PictureCanvas::Format::Grey;
    pixels->resize(static_cast<std::size_t>(width) * (oneByte ? 1 : 4));
    ReadRows(png, info, form, rows->data(), pixels->data(), canvas);
    // The last row has read the compressed data to its end and checked it.
}

}  // namespace tessoval
