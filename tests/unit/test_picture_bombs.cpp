// Small hostile files and what they may cost: an Exif offset that would wrap, a JPEG of many scans or many
// markers, a PNG that declares a huge text, a GIF frame far larger than its screen, a board asked of a thousand
// threads. Each is read (or refused with a message saying why) within the memory every picture may take, measured
// as a child process's peak resident size.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
#include <fstream>
#include <random>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "pictures/Picture.h"
#include "pictures/PictureBoard.h"
#include "pictures/drawn/Images.h"
#include "tests/support/BrokenPictures.h"
#include "tests/support/PeakMemory.h"
#include "tests/support/PictureEncoders.h"

namespace tessoval {
namespace {

constexpr long kMiB = 1024;  // in KiB, as peak sizes are given

QByteArray Bytes(const std::string& bytes) { return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())); }

// What loading the bytes gives: the picture's size, or the converter's message.
std::string Outcome(const QByteArray& bytes, const std::string& extension, bool inkOnly = true)
{
    try {
        PictureLoad how;
        if (inkOnly)
            how.inkOnly = InkRule{};
        const Picture picture = Picture::decode(bytes, extension, how);
        return std::to_string(picture.width()) + " x " + std::to_string(picture.height());
    } catch (const PictureError& error) {
        return inkOnly ? error.converterText() : error.what();
    }
}

std::string BigEndian(std::uint32_t value, int bytes)
{
    std::string out;
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
    return out;
}

// An APP1 marker of the data, put straight after the start of the JPEG.
std::string WithApp1(const std::string& jpeg, const std::string& data)
{
    return jpeg.substr(0, 2) + "\xFF\xE1" + BigEndian(static_cast<std::uint32_t>(data.size() + 2), 2) + data +
           jpeg.substr(2);
}

// The data of an Exif marker: the TIFF header with its first IFD's offset, and what follows the header.
std::string Exif(bool little, std::uint32_t ifdOffset, const std::string& after)
{
    auto number = [little](std::uint32_t value, int bytes) {
        std::string out = BigEndian(value, bytes);
        return little ? std::string(out.rbegin(), out.rend()) : out;
    };
    std::string out("Exif\0\0", 6);
    out += little ? "II" : "MM";
    out += number(0x2A, 2) + number(ifdOffset, 4) + after;
    return out;
}

// An IFD of one entry giving the orientation, in the byte order given.
std::string OrientationIfd(bool little, int orientation)
{
    auto number = [little](std::uint32_t value, int bytes) {
        std::string out = BigEndian(value, bytes);
        return little ? std::string(out.rbegin(), out.rend()) : out;
    };
    return number(1, 2) + number(0x0112, 2) + number(3, 2) + number(1, 4) + number(static_cast<std::uint32_t>(orientation), 2) +
           std::string(2, '\0') + number(0, 4);
}

// 32 x 16, so that a turned picture is 16 x 32.
std::string WideJpeg()
{
    QImage image(32, 16, QImage::Format_RGB32);
    image.fill(Qt::white);
    return testing::EncodeJpeg(image);
}

TEST(JpegExif, OffsetsPastTheMarkerAreNeverReadWhateverTheyWrapTo)
{
    struct Case {
        const char* name;
        std::string exif;
        const char* outcome;
    };
    const std::string ifd = OrientationIfd(false, 6);
    const std::vector<Case> cases = {
        {"the orientation read", Exif(false, 8, ifd), "16 x 32"},
        {"little-endian", Exif(true, 8, OrientationIfd(true, 6)), "16 x 32"},
        {"offset 0xFFFFFFFE", Exif(false, 0xFFFFFFFEu, ifd), "32 x 16"},
        {"offset 0xFFFFFFFF", Exif(false, 0xFFFFFFFFu, ifd), "32 x 16"},
        {"offset 0xFFFFFFFE little-endian", Exif(true, 0xFFFFFFFEu, OrientationIfd(true, 6)), "32 x 16"},
        {"an entry past 2^32", Exif(false, 0xFFFFFFF2u, ifd), "32 x 16"},
        {"offset at the marker's last byte", Exif(false, 8 + static_cast<std::uint32_t>(ifd.size()) - 1, ifd), "32 x 16"},
        {"more entries than the marker holds", Exif(false, 8, "\xFF\xFF" + ifd.substr(2)), "16 x 32"},
        {"no entries", Exif(false, 8, std::string(6, '\0')), "32 x 16"},
    };
    for (const Case& c : cases) {
        const QByteArray bytes = Bytes(WithApp1(WideJpeg(), c.exif));
        EXPECT_EQ(Outcome(bytes, "jpg"), c.outcome) << c.name;
        EXPECT_EQ(Outcome(bytes, "jpg", false), c.outcome) << c.name;
    }
}

TEST(JpegMarkers, AFileOfManyApp1MarkersKeepsOneAtATime)
{
    // Four hundred markers of the largest size that hold nothing of use, then the orientation: 26 MB.
    const std::string filler("Fill" + std::string(65529, 'x'));
    std::string markers;
    for (int i = 0; i < 400; ++i)
        markers += "\xFF\xE1" + BigEndian(static_cast<std::uint32_t>(filler.size() + 2), 2) + filler;
    const std::string turned = WithApp1(WideJpeg(), Exif(false, 8, OrientationIfd(false, 6)));
    const std::string flood = turned.substr(0, 2) + markers + turned.substr(2);
    const QByteArray floodBytes = Bytes(flood);
    const QByteArray plainBytes = Bytes(turned);
    const testing::PeakRun plain = testing::MeasurePeak([&] { return Outcome(plainBytes, "jpg"); });
    const testing::PeakRun flooded = testing::MeasurePeak([&] { return Outcome(floodBytes, "jpg"); });
    EXPECT_EQ(plain.result, "16 x 32");
    EXPECT_EQ(flooded.result, "16 x 32");
    EXPECT_LT(flooded.peakKiB - plain.peakKiB, 4 * kMiB) << "a file of 26 MB of markers";
    // The first orientation found stands, however many markers come between.
    EXPECT_EQ(Outcome(Bytes(WithApp1(flood, Exif(false, 8, OrientationIfd(false, 3)))), "jpg"), "32 x 16");
}

// A grey JPEG by libjpeg, of the scans given (none: one scan), its pixels from `pixel`.
template <class Pixel>
std::string GreyJpeg(int width, int height, const std::vector<jpeg_scan_info>& scans, Pixel&& pixel)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 1;
    info.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&info);
    if (!scans.empty()) {
        info.scan_info = scans.data();
        info.num_scans = static_cast<int>(scans.size());
    }
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(static_cast<std::size_t>(width));
    while (info.next_scanline < info.image_height) {
        for (int x = 0; x < width; ++x)
            row[static_cast<std::size_t>(x)] = pixel(x, static_cast<int>(info.next_scanline));
        JSAMPROW rows = row.data();
        jpeg_write_scanlines(&info, &rows, 1);
    }
    jpeg_finish_compress(&info);
    std::string out(reinterpret_cast<const char*>(buffer), size);
    std::free(buffer);
    jpeg_destroy_compress(&info);
    return out;
}

// A progressive script of `count` scans (3 to 65) for one component: the DC first and refined, then the AC
// coefficients 1..63 in count - 2 bands.
std::vector<jpeg_scan_info> ProgressiveScans(int count)
{
    std::vector<jpeg_scan_info> scans;
    scans.push_back({1, {0, 0, 0, 0}, 0, 0, 0, 1});
    scans.push_back({1, {0, 0, 0, 0}, 0, 0, 1, 0});
    const int bands = count - 2;
    for (int k = 0; k < bands; ++k)
        scans.push_back({1, {0, 0, 0, 0}, 1 + k * 63 / bands, (k + 1) * 63 / bands, 0, 0});
    return scans;
}

JSAMPLE Blocks(int x, int y) { return ((x / 16 + y / 16) & 1) != 0 ? 0 : 255; }

// A large progressive JPEG made in a child process, so that the room the encoder took for its coefficients is
// not left free in this one, where a measured child could find it.
QByteArray LargeProgressiveJpeg(int side)
{
    return Bytes(testing::MeasurePeak([side] { return GreyJpeg(side, side, ProgressiveScans(10), Blocks); }).result);
}

std::vector<std::string> InkOf(const QByteArray& bytes)
{
    const Picture picture = Picture::decode(bytes, "jpg");
    const PictureInk ink(picture, InkRule(128));
    std::vector<std::string> rows;
    for (int y = 0; y < picture.height(); ++y) {
        std::string row;
        for (int x = 0; x < picture.width(); ++x)
            row += (ink.inkWord(y, x / 64) >> (63 - x % 64)) & 1 ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

TEST(JpegScans, UpToSixtyFourScansAreReadAndMoreRefusedSayingWhy)
{
    const std::vector<std::string> baseline = InkOf(Bytes(GreyJpeg(64, 48, {}, Blocks)));
    for (int scans : {3, 10, 64}) {
        const QByteArray bytes = Bytes(GreyJpeg(64, 48, ProgressiveScans(scans), Blocks));
        EXPECT_EQ(InkOf(bytes), baseline) << scans << " scans";
    }
    const QByteArray tooMany = Bytes(GreyJpeg(64, 48, ProgressiveScans(65), Blocks));
    EXPECT_EQ(Outcome(tooMany, "jpg"), "JPEG image has too many scans (more than 64)");
    EXPECT_EQ(Outcome(tooMany, "jpg", false), "JPEG image has too many scans (more than 64)");
}

// The bytes with the size in the start-of-frame marker (`marker` 0xC0 baseline, 0xC2 progressive) made larger.
std::string WithSize(std::string jpeg, unsigned char marker, int width, int height)
{
    const std::size_t at = jpeg.find(std::string{'\xFF', static_cast<char>(marker)});
    if (at == std::string::npos)
        return {};
    jpeg.replace(at + 5, 4, BigEndian(static_cast<std::uint32_t>(height), 2) + BigEndian(static_cast<std::uint32_t>(width), 2));
    return jpeg;
}

TEST(JpegScans, AProgressivePictureIsReadWithinTheMemoryBoundOrRefusedSayingSo)
{
    const QByteArray small = Bytes(GreyJpeg(16, 16, ProgressiveScans(10), Blocks));
    // 16384 square, as a bomb of 845 KB declares it: its coefficients alone would take 512 MiB.
    const QByteArray bomb = Bytes(WithSize(small.toStdString(), 0xC2, 16384, 16384));
    const std::string refusal = "JPEG image needs more memory than 48 MiB to hold its scans (512 MiB)";
    const testing::PeakRun little = testing::MeasurePeak([&] { return Outcome(small, "jpg"); });
    const testing::PeakRun refused = testing::MeasurePeak([&] { return Outcome(bomb, "jpg"); });
    EXPECT_EQ(little.result, "16 x 16");
    EXPECT_EQ(refused.result, refusal);
    EXPECT_EQ(Outcome(bomb, "jpg", false), refusal);  // the desktop's text too
    EXPECT_LT(refused.peakKiB - little.peakKiB, 4 * kMiB);
    // A baseline picture of that size holds no coefficients: its data is simply missing.
    const QByteArray baseline = Bytes(WithSize(GreyJpeg(16, 16, {}, Blocks), 0xC0, 16384, 16384));
    EXPECT_EQ(Outcome(baseline, "jpg"), "JPEG image is not valid");

    // 4096 square progressive: 32 MiB of coefficients, read within its packed ink (2 MiB) and 64 MiB.
    const QByteArray large = LargeProgressiveJpeg(4096);
    const testing::PeakRun before = testing::MeasurePeak([&] { return Outcome(small, "jpg"); });
    const testing::PeakRun read = testing::MeasurePeak([&] { return Outcome(large, "jpg"); });
    EXPECT_EQ(read.result, "4096 x 4096");
    EXPECT_LT(read.peakKiB - before.peakKiB, 2 * kMiB + 64 * kMiB);
}

TEST(JpegScans, WhereMemoryRunsOutThePictureIsTooLargeNeverNotValid)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's shadow memory cannot be had under an address-space limit";
#endif
    // 32 MiB of coefficients, within the bound, in a fresh process (no room left free by earlier tests) given
    // 16 MiB more address space than it has.
    const QByteArray large = LargeProgressiveJpeg(4096);
    auto readUnderTheLimit = [&large] {
        long pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        const rlim_t room = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (16 << 20);
        const rlimit limit{room, room};
        const std::string outcome = ::setrlimit(RLIMIT_AS, &limit) == 0 ? Outcome(large, "jpg") : "no limit";
        std::fprintf(stderr, "%s\n", outcome.c_str());
        std::_Exit(outcome == "Picture is too large to load" ? 0 : 1);
    };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(readUnderTheLimit(), ::testing::ExitedWithCode(0), "Picture is too large to load");
}

// A chunk of a PNG: its length, type, data and CRC.
std::string PngChunk(const std::string& type, const std::string& data, std::uint32_t declaredLength = 0)
{
    const std::string body = type + data;
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : body) {
        crc ^= byte;
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1) != 0 ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    return BigEndian(declaredLength != 0 ? declaredLength : static_cast<std::uint32_t>(data.size()), 4) + body +
           BigEndian(crc ^ 0xFFFFFFFFu, 4);
}

TEST(PngChunks, TextAndUnknownChunksCostAtMostAFewMiB)
{
    testing::PngFile file;
    file.width = 8;
    file.height = 2;
    file.rows = {std::string(8, '\0'), std::string(8, '\xFF')};
    const std::string png = testing::EncodePng(file);
    const std::size_t afterHeader = 8 + 25;
    // 141 bytes whose text declares 2 GB and then ends.
    const std::string declared =
        testing::PngHeader(1, 1, 0) + PngChunk("tEXt", "Comment" + std::string(1, '\0') + std::string(88, 'x'), 0x7FFFFFFFu);
    ASSERT_EQ(declared.size(), 141u);
    // A whole text of 24 MB, a compressed text and an unknown chunk of 8 MB each: read, and passed over.
    const std::string text = PngChunk("tEXt", "Comment" + std::string(1, '\0') + std::string(24 << 20, 'x'));
    const std::string unknown = PngChunk("prVt", std::string(8 << 20, 'y'));
    const std::string compressed = PngChunk("zTXt", "Comment" + std::string(2, '\0') + std::string(8 << 20, 'z'));
    const QByteArray large = Bytes(png.substr(0, afterHeader) + text + unknown + compressed + png.substr(afterHeader));
    const QByteArray plain = Bytes(png);
    const QByteArray declaredBytes = Bytes(declared);
    const testing::PeakRun small = testing::MeasurePeak([&] { return Outcome(plain, "png"); });
    const testing::PeakRun chunks = testing::MeasurePeak([&] { return Outcome(large, "png"); });
    const testing::PeakRun bomb = testing::MeasurePeak([&] { return Outcome(declaredBytes, "png"); });
    EXPECT_EQ(small.result, "8 x 2");
    EXPECT_EQ(chunks.result, "8 x 2");
    EXPECT_EQ(bomb.result, "PNG image is not valid");
    EXPECT_LT(chunks.peakKiB - small.peakKiB, 4 * kMiB);
    EXPECT_LT(bomb.peakKiB - small.peakKiB, 4 * kMiB);
}

TEST(GifFrames, AFrameBeyondTheScreenIsCutWithoutDecodingWhatLiesOutside)
{
    // A frame of 65535 a side on a screen of one pixel: refused from its descriptor.
    testing::GifFile huge;
    huge.width = 65535;
    huge.height = 65535;
    huge.screenWidth = huge.screenHeight = 1;
    huge.globalTable = {0x000000, 0xFFFFFF};
    huge.pixels.assign(65535, 0);
    huge.rowsStored = 1;
    EXPECT_EQ(Outcome(Bytes(testing::EncodeGif(huge)), "gif"), "Picture is larger than 32767 x 32767 pixels");

    struct Case {
        const char* name;
        int screenWidth, screenHeight, left, top, width, height;
        bool interlaced;
        int rowsStored;  // the frame's data ends after so many rows: what lies outside is not in the file at all
        std::vector<std::string> ink;
    };
    const std::vector<Case> cases = {
        {"30000 square on 3 x 1", 3, 1, 0, 0, 30000, 30000, false, 1, {"#.#"}},
        {"interlaced, on 3 x 1", 3, 1, 0, 0, 30000, 30000, true, 1, {"#.#"}},
        // Row 1 is the first of the fourth pass, after 15000 rows of the three before it.
        {"interlaced, on 3 x 2", 3, 2, 0, 0, 3, 30000, true, 15001, {"#.#", ".#."}},
        {"placed below the screen", 3, 2, 0, 2, 30000, 30000, false, 0, {"...", "..."}},
        {"placed right of the screen", 3, 2, 3, 0, 30000, 30000, false, 0, {"...", "..."}},
        {"reaching past the right and bottom", 4, 3, 1, 1, 8, 8, false, 2, {"....", ".#.#", "..#."}},
    };
    for (const Case& c : cases) {
        testing::GifFile file;
        file.screenWidth = c.screenWidth;
        file.screenHeight = c.screenHeight;
        file.left = c.left;
        file.top = c.top;
        file.width = c.width;
        file.height = c.height;
        file.interlaced = c.interlaced;
        file.rowsStored = c.rowsStored;
        file.globalTable = {0xFFFFFF, 0x000000};
        // Black where x + y is even, in the frame's own rows (of a wide frame only the two at its top).
        const int filled = c.width <= 8 ? c.height : 2;
        file.pixels.resize(static_cast<std::size_t>(c.width) * static_cast<std::size_t>(filled));
        for (int y = 0; y < filled; ++y)
            for (int x = 0; x < c.width; ++x)
                file.pixels[static_cast<std::size_t>(y * c.width + x)] = (x + y) % 2 == 0 ? 1 : 0;
        const Picture picture = Picture::decode(Bytes(testing::EncodeGif(file)), "gif");
        const PictureInk ink(picture, InkRule{});
        std::vector<std::string> rows;
        for (int y = 0; y < picture.height(); ++y) {
            std::string row;
            for (int x = 0; x < picture.width(); ++x)
                row += (ink.inkWord(y, 0) >> (63 - x)) & 1 ? '#' : '.';
            rows.push_back(row);
        }
        EXPECT_EQ(rows, c.ink) << c.name;
    }
}

// A picture of noise, one bit a pixel, 4096 square: 2 MiB packed.
Picture Noise()
{
    QImage image(4096, 4096, QImage::Format_Mono);
    image.setColor(0, qRgb(255, 255, 255));
    image.setColor(1, qRgb(0, 0, 0));
    std::mt19937 random(7);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        for (int i = 0; i < image.bytesPerLine() / 4; ++i)
            line[i] = random();
    }
    return PictureFromImage(std::move(image));
}

TEST(WorkerMemory, AThousandJobsOnASmallPictureTakeNoMoreThanTheCoresDo)
{
    const Picture noise = Noise();
    auto board = [&noise](int jobs) {
        return testing::MeasurePeak([&noise, jobs] {
            BoardRequest request({1, 1});
            request.jobs = jobs;
            request.workers = kWorkersAtOnce;
            DiscardingSink sink;
            return std::to_string(WriteBoard(noise, request, sink).tracks);
        });
    };
    const testing::PeakRun alone = board(1);
    const testing::PeakRun many = board(1024);
    EXPECT_EQ(many.result, alone.result);
    // The bound of every picture: its packed ink and 64 MiB; 1024 jobs once took 187 MiB here.
    EXPECT_LT(many.peakKiB - alone.peakKiB, 32 * kMiB);
}

}  // namespace
}  // namespace tessoval
