// The fuzz targets' bodies, shared by the fuzzers and the replay of what they found.
#include "tests/fuzz/FuzzTargets.h"

#include <QBuffer>
#include <QImageReader>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "pictures/BitmapReader.h"
#include "pictures/Picture.h"
#include "pictures/PictureBoard.h"
#include "io/InOutError.h"
#include "settings/SettingsFile.h"
#include "tests/support/BitmapOracle.h"
#include "tests/support/FakeWindow.h"

namespace tessoval::fuzz {

namespace {

// A hash of the input's bytes (FNV-1a).
std::uint32_t Fingerprint(const std::uint8_t* data, std::size_t size)
{
    std::uint32_t hash = 2166136261u;
    for (std::size_t i = 0; i < size; ++i)
        hash = (hash ^ data[i]) * 16777619u;
    return hash;
}

// Pictures of more pixels than this are compared pixel by pixel and with gm no further.
constexpr long long kMaxComparedPixels = 1 << 14;

// The first byte's upper bits pick the artwork options: a threshold and whether negative and mirror are on.
BoardRequest RequestFor(std::uint8_t first)
{
    static constexpr std::uint8_t thresholds[] = {0, 1, 127, 255};
    BoardRequest request{{7, 3}};
    // Bits 3 and 4 index the threshold, bit 5 turns negative on and bit 6 mirror. The low three
    // bits already pick the picture kind, so the choices vary independently: 0x39 gives png,
    // threshold 255, negative on, mirror off.
    request.artwork = {thresholds[(first >> 3) & 3], (first & 0x20) != 0, (first & 0x40) != 0};
    return request;
}

std::string PackedBoard(const Picture& picture, const BoardRequest& request)
{
    StringSink sink(1 << 16);
    WriteBoard(picture, request, sink);
    return sink.str();
}

// A small picture's colours as the negative reads them: alpha laid over black, (v*a + 127) / 255, where the
// picture's own colours have it laid over white. What the pixel-by-pixel extraction reads for a negative.
class OverBlackPixels final : public PixelSource {
public:
    explicit OverBlackPixels(const Picture& picture) : picture_(picture) {}
    std::int16_t width() const override { return picture_.width(); }
    std::int16_t height() const override { return picture_.height(); }
    Colour colour(int x, int y) const override
    {
        if (x < 0 || y < 0 || x >= picture_.width() || y >= picture_.height())
            return picture_.colour(x, y);
        const Argb pixel = picture_.image().pixel(x, y);
        const unsigned alpha = static_cast<unsigned>(qAlpha(pixel));
        auto blend = [alpha](int value) { return (static_cast<unsigned>(value) * alpha + 127) / 255; };
        return blend(qRed(pixel)) | (blend(qGreen(pixel)) << 8) | (blend(qBlue(pixel)) << 16);
    }

private:
    const Picture& picture_;
};

std::string PixelByPixelBoard(const Picture& picture, const BoardRequest& request)
{
    StringSink sink(1 << 16);
    if (request.artwork.negative)
        WriteBoardPixelByPixel(OverBlackPixels(picture), request, sink);
    else
        WriteBoardPixelByPixel(picture, request, sink);
    return sink.str();
}

long long ClaimedPixels(const QByteArray& bytes, const std::string& extension)
{
    if (extension == "bmp") {
        const BitmapHeader header =
            ReadBitmapHeader(MemoryBytes(bytes.constData(), static_cast<std::size_t>(bytes.size())));
        return header.width * header.height;
    }
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, extension.c_str());
    const QSize size = reader.size();
    // The cast comes before the product, so 65536 x 65536 gives 4294967296 and does not overflow
    // an int. A size Qt cannot tell counts as 0 and passes the first limit; the check after
    // decoding then stops a picture that is too large.
    return size.isValid() ? static_cast<long long>(size.width()) * size.height() : 0;
}

}  // namespace

namespace {

// Everything the settings file holds, to compare one reading with the next.
struct SettingsValues {
    testing::FakeWindow window;
    ConversionSettings settings;
    UsageStatistics statistics;
    bool operator==(const SettingsValues& other) const
    {
        return window.x == other.window.x && window.y == other.window.y && settings == other.settings &&
               statistics == other.statistics;
    }
};

// Reads a settings file, keeping what was read before a failure; whether it read whole.
bool ReadInto(const std::string& path, SettingsValues& values)
{
    try {
        ReadSettings(path, values.window, values.settings, values.statistics);
        return true;
    } catch (const InOutError&) {
        return false;
    }
}

void Fail(const char* what)
{
    std::fprintf(stderr, "settings write-back: %s\n", what);
    std::abort();
}

// A private folder for the written settings files, made once and removed at exit.
char g_writeFolder[] = "/tmp/tessoval-fuzz-settings-XXXXXX";

void RemoveWriteFolder()
{
    // rmdir takes only an empty folder, so the names that may be there go first. A name that is
    // not there makes unlink fail, which is ignored.
    for (const char* name : {"/Tessoval.ini", "/Tessoval.ini.lock", "/Tessoval.ini.bad"})
        ::unlink((std::string(g_writeFolder) + name).c_str());
    ::rmdir(g_writeFolder);
}

const std::string& WriteFolder()
{
    static const std::string folder = [] {
        if (::mkdtemp(g_writeFolder) == nullptr)
            std::abort();
        // mkdtemp has put the final name into g_writeFolder itself. The handler must read that
        // array and not this string: it is registered before the string is complete, so at exit
        // the string is destroyed first.
        std::atexit(RemoveWriteFolder);
        return std::string(g_writeFolder);
    }();
    return folder;
}

}  // namespace

void ReadSettingsBytes(const std::uint8_t* data, std::size_t size)
{
    static const int fd = ::memfd_create("settings", 0);
    // One in-memory file serves each input in turn. Emptying it first keeps the tail of a longer
    // earlier input out of a shorter one, and an incomplete write aborts.
    if (fd < 0 || ::ftruncate(fd, 0) != 0 || ::pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))
        std::abort();
    SettingsValues read;
    // Opening the name under /proc/self/fd starts a fresh read at offset 0. The result is ignored
    // on purpose: values read before a failure must survive the write-back too.
    ReadInto("/proc/self/fd/" + std::to_string(fd), read);

    // Whatever was read, written and read again is the same; so is a change written at close by a program alone.
    const std::string path = WriteFolder() + "/Tessoval.ini";
    try {
        WriteSettings(path, read.window, read.settings, read.statistics);
        SettingsValues again;
        if (!ReadInto(path, again) || !(again == read))
            Fail("a written file reads back differently");

        SettingsValues changed = read;
        const std::uint8_t step = size > 0 ? data[0] : 1;
        // The first byte sets the size of the change: 5 adds 5 to x, the layer and the files, and
        // 5000 to the bytes. An x past 32767 wraps to the negative end, while the counters go
        // through SaturatingAdd.
        changed.window.x = static_cast<std::int16_t>(read.window.x + step);
        changed.settings.layer = static_cast<LayerCode>(read.settings.layer + step);
        changed.statistics.uses = SaturatingAdd(read.statistics.uses, 1);
        changed.statistics.files = SaturatingAdd(read.statistics.files, step);
        changed.statistics.bytes = SaturatingAdd(read.statistics.bytes, step * 1000LL);
        // The file still holds the values just read, and read.statistics is passed as the counts
        // to start from. With no other program adding to the file, it must end up equal to
        // changed.
        WriteSettingsAtClose(path, changed.window, changed.settings, changed.statistics, read.statistics);
        SettingsValues closed;
        if (!ReadInto(path, closed) || !(closed == changed))
            Fail("the write at close by a program alone does not read back as its values");
    } catch (const InOutError& error) {
        std::fprintf(stderr, "settings write-back: %s\n", error.what());
        std::abort();
    }
}

namespace {

// How much of the work a picture input is put through.
struct PictureChecks {
    long long maxPixels;    // pictures of more pixels, or wider or taller than maxSide, are decoded but not converted
    int maxSide;
    unsigned oracleEvery;   // one small bitmap in this many is compared with gm
    unsigned threadsEvery;  // one picture in this many is converted on four threads too
};

void ConvertPicture(const std::uint8_t* data, std::size_t size, const PictureChecks& checks)
{
    static const char* const kinds[] = {"bmp", "png", "gif", "pbm", "pgm", "ppm", "ico", "cur", "jpg", "svg"};
    if (size == 0)
        return;
    const std::string extension = kinds[data[0] % 10];
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    const long long pixels = ClaimedPixels(bytes, extension);
    if (pixels > checks.maxPixels)
        return;
    try {
        // An SVG drawn at 100 mil a pixel stays a few hundred pixels a side.
        PictureLoad how;
        how.pitchNm = 2540000;
        const Picture picture = Picture::decode(bytes, extension, how);
        // A header may promise a smaller picture than the decoder then makes.
        if (picture.kind() != Picture::Kind::Bitmap ||
            static_cast<long long>(picture.width()) * picture.height() > checks.maxPixels ||
            std::max(picture.width(), picture.height()) > checks.maxSide)
            return;
        const BoardRequest request = RequestFor(data[0]);
        const std::string packed = PackedBoard(picture, request);
        // The converter keeps the ink alone: the same board.
        PictureLoad inkOnly = how;
        inkOnly.inkOnly = InkRule(request.artwork);
        if (PackedBoard(Picture::decode(bytes, extension, inkOnly), request) != packed) {
            std::fprintf(stderr, "the converter's ink differs from the shown picture's (%s, %d x %d)\n",
                         extension.c_str(), picture.width(), picture.height());
            std::abort();
        }
        BoardRequest onThreads = request;
        onThreads.jobs = 4;
        onThreads.workers = kWorkersAtOnce;
        if (Fingerprint(data, size) % checks.threadsEvery == 0 && PackedBoard(picture, onThreads) != packed) {
            std::fprintf(stderr, "the board made on four threads differs (%s, %d x %d)\n", extension.c_str(),
                         picture.width(), picture.height());
            std::abort();
        }
        if (extension == "bmp" && static_cast<long long>(picture.width()) * picture.height() <= kMaxComparedPixels &&
            Fingerprint(data, size) % checks.oracleEvery == 0 && testing::OracleAvailable()) {
            const std::string file(reinterpret_cast<const char*>(data + 1), size - 1);
            if (const testing::OracleVerdict verdict = testing::CompareWithOracle(file); !verdict.difference.empty()) {
                std::fprintf(stderr, "the bitmap reader and gm differ: %s\n", verdict.difference.c_str());
                std::abort();
            }
        }
        if (static_cast<long long>(picture.width()) * picture.height() <= kMaxComparedPixels) {
            const std::string reference = PixelByPixelBoard(picture, request);
            if (packed != reference) {
                std::fprintf(stderr, "packed and pixel-by-pixel extraction differ (%s, %d x %d)\n", extension.c_str(),
                             picture.width(), picture.height());
                std::abort();
            }
        }
    } catch (const PictureError&) {
    } catch (const InOutError&) {
    }
}

}  // namespace

void ConvertPictureBytes(const std::uint8_t* data, std::size_t size)
{
    ConvertPicture(data, size, {1 << 22, 32767, 1, 1});
}

void FuzzPictureBytes(const std::uint8_t* data, std::size_t size) { ConvertPicture(data, size, {1 << 16, 512, 16, 4}); }

}  // namespace tessoval::fuzz
