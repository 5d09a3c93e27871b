// GIF by giflib, line by line: the first image on the logical screen.
#include <gif_lib.h>

#include <exception>
#include <vector>

#include "io/InOutError.h"
#include "pictures/Readers.h"

namespace tessoval {
namespace {

struct GifInput {
    ByteStream* stream = nullptr;
    std::exception_ptr failure;
};

int ReadBytes(GifFileType* gif, GifByteType* out, int count)
{
    auto* input = static_cast<GifInput*>(gif->UserData);
    try {
        return static_cast<int>(input->stream->read(out, static_cast<std::size_t>(count)));
    } catch (...) {
        input->failure = std::current_exception();
        return 0;
    }
}

// The rows of an interlaced image in the order they are stored: four passes, each from its first row a step
// apart.
constexpr int kPassStart[] = {0, 4, 2, 1};
constexpr int kPassStep[] = {8, 8, 4, 2};

struct GifCloser {
    GifFileType* gif = nullptr;
    ~GifCloser()
    {
        if (gif != nullptr) {
            int error = 0;
            DGifCloseFile(gif, &error);
        }
    }
};

// Ends the reading: the stream's own failure where reading it failed, else the file is no valid GIF.
[[noreturn]] void Fail(const GifInput& input)
{
    if (input.failure)
        std::rethrow_exception(input.failure);
    throw NotValid("GIF");
}

// Reads the records up to the first image's description; returns the transparent colour index its graphics
// extension gives, or -1.
int ReadUpToFirstImage(GifFileType* gif, const GifInput& input)
{
    int transparentIndex = -1;
    for (;;) {
        GifRecordType record;
        if (DGifGetRecordType(gif, &record) == GIF_ERROR)
            Fail(input);
        if (record == TERMINATE_RECORD_TYPE)
            Fail(input);  // no image at all
        if (record == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif, &code, &block) == GIF_ERROR)
                Fail(input);
            if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4)
                transparentIndex = (block[1] & 1) != 0 ? block[4] : -1;
            while (block != nullptr)
                if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
                    Fail(input);
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE)
            Fail(input);
        if (DGifGetImageDesc(gif) == GIF_ERROR)
            Fail(input);
        return transparentIndex;
    }
}

// The frame's rows onto the screen, in the order they are stored (four passes where interlaced), cut at the
// screen's edges: the rows below it are never decoded (the image is read no further than its last row on the
// screen), a frame wholly off it not at all. Indexed where the frame covers the screen, else in colours.
void ReadFrame(GifFileType* gif, const GifInput& input, int width, int height, bool covers,
               const std::vector<Argb>& palette, PictureCanvas& canvas)
{
    const GifImageDesc& frame = gif->Image;
    std::vector<GifPixelType> line(static_cast<std::size_t>(frame.Width));
    std::vector<Argb> colours(static_cast<std::size_t>(frame.Width));
    const int visible = std::max(0, std::min(frame.Width, width - frame.Left));
    const int shownRows = std::max(0, std::min(frame.Height, height - frame.Top));
    int rowsLeft = visible > 0 ? shownRows : 0;
    const int passes = frame.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes && rowsLeft > 0; ++pass) {
        const int step = frame.Interlace ? kPassStep[pass] : 1;
        for (int r = frame.Interlace ? kPassStart[pass] : 0; r < frame.Height && rowsLeft > 0; r += step) {
            if (DGifGetLine(gif, line.data(), frame.Width) == GIF_ERROR)
                Fail(input);
            if (r >= shownRows)
                continue;
            --rowsLeft;
            const int y = frame.Top + r;
            if (covers) {
                canvas.put(0, y, 1, 0, visible, line.data());
            } else {
                for (int x = 0; x < visible; ++x)
                    colours[static_cast<std::size_t>(x)] = palette[line[static_cast<std::size_t>(x)]];
                canvas.put(frame.Left, y, 1, 0, visible, colours.data());
            }
        }
    }
}

}  // namespace

void ReadGif(const ByteSource& file, PictureCanvas& canvas)
{
    ByteStream stream(file);
    GifInput input;
    input.stream = &stream;
    int error = 0;
    GifCloser closer;
    closer.gif = DGifOpen(&input, ReadBytes, &error);
    GifFileType* gif = closer.gif;
    if (gif == nullptr)
        Fail(input);
    if (gif->SWidth > Picture::kMaxSide || gif->SHeight > Picture::kMaxSide)
        throw PictureError("Picture is larger than 32767 x 32767 pixels");
    const int transparentIndex = ReadUpToFirstImage(gif, input);
    const GifImageDesc& frame = gif->Image;
    if (frame.Width > Picture::kMaxSide || frame.Height > Picture::kMaxSide)
        throw PictureError("Picture is larger than 32767 x 32767 pixels");
    const ColorMapObject* table = frame.ColorMap != nullptr ? frame.ColorMap : gif->SColorMap;
    if (table == nullptr)
        throw NotValid("GIF");  // without colours nothing can be shown
    int width = gif->SWidth;
    int height = gif->SHeight;
    if (width == 0 || height == 0) {
        width = frame.Left + frame.Width;
        height = frame.Top + frame.Height;
    }
    if (width > Picture::kMaxSide || height > Picture::kMaxSide)
        throw PictureError("Picture is larger than 32767 x 32767 pixels");
    if (frame.Width <= 0 || frame.Height <= 0)
        throw NotValid("GIF");
    std::vector<Argb> palette;
    for (int i = 0; i < table->ColorCount; ++i) {
        const GifColorType& c = table->Colors[i];
        palette.push_back(ArgbOf(c.Red, c.Green, c.Blue, i == transparentIndex ? 0 : 255));
    }
    // A frame that leaves part of the screen uncovered: the rest is white, so the colours are given as such.
    const bool covers = frame.Left == 0 && frame.Top == 0 && frame.Width >= width && frame.Height >= height;
    canvas.begin(width, height, covers ? PictureCanvas::Format::Indexed : PictureCanvas::Format::Argb, palette);
    palette.resize(256, 0xFFFFFFFFu);
    ReadFrame(gif, input, width, height, covers, palette, canvas);
}

}  // namespace tessoval
