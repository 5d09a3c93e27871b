// Every picture kind read here and by GraphicsMagick gives the same colours, on corpora of small files of every
// colour type, depth and layout made at random: PNG, GIF and netpbm exactly, JPEG within its decoders' rounding.
// A file gm reads and this program refuses is a difference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "pictures/Picture.h"
#include "pictures/PictureBoard.h"
#include "tests/support/PictureEncoders.h"
#include "tests/support/PictureFiles.h"
#include "tests/support/PictureOracle.h"

namespace tessoval {
namespace {

using testing::OracleRgba;

struct Corpus {
    std::string bytes;
    std::string extension;  // ours
    std::string gmKind;     // gm's
    int tolerance = 0;      // per channel, where gm's decoder rounds differently
    // Pixels the rules here decide where gm parts from them: the transparent colour of a grey or RGB PNG (gm
    // keeps such pixels opaque); checked by the rules' own tests.
    std::vector<std::pair<int, int>> decided;
};

// Compares the shown colours with gm's, channel by channel within `tolerance`; also the converter's ink (only the
// ink kept) against the desktop program's at a few rules. Empty where they agree.
std::string Compare(const Corpus& file, int tolerance)
{
    tolerance = std::max(tolerance, file.tolerance);
    const QByteArray bytes(file.bytes.data(), static_cast<qsizetype>(file.bytes.size()));
    const std::optional<testing::OracleImage> oracle = OracleRgba(file.bytes, file.gmKind);
    std::optional<Picture> picture;
    try {
        picture.emplace(Picture::decode(bytes, file.extension));
    } catch (const std::exception& error) {
        if (oracle)
            return std::string("refused (") + error.what() + "), gm reads it";
        return {};
    }
    if (!oracle)
        return {};  // gm refuses what is read here: compared with the rules of the kind elsewhere
    if (oracle->width != picture->width() || oracle->height != picture->height())
        return "size " + std::to_string(picture->width()) + " x " + std::to_string(picture->height()) + ", gm's " +
               std::to_string(oracle->width) + " x " + std::to_string(oracle->height);
    for (int y = 0; y < oracle->height; ++y)
        for (int x = 0; x < oracle->width; ++x) {
            if (std::find(file.decided.begin(), file.decided.end(), std::make_pair(x, y)) != file.decided.end())
                continue;
            const auto* p = reinterpret_cast<const unsigned char*>(oracle->rgba.data()) +
                            4 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(oracle->width) + static_cast<std::size_t>(x));
            const QRgb theirs = testing::OverWhite(p[0], p[1], p[2], p[3]);
            const Colour ours = picture->colour(x, y);
            const int dr = std::abs(static_cast<int>(ours & 0xFF) - qRed(theirs));
            const int dg = std::abs(static_cast<int>((ours >> 8) & 0xFF) - qGreen(theirs));
            const int db = std::abs(static_cast<int>((ours >> 16) & 0xFF) - qBlue(theirs));
            if (std::max({dr, dg, db}) > tolerance) {
                char text[160];
                std::snprintf(text, sizeof text, "pixel (%d, %d): %02X%02X%02X here, gm's %06X", x, y, ours & 0xFF,
                              (ours >> 8) & 0xFF, (ours >> 16) & 0xFF, static_cast<unsigned>(theirs & 0xFFFFFF));
                return text;
            }
        }
    // The converter keeps the ink alone: the same boards as from the shown picture.
    for (const ArtworkOptions artwork : {ArtworkOptions{0, false, false}, ArtworkOptions{128, false, false},
                                         ArtworkOptions{128, true, false}, ArtworkOptions{200, true, true}}) {
        PictureLoad inkOnly;
        inkOnly.inkOnly = InkRule(artwork);
        const Picture ink = Picture::decode(bytes, file.extension, inkOnly);
        const BoardRequest request({1, 1}, OutputFormat::Protel, {}, artwork);
        StringSink shownBoard;
        WriteBoard(*picture, request, shownBoard);
        StringSink inkBoard;
        WriteBoard(ink, request, inkBoard);
        if (shownBoard.str() != inkBoard.str())
            return "the converter's ink differs from the shown picture's at threshold " +
                   std::to_string(artwork.threshold) + (artwork.negative ? ", negative" : "");
    }
    return {};
}

int Pick(std::mt19937& random, int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); }

// A sample value that is often 0 or the top, sometimes anything.
int Sample(std::mt19937& random, int top)
{
    switch (Pick(random, 0, 3)) {
    case 0: return 0;
    case 1: return top;
    default: return Pick(random, 0, top);
    }
}

Corpus RandomPng(std::mt19937& random)
{
    struct Type {
        int colourType;
        std::vector<int> depths;
        int channels;
    };
    static const std::vector<Type> types = {{PNG_COLOR_TYPE_GRAY, {1, 2, 4, 8, 16}, 1},
                                            {PNG_COLOR_TYPE_PALETTE, {1, 2, 4, 8}, 1},
                                            {PNG_COLOR_TYPE_RGB, {8, 16}, 3},
                                            {PNG_COLOR_TYPE_GRAY_ALPHA, {8, 16}, 2},
                                            {PNG_COLOR_TYPE_RGB_ALPHA, {8, 16}, 4}};
    const Type& type = types[static_cast<std::size_t>(Pick(random, 0, 4))];
    testing::PngFile file;
    file.colourType = type.colourType;
    file.depth = type.depths[static_cast<std::size_t>(Pick(random, 0, static_cast<int>(type.depths.size()) - 1))];
    file.width = Pick(random, 1, 40);
    file.height = Pick(random, 1, 12);
    file.interlaced = Pick(random, 0, 2) == 0;
    const int top = (1 << file.depth) - 1;
    int paletteSize = 0;
    if (type.colourType == PNG_COLOR_TYPE_PALETTE) {
        paletteSize = Pick(random, 1, top + 1);
        for (int i = 0; i < paletteSize; ++i)
            file.palette.push_back(png_color{static_cast<png_byte>(Sample(random, 255)), static_cast<png_byte>(Sample(random, 255)),
                                             static_cast<png_byte>(Sample(random, 255))});
        if (Pick(random, 0, 2) == 0)
            for (int i = 0; i < Pick(random, 1, paletteSize); ++i)
                file.paletteAlpha.push_back(static_cast<png_byte>(Sample(random, 255)));
    }
    std::vector<std::vector<int>> values;
    for (int y = 0; y < file.height; ++y) {
        std::vector<int> row;
        for (int x = 0; x < file.width * type.channels; ++x)
            row.push_back(type.colourType == PNG_COLOR_TYPE_PALETTE ? Pick(random, 0, paletteSize - 1) : Sample(random, top));
        values.push_back(row);
    }
    if ((type.colourType == PNG_COLOR_TYPE_GRAY || type.colourType == PNG_COLOR_TYPE_RGB) && Pick(random, 0, 1) == 0) {
        // A transparent colour that some pixel has.
        const std::vector<int>& row = values[0];
        png_color_16 colour{};
        colour.gray = static_cast<png_uint_16>(row[0]);
        if (type.channels == 3) {
            colour.red = static_cast<png_uint_16>(row[0]);
            colour.green = static_cast<png_uint_16>(row[1]);
            colour.blue = static_cast<png_uint_16>(row[2]);
        }
        file.transparent = colour;
    }
    for (const std::vector<int>& row : values) {
        std::string packed;
        int bits = 0;
        int used = 0;
        for (int v : row) {
            if (file.depth == 16) {
                packed.push_back(static_cast<char>(v >> 8));
                packed.push_back(static_cast<char>(v & 0xFF));
            } else if (file.depth == 8) {
                packed.push_back(static_cast<char>(v));
            } else {
                bits = (bits << file.depth) | v;
                used += file.depth;
                if (used == 8) {
                    packed.push_back(static_cast<char>(bits));
                    bits = used = 0;
                }
            }
        }
        if (used > 0)
            packed.push_back(static_cast<char>(bits << (8 - used)));
        file.rows.push_back(packed);
    }
    Corpus corpus{testing::EncodePng(file), "png", "png", 0, {}};
    // gm keeps alpha at its own depth and rounds colours laid over white by up to two from this formula's.
    const bool alpha = type.colourType == PNG_COLOR_TYPE_GRAY_ALPHA || type.colourType == PNG_COLOR_TYPE_RGB_ALPHA ||
                       !file.paletteAlpha.empty();
    // And it cuts 16-bit samples to their high byte where they are rounded here, (v 255 + 32767) / 65535.
    corpus.tolerance = alpha ? 2 : file.depth == 16 ? 1 : 0;
    if (file.transparent)
        for (int y = 0; y < file.height; ++y)
            for (int x = 0; x < file.width; ++x) {
                const std::vector<int>& row = values[static_cast<std::size_t>(y)];
                const std::size_t at = static_cast<std::size_t>(x * type.channels);
                const bool match = type.channels == 1 ? row[at] == file.transparent->gray
                                                      : row[at] == file.transparent->red && row[at + 1] == file.transparent->green &&
                                                            row[at + 2] == file.transparent->blue;
                if (match)
                    corpus.decided.emplace_back(x, y);
            }
    return corpus;
}

Corpus RandomGif(std::mt19937& random)
{
    testing::GifFile file;
    file.width = Pick(random, 1, 40);
    file.height = Pick(random, 1, 12);
    file.interlaced = Pick(random, 0, 2) == 0;
    std::vector<std::uint32_t> table;
    const int size = Pick(random, 2, 256);
    for (int i = 0; i < size; ++i)
        table.push_back(static_cast<std::uint32_t>(Sample(random, 255) << 16 | Sample(random, 255) << 8 | Sample(random, 255)));
    (Pick(random, 0, 1) == 0 ? file.globalTable : file.localTable) = table;
    if (Pick(random, 0, 2) == 0)
        file.transparentIndex = Pick(random, 0, size - 1);
    for (int i = 0; i < file.width * file.height; ++i)
        file.pixels.push_back(static_cast<std::uint8_t>(Pick(random, 0, size - 1)));
    return {testing::EncodeGif(file), "gif", "gif", 0, {}};
}

Corpus RandomNetpbm(std::mt19937& random)
{
    const int kind = Pick(random, 1, 6);
    const int width = Pick(random, 1, 30);
    const int height = Pick(random, 1, 10);
    // gm reads a grey or colour maximum of 1 as black and white and small raw maxima oddly, and stops at a
    // comment straight after the magic number: netpbm's rules, checked on their own.
    int maxValue = kind == 1 || kind == 4 ? 1 : std::vector<int>{100, 255, 256, 1000, 65535}[static_cast<std::size_t>(Pick(random, 0, 4))];
    if (kind >= 5 && maxValue < 255)
        maxValue = 255;  // gm reads raw samples past half of a smaller maximum as white
    std::string out = "P" + std::to_string(kind);
    out += Pick(random, 0, 2) == 0 ? "\n# made at random\n" : "\n";
    out += std::to_string(width) + " " + std::to_string(height) + "\n";
    if (kind != 1 && kind != 4)
        out += std::to_string(maxValue) + "\n";
    const int samples = kind == 3 || kind == 6 ? 3 : 1;
    const bool tight = Pick(random, 0, 1) == 0;  // plain PBM digits without spaces
    for (int y = 0; y < height; ++y) {
        std::string packed;
        int bits = 0;
        int used = 0;
        for (int x = 0; x < width * samples; ++x) {
            const int v = Sample(random, maxValue);
            if (kind == 1)
                out += std::to_string(v) + (tight ? "" : " ");
            else if (kind <= 3)
                out += std::to_string(v) + " ";
            else if (kind == 4) {
                bits = (bits << 1) | v;
                if (++used == 8) {
                    out.push_back(static_cast<char>(bits));
                    bits = used = 0;
                }
            } else if (maxValue > 255) {
                out.push_back(static_cast<char>(v >> 8));
                out.push_back(static_cast<char>(v & 0xFF));
            } else {
                out.push_back(static_cast<char>(v));
            }
        }
        if (kind == 4 && used > 0)
            out.push_back(static_cast<char>(bits << (8 - used)));
        if (kind <= 3)
            out += "\n";
    }
    static const char* const extensions[] = {"pbm", "pgm", "ppm"};
    // gm scales samples to its own depth and back, one off this program's rounding, v 255 / maximum.
    return {out, extensions[(kind - 1) % 3], "pnm", maxValue == 255 || maxValue == 1 ? 0 : 1, {}};
}

Corpus RandomJpeg(std::mt19937& random)
{
    const bool grey = Pick(random, 0, 1) == 0;
    QImage image(Pick(random, 8, 48), Pick(random, 8, 24), grey ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
    image.fill(Qt::white);
    // Blocks of flat colour, as logos are.
    for (int i = 0; i < 4; ++i) {
        const int x = Pick(random, 0, image.width() - 1);
        const int y = Pick(random, 0, image.height() - 1);
        const QRgb colour = qRgb(Sample(random, 255), Sample(random, 255), Sample(random, 255));
        for (int dy = 0; dy < 8 && y + dy < image.height(); ++dy)
            for (int dx = 0; dx < 8 && x + dx < image.width(); ++dx)
                image.setPixel(x + dx, y + dy, grey ? qGray(colour) * 0x010101u | 0xFF000000u : colour);
    }
    return {testing::EncodeJpeg(image, Pick(random, 0, 8), Pick(random, 50, 100)), "jpg", "jpeg", 0, {}};
}

// JPEG by libjpeg: CMYK as Adobe's programs store it (inverted, with their marker), grey or RGB in progressive
// scans; blocks of flat colour.
Corpus RandomLibJpeg(std::mt19937& random)
{
    testing::LibJpegFile file;
    file.components = std::vector<int>{1, 3, 4, 4}[static_cast<std::size_t>(Pick(random, 0, 3))];
    file.width = Pick(random, 8, 48);
    file.height = Pick(random, 8, 24);
    file.progressive = file.components != 4 || Pick(random, 0, 1) == 0;
    file.quality = Pick(random, 50, 100);
    const std::size_t n = static_cast<std::size_t>(file.components);
    // White: 255 in every colour space, CMYK being stored inverted.
    file.samples.assign(static_cast<std::size_t>(file.width * file.height) * n, 255);
    for (int i = 0; i < 4; ++i) {
        const int x = Pick(random, 0, file.width - 1);
        const int y = Pick(random, 0, file.height - 1);
        std::vector<std::uint8_t> colour;
        for (std::size_t c = 0; c < n; ++c)
            colour.push_back(static_cast<std::uint8_t>(Sample(random, 255)));
        for (int dy = 0; dy < 8 && y + dy < file.height; ++dy)
            for (int dx = 0; dx < 8 && x + dx < file.width; ++dx)
                std::copy(colour.begin(), colour.end(),
                          file.samples.begin() + static_cast<std::ptrdiff_t>(((y + dy) * file.width + x + dx) * static_cast<int>(n)));
    }
    return {testing::EncodeLibJpeg(file), "jpg", "jpeg", 0, {}};
}

void CheckCorpus(Corpus (*make)(std::mt19937&), int files, int tolerance, unsigned seed)
{
    if (!testing::OracleAvailable())
        GTEST_SKIP() << "gm is not installed (scripts/install-deps test)";
    std::mt19937 random(seed);
    for (int i = 0; i < files; ++i) {
        const Corpus file = make(random);
        const std::string difference = Compare(file, tolerance);
        EXPECT_EQ(difference, "") << file.extension << " file " << i;
        if (!difference.empty() && std::getenv("TESSOVAL_KEEP_ORACLE_FILES") != nullptr)
            std::ofstream("/tmp/oracle-" + std::to_string(i) + "." + file.extension, std::ios::binary) << file.bytes;
    }
}

TEST(PictureOracle, PngOfEveryColourTypeAndDepthAgrees) { CheckCorpus(RandomPng, 150, 0, 1); }
TEST(PictureOracle, GifWithEveryTableAndTransparencyAgrees) { CheckCorpus(RandomGif, 100, 0, 2); }
TEST(PictureOracle, NetpbmPlainAndRawOfEveryMaximumAgrees) { CheckCorpus(RandomNetpbm, 120, 0, 3); }
// libjpeg here and gm's libjpeg may round their colour conversion differently.
TEST(PictureOracle, JpegInEveryOrientationAgreesWithinRounding) { CheckCorpus(RandomJpeg, 60, 2, 4); }
TEST(PictureOracle, CmykAndProgressiveJpegAgreeWithinRounding) { CheckCorpus(RandomLibJpeg, 60, 2, 5); }

}  // namespace
}  // namespace tessoval
