// Writes small PNG, GIF and JPEG files for tests: PNG by libpng (any colour type, depth, palette, transparent
// colour and interlacing), GIF by a literal-code encoder (no compression, any table and transparency, a frame
// anywhere on its screen), JPEG by Qt's writer with an Exif orientation put in, or by libjpeg in CMYK or in
// progressive scans.
#pragma once

#include <QBuffer>
#include <QImage>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
#include <png.h>
#include <string>
#include <vector>

namespace tessoval::testing {

struct PngFile {
    int width = 1;
    int height = 1;
    int colourType = PNG_COLOR_TYPE_GRAY;
    int depth = 8;
    bool interlaced = false;
    std::vector<std::string> rows;  // each row as the file packs it (16-bit samples big-endian)
    std::vector<png_color> palette;
    std::vector<png_byte> paletteAlpha;  // tRNS of a palette picture
    std::optional<png_color_16> transparent;  // tRNS of a grey or RGB picture, at the file's depth
};

inline std::string EncodePng(const PngFile& file)
{
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t size) {
            static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<const char*>(data), size);
        },
        nullptr);
    png_set_check_for_invalid_index(png, 0);  // indices past the palette are written as asked
    png_set_IHDR(png, info, static_cast<png_uint_32>(file.width), static_cast<png_uint_32>(file.height), file.depth,
                 file.colourType, file.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!file.palette.empty())
        png_set_PLTE(png, info, file.palette.data(), static_cast<int>(file.palette.size()));
    if (!file.paletteAlpha.empty())
        png_set_tRNS(png, info, file.paletteAlpha.data(), static_cast<int>(file.paletteAlpha.size()), nullptr);
    if (file.transparent) {
        png_color_16 colour = *file.transparent;
        png_set_tRNS(png, info, nullptr, 0, &colour);
    }
    png_write_info(png, info);
    std::vector<png_bytep> rows;
    for (const std::string& row : file.rows)
        rows.push_back(reinterpret_cast<png_bytep>(const_cast<char*>(row.data())));
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

struct GifFile {
    int width = 1;   // the image's
    int height = 1;
    std::vector<std::uint32_t> globalTable;  // 0xRRGGBB; empty: none
    std::vector<std::uint32_t> localTable;
    int transparentIndex = -1;
    bool interlaced = false;
    std::vector<std::uint8_t> pixels;  // row by row, in display order
    // The logical screen, where it differs from the image (-1: the image's size), and the image's place on it.
    int screenWidth = -1;
    int screenHeight = -1;
    int left = 0;
    int top = 0;
    int rowsStored = -1;  // where not -1, the image data ends after so many rows in stored order
};

inline std::string EncodeGif(const GifFile& file)
{
    std::string out = "GIF89a";
    auto u16 = [&out](int v) {
        out.push_back(static_cast<char>(v & 0xFF));
        out.push_back(static_cast<char>(v >> 8));
    };
    auto tableBits = [](std::size_t size) {
        int bits = 1;
        while ((std::size_t{1} << bits) < size)
            ++bits;
        return bits;
    };
    auto putTable = [&out, &tableBits](const std::vector<std::uint32_t>& table) {
        const std::size_t size = std::size_t{1} << tableBits(table.size());
        for (std::size_t i = 0; i < size; ++i) {
            const std::uint32_t c = i < table.size() ? table[i] : 0;
            out.push_back(static_cast<char>(c >> 16));
            out.push_back(static_cast<char>((c >> 8) & 0xFF));
            out.push_back(static_cast<char>(c & 0xFF));
        }
    };
    u16(file.screenWidth >= 0 ? file.screenWidth : file.width);
    u16(file.screenHeight >= 0 ? file.screenHeight : file.height);
    out.push_back(static_cast<char>(file.globalTable.empty() ? 0 : 0xF0 | (tableBits(file.globalTable.size()) - 1)));
    out.push_back(0);
    out.push_back(0);
    if (!file.globalTable.empty())
        putTable(file.globalTable);
    if (file.transparentIndex >= 0)
        out += std::string("\x21\xF9\x04\x01\x00\x00", 6) + static_cast<char>(file.transparentIndex) + '\0';
    out.push_back(',');
    u16(file.left);
    u16(file.top);
    u16(file.width);
    u16(file.height);
    out.push_back(static_cast<char>((file.localTable.empty() ? 0 : 0x80 | (tableBits(file.localTable.size()) - 1)) |
                                    (file.interlaced ? 0x40 : 0)));
    if (!file.localTable.empty())
        putTable(file.localTable);
    // Eight-bit literal codes of nine bits, a clear code before the table would grow past them.
    out.push_back(8);
    std::string data;
    std::uint32_t bits = 0;
    int count = 0;
    auto code = [&](unsigned value) {
        bits |= value << count;
        count += 9;
        while (count >= 8) {
            data.push_back(static_cast<char>(bits & 0xFF));
            bits >>= 8;
            count -= 8;
        }
    };
    std::vector<int> order;
    if (file.interlaced) {
        for (int pass = 0; pass < 4; ++pass) {
            static const int start[] = {0, 4, 2, 1};
            static const int step[] = {8, 8, 4, 2};
            for (int y = start[pass]; y < file.height; y += step[pass])
                order.push_back(y);
        }
    } else {
        for (int y = 0; y < file.height; ++y)
            order.push_back(y);
    }
    if (file.rowsStored >= 0 && order.size() > static_cast<std::size_t>(file.rowsStored))
        order.resize(static_cast<std::size_t>(file.rowsStored));
    int sinceClear = 0;
    code(256);
    for (int y : order)
        for (int x = 0; x < file.width; ++x) {
            if (sinceClear == 250) {
                code(256);
                sinceClear = 0;
            }
            code(file.pixels[static_cast<std::size_t>(y * file.width + x)]);
            ++sinceClear;
        }
    code(257);
    if (count > 0)
        data.push_back(static_cast<char>(bits & 0xFF));
    for (std::size_t at = 0; at < data.size(); at += 255) {
        const std::size_t n = std::min<std::size_t>(255, data.size() - at);
        out.push_back(static_cast<char>(n));
        out += data.substr(at, n);
    }
    out.push_back(0);
    out.push_back(';');
    return out;
}

// A JPEG of the image by Qt's writer; with an orientation 1..8, an Exif marker giving it after the start.
inline std::string EncodeJpeg(const QImage& image, int orientation = 0, int quality = 95)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", quality);
    std::string out = bytes.toStdString();
    if (orientation > 0) {
        std::string exif("Exif\0\0MM\0\x2A\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01", 24);
        exif += static_cast<char>(0);
        exif += static_cast<char>(orientation);
        exif += std::string("\0\0\0\0\0\0", 6);
        const std::size_t length = exif.size() + 2;
        const std::string marker = std::string("\xFF\xE1", 2) + static_cast<char>(length >> 8) +
                                   static_cast<char>(length & 0xFF) + exif;
        out.insert(2, marker);
    }
    return out;
}

struct LibJpegFile {
    int width = 1;
    int height = 1;
    int components = 3;            // 1 grey, 3 RGB, 4 CMYK
    std::vector<std::uint8_t> samples;  // row by row, `components` a pixel, as stored
    bool adobe = true;             // for CMYK: the Adobe marker, which says the samples are stored inverted
    bool progressive = false;      // the picture in several scans
    int quality = 100;
};

// A JPEG by libjpeg of the samples as given (for CMYK the inversion is the caller's: with the Adobe marker 255
// is no ink, without it 0 is).
inline std::string EncodeLibJpeg(const LibJpegFile& file)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(file.width);
    info.image_height = static_cast<JDIMENSION>(file.height);
    info.input_components = file.components;
    info.in_color_space = file.components == 1 ? JCS_GRAYSCALE : file.components == 4 ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, file.quality, TRUE);
    if (file.components == 4)
        info.write_Adobe_marker = file.adobe ? TRUE : FALSE;
    if (file.progressive)
        jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    const std::size_t stride = static_cast<std::size_t>(file.width) * static_cast<std::size_t>(file.components);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPLE*>(file.samples.data() + info.next_scanline * stride);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::string out(reinterpret_cast<const char*>(buffer), size);
    std::free(buffer);
    return out;
}

// Where each scan of a JPEG starts (its SOS marker), in the order they come.
inline std::vector<std::size_t> JpegScanStarts(const std::string& bytes)
{
    std::vector<std::size_t> starts;
    for (std::size_t at = bytes.find("\xFF\xDA"); at != std::string::npos; at = bytes.find("\xFF\xDA", at + 2))
        starts.push_back(at);
    return starts;
}

}  // namespace tessoval::testing
