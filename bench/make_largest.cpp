// Writes the largest picture of one kind, 32767 x 32767 pixels, row by row (no picture is held whole), for the
// peak memory of reading it:
//   make_largest png16 FILE   16-bit grey PNG
//   make_largest gif FILE     GIF of a 256-colour table
//   make_largest jpeg FILE    colour JPEG
//   make_largest pgm16 FILE   raw PGM of 16-bit samples
//   make_largest bmp24 FILE   24-bit bitmap
//   make_largest svg FILE     SVG of 32.767 x 32.767 in: 32767 pixels a side at a 1 mil track width (the default)
// Each is white with a black 100 x 100 square at (100, 1000); the colour kinds have a band of many colours below.
#include <cstdio>  // before jpeglib.h, which uses FILE
#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr int kSide = 32767;

bool InSquare(int x, int y) { return x >= 100 && x < 200 && y >= 1000 && y < 1100; }
bool InBand(int y) { return y >= 2000 && y < 2100; }

// The colour of a pixel of the colour kinds, 0xRRGGBB.
std::uint32_t ColourAt(int x, int y)
{
    if (InSquare(x, y))
        return 0;
    if (InBand(y))
        return static_cast<std::uint32_t>(((x & 255) << 16) | (((x >> 8) & 127) << 8) | 0x80);
    return 0xFFFFFF;
}

bool WritePng16(const char* path)
{
    std::FILE* out = std::fopen(path, "wb");
    if (out == nullptr)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(out);
        return false;
    }
    png_init_io(png, out);
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, kSide, kSide, 16, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(static_cast<std::size_t>(kSide) * 2);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const png_byte v = InSquare(x, y) ? 0 : 0xFF;
            row[static_cast<std::size_t>(x) * 2] = v;
            row[static_cast<std::size_t>(x) * 2 + 1] = v;
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(out) == 0;
}

bool WriteGif(const char* path)
{
    int error = 0;
    GifFileType* gif = EGifOpenFileName(path, false, &error);
    if (gif == nullptr)
        return false;
    std::vector<GifColorType> colours(256);
    colours[0] = {255, 255, 255};
    colours[1] = {0, 0, 0};
    for (int i = 2; i < 256; ++i)
        colours[static_cast<std::size_t>(i)] = {static_cast<GifByteType>(i), static_cast<GifByteType>(255 - i), 128};
    ColorMapObject* map = GifMakeMapObject(256, colours.data());
    bool ok = EGifPutScreenDesc(gif, kSide, kSide, 8, 0, map) == GIF_OK &&
              EGifPutImageDesc(gif, 0, 0, kSide, kSide, false, nullptr) == GIF_OK;
    std::vector<GifPixelType> row(static_cast<std::size_t>(kSide));
    for (int y = 0; y < kSide && ok; ++y) {
        for (int x = 0; x < kSide; ++x)
            row[static_cast<std::size_t>(x)] =
                InSquare(x, y) ? 1 : InBand(y) ? static_cast<GifPixelType>(2 + x % 254) : 0;
        ok = EGifPutLine(gif, row.data(), kSide) == GIF_OK;
    }
    GifFreeMapObject(map);
    return EGifCloseFile(gif, &error) == GIF_OK && ok;
}

bool WriteJpeg(const char* path)
{
    std::FILE* out = std::fopen(path, "wb");
    if (out == nullptr)
        return false;
    jpeg_compress_struct jpeg;
    jpeg_error_mgr errors;
    jpeg.err = jpeg_std_error(&errors);
    jpeg_create_compress(&jpeg);
    jpeg_stdio_dest(&jpeg, out);
    jpeg.image_width = kSide;
    jpeg.image_height = kSide;
    jpeg.input_components = 3;
    jpeg.in_color_space = JCS_RGB;
    jpeg_set_defaults(&jpeg);
    jpeg_set_quality(&jpeg, 90, TRUE);
    jpeg_start_compress(&jpeg, TRUE);
    std::vector<JSAMPLE> row(static_cast<std::size_t>(kSide) * 3);
    while (jpeg.next_scanline < jpeg.image_height) {
        const int y = static_cast<int>(jpeg.next_scanline);
        for (int x = 0; x < kSide; ++x) {
            const std::uint32_t c = ColourAt(x, y);
            row[static_cast<std::size_t>(x) * 3] = static_cast<JSAMPLE>(c >> 16);
            row[static_cast<std::size_t>(x) * 3 + 1] = static_cast<JSAMPLE>((c >> 8) & 0xFF);
            row[static_cast<std::size_t>(x) * 3 + 2] = static_cast<JSAMPLE>(c & 0xFF);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&jpeg, rows, 1);
    }
    jpeg_finish_compress(&jpeg);
    jpeg_destroy_compress(&jpeg);
    return std::fclose(out) == 0;
}

bool WritePgm16(const char* path)
{
    std::ofstream out(path, std::ios::binary);
    out << "P5\n" << kSide << ' ' << kSide << "\n65535\n";
    std::vector<char> row(static_cast<std::size_t>(kSide) * 2);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            // Big-endian samples; the band a ramp of greys.
            const unsigned v = InSquare(x, y) ? 0 : InBand(y) ? static_cast<unsigned>(x) * 2 : 0xFFFF;
            row[static_cast<std::size_t>(x) * 2] = static_cast<char>(v >> 8);
            row[static_cast<std::size_t>(x) * 2 + 1] = static_cast<char>(v & 0xFF);
        }
        out.write(row.data(), static_cast<std::streamsize>(row.size()));
    }
    return static_cast<bool>(out.flush());
}

void Put32(std::string& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

bool WriteBmp24(const char* path)
{
    const std::uint32_t rowBytes = (kSide * 3 + 3) / 4 * 4;
    const std::uint64_t size = 54 + std::uint64_t{rowBytes} * kSide;
    std::string head = "BM";
    Put32(head, static_cast<std::uint32_t>(size));
    Put32(head, 0);
    Put32(head, 54);
    Put32(head, 40);
    Put32(head, kSide);
    Put32(head, kSide);
    head += std::string("\x01\x00\x18\x00", 4);
    for (int i = 0; i < 6; ++i)
        Put32(head, 0);
    std::ofstream out(path, std::ios::binary);
    out.write(head.data(), static_cast<std::streamsize>(head.size()));
    std::vector<char> row(rowBytes, 0);
    for (int fileRow = 0; fileRow < kSide; ++fileRow) {
        const int y = kSide - 1 - fileRow;  // bottom-up
        for (int x = 0; x < kSide; ++x) {
            const std::uint32_t c = ColourAt(x, y);
            row[static_cast<std::size_t>(x) * 3] = static_cast<char>(c & 0xFF);
            row[static_cast<std::size_t>(x) * 3 + 1] = static_cast<char>((c >> 8) & 0xFF);
            row[static_cast<std::size_t>(x) * 3 + 2] = static_cast<char>(c >> 16);
        }
        out.write(row.data(), static_cast<std::streamsize>(row.size()));
    }
    return static_cast<bool>(out.flush());
}

bool WriteSvg(const char* path)
{
    std::ofstream out(path, std::ios::binary);
    out << "<svg xmlns='http://www.w3.org/2000/svg' width='32.767in' height='32.767in' viewBox='0 0 32767 32767'>"
           "<rect x='100' y='1000' width='100' height='100' fill='black'/>"
           "<circle cx='16383' cy='16383' r='8000' fill='none' stroke='#3060c0' stroke-width='40'/>"
           "<text x='20000' y='30000' font-size='900' fill='black'>Tessoval</text></svg>\n";
    return static_cast<bool>(out.flush());
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: make_largest png16|gif|jpeg|pgm16|bmp24|svg FILE\n";
        return 2;
    }
    const std::string kind = argv[1];
    const char* path = argv[2];
    bool ok = false;
    if (kind == "png16")
        ok = WritePng16(path);
    else if (kind == "gif")
        ok = WriteGif(path);
    else if (kind == "jpeg")
        ok = WriteJpeg(path);
    else if (kind == "pgm16")
        ok = WritePgm16(path);
    else if (kind == "bmp24")
        ok = WriteBmp24(path);
    else if (kind == "svg")
        ok = WriteSvg(path);
    else {
        std::cerr << "make_largest: unknown kind " << kind << "\n";
        return 2;
    }
    if (!ok) {
        std::cerr << "make_largest: could not write " << path << "\n";
        return 1;
    }
    return 0;
}
