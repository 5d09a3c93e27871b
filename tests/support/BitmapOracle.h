// A second, independent bitmap decoder (GraphicsMagick's `gm`) as an oracle: where both decode a file, the ink
// must agree, except on the pixels the bitmap rules here decide on purpose (a run cut at its row's end, a jump
// past the last row, an index past the colour table); pixels the file leaves out must be background.
#pragma once

#include <QImage>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <string>
#include <unistd.h>

#include "pictures/BitmapReader.h"
#include "pictures/Picture.h"

namespace tessoval::testing {

// Whether `gm` can be run.
inline bool OracleAvailable()
{
    static const bool available = std::system("gm version >/dev/null 2>&1") == 0;
    return available;
}

// What a shell command prints; nothing where it fails.
inline std::string RunForOutput(const std::string& command)
{
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char block[1 << 16];
        std::size_t got;
        while ((got = std::fread(block, 1, sizeof block, pipe)) > 0)
            out.append(block, got);
        if (::pclose(pipe) != 0)
            return {};
    }
    return out;
}

// `decode` called with the name of a temporary file that holds `bytes`, removed afterwards; nothing where the file
// cannot be written.
template <typename Image, typename Decode>
std::optional<Image> DecodeThroughFile(const std::string& bytes, Decode decode)
{
    char name[] = "/tmp/tessoval-oracle-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0)
        return std::nullopt;
    const bool written = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    ::close(fd);
    std::optional<Image> result;
    if (written)
        result = decode(std::string(name));
    ::unlink(name);
    return result;
}

// The file as `gm` decodes it, or nothing where it refuses it.
inline std::optional<QImage> OracleDecode(const std::string& bytes)
{
    return DecodeThroughFile<QImage>(bytes, [](const std::string& name) -> std::optional<QImage> {
        const std::string ppm = RunForOutput(std::string("gm convert 'bmp:") + name + "' -depth 8 ppm:- 2>/dev/null");
        QImage image;
        if (image.loadFromData(reinterpret_cast<const uchar*>(ppm.data()), static_cast<int>(ppm.size()), "PPM"))
            return image.convertToFormat(QImage::Format_RGB32);
        return std::nullopt;
    });
}

struct OracleVerdict {
    bool compared = false;   // both decoded the file and its ink was compared
    std::string difference;  // empty where they agree
};

// Whether the converter and the oracle agree on the file. Not compared: files with alpha, and OS/2 2.x colour
// tables, which gm reads as three bytes an entry where the format has four.
inline OracleVerdict CompareWithOracle(const std::string& bytes)
{
    const MemoryBytes file(bytes.data(), bytes.size());
    const BitmapHeader header = ReadBitmapHeader(file);
    if (header.verdict != BitmapHeader::Verdict::Valid || header.alpha)
        return {};
    const std::uint32_t infoSize = static_cast<unsigned char>(bytes[14]) | (static_cast<unsigned char>(bytes[15]) << 8);
    if (header.bits <= 8 && infoSize != 12 && infoSize != 40 && infoSize != 52 && infoSize != 56 && infoSize < 108)
        return {};
    // Nor 16-bit fields whose masks reach past the pixel's bits, which gm counts and the reader drops.
    if (header.bits == 16 && header.compression == 3)
        for (std::size_t at = 54; at < 66 && at + 4 <= bytes.size(); at += 4)
            if (static_cast<unsigned char>(bytes[at + 2]) != 0 || static_cast<unsigned char>(bytes[at + 3]) != 0)
                return {};
    BitmapNotes notes;
    const PixelBuffer decoded = DecodeBitmap(file, header, &notes);
    if (decoded.isNull() || notes.tooMany)
        return {};
    const Picture picture = Picture::fromPixels(decoded);
    const int width = picture.width();
    const int height = picture.height();
    std::vector<std::vector<bool>> decided(static_cast<std::size_t>(height), std::vector<bool>(static_cast<std::size_t>(width)));
    for (const auto* spans : {&notes.missing, &notes.beyondTable})
        for (const BitmapNotes::Span& span : *spans)
            for (int x = span.column; x < span.column + span.count; ++x) {
                if (picture.colour(x, span.row) == 0)
                    return {false, "pixel (" + std::to_string(x) + ", " + std::to_string(span.row) +
                                       ") is not in the file or past the colour table, yet ink"};
                decided[static_cast<std::size_t>(span.row)][static_cast<std::size_t>(x)] = true;
            }
    const std::optional<QImage> oracle = OracleDecode(bytes);
    if (!oracle)
        return {};
    if (oracle->width() != width || oracle->height() != height)
        return {true, "size " + std::to_string(width) + " x " + std::to_string(height) + ", the oracle's " +
                          std::to_string(oracle->width()) + " x " + std::to_string(oracle->height())};
    for (int y = notes.cutRowsFrom + 1; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (decided[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)])
                continue;
            const bool ink = picture.colour(x, y) == 0;
            const bool oracleInk = (oracle->pixel(x, y) & 0x00FFFFFFu) == 0;
            if (ink != oracleInk)
                return {true, "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is " +
                                  (ink ? "" : "not ") + "ink, for the oracle " + (oracleInk ? "ink" : "not ink")};
        }
    return {true, {}};
}

}  // namespace tessoval::testing
