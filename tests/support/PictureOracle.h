// GraphicsMagick's `gm` as an oracle for every picture kind: the colours it decodes a file to, straight RGBA, for
// comparing with the colours shown here (both laid over white the same way).
#pragma once

#include <QImage>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <unistd.h>

#include "tests/support/BitmapOracle.h"

namespace tessoval::testing {

struct OracleImage {
    int width = 0;
    int height = 0;
    std::string rgba;  // four bytes a pixel, row by row
};

// The file (of the kind `kind`, as gm names it: png, gif, jpeg, pnm, bmp) as gm decodes it, upright by its
// orientation; nothing where gm refuses it.
inline std::optional<OracleImage> OracleRgba(const std::string& bytes, const std::string& kind)
{
    return DecodeThroughFile<OracleImage>(bytes, [&kind](const std::string& name) -> std::optional<OracleImage> {
        const std::string file = "'" + kind + ":" + name + "[0]'";
        const std::string size = RunForOutput("gm convert " + file + " -auto-orient -format '%w %h' info:- 2>/dev/null");
        OracleImage image;
        if (std::sscanf(size.c_str(), "%d %d", &image.width, &image.height) != 2)
            return std::nullopt;
        image.rgba = RunForOutput("gm convert " + file + " -auto-orient -depth 8 rgba:- 2>/dev/null");
        if (image.rgba.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4)
            return std::nullopt;
        return image;
    });
}

// A straight RGBA colour laid over white as pictures are shown here.
inline QRgb OverWhite(int r, int g, int b, int a)
{
    auto blend = [a](int v) { return (v * a + 255 * (255 - a) + 127) / 255; };
    return qRgb(blend(r), blend(g), blend(b));
}

}  // namespace tessoval::testing
