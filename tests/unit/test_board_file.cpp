// The board file, byte for byte, and what a failed write does.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <charconv>
#include <climits>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <stdexcept>
#include <thread>
#include <vector>

#include "engine/Engine.h"
#include "shapes/Extraction.h"
#include "formats/Formats.h"
#include "formats/ProtelWriter.h"
#include "io/InOutError.h"
#include "io/TextFile.h"
#include "tests/support/GridPicture.h"
#include "tests/support/ReferenceBoard.h"

namespace tessoval {
namespace {

// Compares boards with three kinds of expectation: fixed texts for tiny pictures, a plain
// formatter for random ones, and the run on one thread for runs on several. The fixed texts come
// from the pixel-by-pixel path, while the random and threaded tests feed WriteBoard with ink words
// through InkOf. FailingInk and LimitedSink then break the reading or the writing at a chosen
// place, and the outcome must not depend on the number of threads. A last test writes to a real
// device that is full.
std::string Board(const std::vector<std::string>& rows, ConversionSettings settings)
{
    return testing::ReferenceBoard(testing::GridPicture(rows), settings);
}

TEST(BoardFile, PictureWithoutInkIsNineLines)
{
    EXPECT_EQ(Board({"....", "....", "...."}, {1, 10}),
              "PCB FILE 4\r\nCOMP\r\nBMP1\r\nBMP1\r\n\r\n"
              " 1000 230 50 0 10 7\r\n"
              " 1000 180 50 0 10 7\r\n"
              "1000 130 2 2 0\r\n"
              "ENDCOMP\r\n");
}

// A pixel in column c and row r lies at x = 1000 + c * width and y = 100 + (height - r) * width,
// so the top row is at 100 + 3 * 10 = 130 and the bottom one at 110. The row tracks come first,
// from the top down, then the column track; a single pixel in a row is a track with equal ends.
TEST(BoardFile, PlusSign)
{
    EXPECT_EQ(Board({".#.", "###", ".#."}, {7, 10}),
              "PCB FILE 4\r\nCOMP\r\nBMP1\r\nBMP1\r\n\r\n"
              " 1000 230 50 0 10 7\r\n"
              " 1000 180 50 0 10 7\r\n"
              "1000 130 2 2 0\r\n"
              "CT\r\n1010 130 1010 130 10 7 1\r\n"
              "CT\r\n1000 120 1020 120 10 7 1\r\n"
              "CT\r\n1010 110 1010 110 10 7 1\r\n"
              "CT\r\n1010 130 1010 110 10 7 1\r\n"
              "ENDCOMP\r\n");
}

// Every pixel offset is multiplied by the width, so at 0 only the fixed parts 1000 and 100 remain.
TEST(BoardFile, WidthZeroCollapsesEveryTrackAndLayerOutsideTheTableIsWrittenAsItIs)
{
    EXPECT_EQ(Board({"##", "#."}, {13, 0}),
              "PCB FILE 4\r\nCOMP\r\nBMP1\r\nBMP1\r\n\r\n"
              " 1000 200 50 0 10 7\r\n"
              " 1000 150 50 0 10 7\r\n"
              "1000 100 2 2 0\r\n"
              "CT\r\n1000 100 1000 100 0 13 1\r\n"
              "CT\r\n1000 100 1000 100 0 13 1\r\n"
              "ENDCOMP\r\n");
}

TEST(BoardFile, HeaderDependsOnHeightAndWidthOnly)
{
    // Both pictures have two rows but 1 and 8 columns. Each has ink, so cutting at the first CT
    // leaves just the header.
    std::string narrow = Board({"#", "."}, {1, 25});
    std::string wide = Board({"........", "#######."}, {1, 25});
    EXPECT_EQ(narrow.substr(0, narrow.find("CT")), wide.substr(0, wide.find("CT")));
}

// A random picture readable both ways: pixel by pixel for the plain extraction, as ink words for the engine.
class RandomPicture final : public PixelSource {
public:
    // The generator is taken by reference and moves on with each pixel, so pictures made one after
    // another from it differ.
    RandomPicture(std::int16_t width, std::int16_t height, double ink, std::mt19937& random)
        : width_(width), height_(height)
    {
        std::bernoulli_distribution isInk(ink);
        ink_.resize(static_cast<std::size_t>(width) * height);
        for (std::size_t i = 0; i < ink_.size(); ++i)
            ink_[i] = isInk(random);
    }
    std::int16_t width() const override { return width_; }
    std::int16_t height() const override { return height_; }
    Colour colour(int x, int y) const override
    {
        // Outside the picture the answer is white. InkOf relies on this, since it asks for 64
        // pixels even where the last word reaches past the right edge.
        return x >= 0 && y >= 0 && x < width_ && y < height_ && ink_[static_cast<std::size_t>(y) * width_ + x]
                   ? InkColour
                   : 0xFFFFFFu;
    }

private:
    std::int16_t width_;
    std::int16_t height_;
    std::vector<bool> ink_;
};

class InkOf final : public InkPicture {
public:
    // Only a reference is kept, so the picture must outlive this object.
    explicit InkOf(const PixelSource& picture) : picture_(picture) {}
    std::int32_t width() const override { return picture_.width(); }
    std::int32_t height() const override { return picture_.height(); }
    // The leftmost pixel goes into the highest bit: x = 0 is bit 63 of word 0, and x = 65 is bit
    // 62 of word 1. Bits past the width stay 0.
    std::uint64_t inkWord(int row, int word) const override
    {
        std::uint64_t bits = 0;
        for (int i = 0; i < 64; ++i)
            if (picture_.colour(word * 64 + i, row) == InkColour)
                bits |= std::uint64_t{1} << (63 - i);
        return bits;
    }

private:
    const PixelSource& picture_;
};

// The board as plain std::to_chars formatting of each line and record writes it.
std::string PlainBoard(const PixelSource& picture, ConversionSettings settings)
{
    auto line = [](std::string& out, bool leadingBlank, std::initializer_list<std::int64_t> numbers) {
        bool blank = leadingBlank;
        for (std::int64_t number : numbers) {
            if (blank)
                out += ' ';
            blank = true;
            char text[24];
            out.append(text, std::to_chars(text, text + sizeof text, number).ptr);
        }
        out += "\r\n";
    };
    std::string out = "PCB FILE 4\r\nCOMP\r\nBMP1\r\nBMP1\r\n\r\n";
    const std::int64_t y0 = std::int64_t{picture.height()} * settings.width;
    line(out, true, {1000, y0 + 200, 50, 0, 10, 7});
    line(out, true, {1000, y0 + 150, 50, 0, 10, 7});
    line(out, false, {1000, y0 + 100, 2, 2, 0});
    // Column c's centre at c t + 1000 mil, row r's at (H - r) t + 100, Y upwards.
    const std::int64_t t = settings.width;
    const std::int64_t h = picture.height();
    ExtractTracks(
        picture,
        [&](const Track& track) {
            out += "CT\r\n";
            line(out, false,
                 {track.column1 * t + 1000, (h - track.row1) * t + 100, track.column2 * t + 1000,
                  (h - track.row2) * t + 100, settings.width, settings.layer, 1});
        },
        NoProgress{});
    return out + "ENDCOMP\r\n";
}

struct RandomCase {
    const char* name;
    std::int16_t width;
    std::int16_t height;
    double ink;
};

// GoogleTest finds this by argument lookup; without it a failing case would be printed as raw
// bytes.
void PrintTo(const RandomCase& c, std::ostream* out) { *out << c.name; }

class RandomBoard : public ::testing::TestWithParam<RandomCase> {};

// Far more distinct coordinates than any table of recent texts has room for, so texts that share a slot follow
// each other; widths and layers up to the largest 16-bit values make the longest records.
TEST_P(RandomBoard, IsPlainDecimalFormattingOfEveryRecord)
{
    const RandomCase& c = GetParam();
    std::mt19937 random(static_cast<unsigned>(c.width) * 40503u + static_cast<unsigned>(c.height));
    const ConversionSettings settingsList[] = {{1, 1}, {7, 3}, {12, 25}, {65535, 65535}, {0, 0}, {300, 4097}};
    for (ConversionSettings settings : settingsList) {
        if (std::int64_t{c.width} * settings.width + 1000 > INT32_MAX ||
            std::int64_t{c.height} * settings.width + 200 > INT32_MAX)
            continue;
        const RandomPicture picture(c.width, c.height, c.ink, random);
        const std::string plain = PlainBoard(picture, settings);
        // One thread; four, started where the board is large enough (never here); four from the first part.
        for (auto [jobs, workers] : {std::pair{1, WorkerRule{}}, std::pair{4, WorkerRule{}},
                                     std::pair{4, kWorkersAtOnce}}) {
            StringSink sink(1 << 12);
            BoardRequest request(settings);
            request.jobs = jobs;
            request.workers = workers;
            WriteBoard(InkOf(picture), request, sink);
            const std::string& board = sink.str();
            ASSERT_EQ(board.size(), plain.size()) << "layer " << settings.layer << ", width " << settings.width;
            EXPECT_TRUE(board == plain) << "layer " << settings.layer << ", width " << settings.width << ", jobs "
                                        << jobs << ": differs from byte "
                                        << std::mismatch(board.begin(), board.end(), plain.begin()).first -
                                               board.begin();
        }
    }
}

// 32767 is the largest 16-bit width, and 20000 is no multiple of 64, so its last word is only
// partly used. The 0 x 0 picture must still give the header and the closing line.
INSTANTIATE_TEST_SUITE_P(
    Pictures, RandomBoard,
    ::testing::Values(RandomCase{"wide_sparse", 20000, 3, 0.2}, RandomCase{"tall_dense", 5, 20000, 0.8},
                      RandomCase{"square_noise", 160, 160, 0.5}, RandomCase{"widest", 32767, 2, 0.5},
                      RandomCase{"one_pixel", 1, 1, 1.0}, RandomCase{"empty", 0, 0, 0.0}),
    [](const ::testing::TestParamInfo<RandomCase>& info) { return std::string(info.param.name); });

// Parts handed from four workers to the writing thread thousands of times, a slot's turn coming round every few
// parts: a wake lost between a worker and the writing thread leaves every thread asleep, which the watchdog
// reports instead of hanging the run.
TEST(WorkerHandOver, NeverLosesAWake)
{
    std::atomic<bool> finished{false};
    std::thread watchdog([&finished] {
        for (int tenth = 0; tenth < 1800 && !finished.load(); ++tenth)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!finished.load()) {
            std::fputs("WorkerHandOver: the workers and the writing thread all wait: a wake was lost\n", stderr);
            std::_Exit(1);
        }
    });
    std::mt19937 random(2027);
    const RandomPicture picture(5, 20000, 0.8, random);
    const ConversionSettings settings{1, 1};
    const std::string plain = PlainBoard(picture, settings);
    for (int run = 0; run < 60; ++run) {
        StringSink sink(1 << 12);
        BoardRequest request(settings);
        request.jobs = 4;
        request.workers = kWorkersAtOnce;
        WriteBoard(InkOf(picture), request, sink);
        ASSERT_EQ(sink.str(), plain) << "run " << run;
    }
    finished.store(true);
    watchdog.join();
}

// A picture whose reading fails at one word, in the row pass or in the column pass. The passes read a word after
// its left neighbour and after its upper neighbour respectively, each on its own thread, which tells them apart.
class FailingInk final : public InkPicture {
public:
    enum class Pass { Rows, Columns, Never };
    FailingInk(const InkPicture& picture, Pass pass, int row, int word)
        : picture_(picture), pass_(pass), row_(row), word_(word) {}
    std::int32_t width() const override { return picture_.width(); }
    std::int32_t height() const override { return picture_.height(); }
    std::uint64_t inkWord(int row, int word) const override
    {
        // Kept per thread, so reads on other threads cannot disturb the order seen here. It starts
        // at -1, -1, which no read of row 0 can take for its upper neighbour.
        static thread_local std::pair<int, int> last{-1, -1};
        const bool belowLast = last == std::pair{row - 1, word};
        last = {row, word};
        // With Columns at row 610, word 7, it throws only if this thread last read row 609, word
        // 7. In the row pass the read before was row 610, word 6, so that pass goes through. This
        // needs pictures more than one word wide.
        if (row == row_ && word == word_ && pass_ != Pass::Never && belowLast == (pass_ == Pass::Columns))
            throw std::runtime_error("no pixels at row " + std::to_string(row));
        return picture_.inkWord(row, word);
    }

private:
    const InkPicture& picture_;
    Pass pass_;
    int row_;
    int word_;
};

// Keeps the first `limit` bytes it is given, then fails as a full disk does.
class LimitedSink final : public OutputSink {
public:
    explicit LimitedSink(std::size_t limit) : OutputSink(1 << 12), limit_(limit) {}
    std::string kept;

protected:
    void drain(const char* data, std::size_t size) override
    {
        // kept never grows past the limit, so the subtraction cannot wrap.
        kept.append(data, std::min(size, limit_ - kept.size()));
        // Throws as soon as the limit is reached, even if the last bytes just fitted, and again on
        // each later call, which then adds nothing.
        if (kept.size() == limit_)
            throw InOutError("Disk full");
    }

private:
    std::size_t limit_;
};

struct PartedCase {
    const char* name;
    FailingInk::Pass pass;
    // The row and word matter only when pass is not Never.
    int row;
    int word;
    long long disk;  // bytes the disk takes: 0 all, below 0 that many short of the whole board
};

void PrintTo(const PartedCase& c, std::ostream* out) { *out << c.name; }

class WorkerThreads : public ::testing::TestWithParam<PartedCase> {};

// On worker threads a board leaves the sink, the percentages and the error exactly as the caller's thread alone,
// in every format: what was made before a failing read or a full disk is written, nothing after it. The workers
// start as the engine judges the board's size, and at the first part.
TEST_P(WorkerThreads, LeaveWhatTheCallersThreadAloneLeaves)
{
    const PartedCase& c = GetParam();
    std::mt19937 random(1234);
    // Several row parts and column parts, and a board large enough (about 24 MB as a Protel board, more in the
    // other formats) for the engine to start threads.
    const RandomPicture pixels(2400, 1600, 0.5, random);
    const InkOf ink(pixels);
    const FailingInk picture(ink, c.pass, c.row, c.word);
    struct Outcome {
        std::string bytes;
        std::vector<std::pair<int, std::uint64_t>> percents;  // with the bytes handed over before each
        std::string error;
    };
    // Every format that holds tracks, and copper written again on its mask layer.
    std::vector<BoardRequest> requests;
    for (const FormatInfo& info : kFormats)
        if (info.shapes.tracks)
            requests.emplace_back(ConversionSettings{3, 2}, info.format, "noise.kicad_mod");
    requests.emplace_back(ConversionSettings{1, 2}, OutputFormat::KiCad, "noise.kicad_mod");
    requests.back().mask = true;
    for (const BoardRequest& asked : requests) {
        const OutputFormat format = asked.format;
        auto run = [&](int jobs, std::size_t disk, WorkerRule workers) {
            Outcome outcome;
            LimitedSink sink(disk);
            BoardRequest request = asked;
            request.jobs = jobs;
            request.workers = workers;
            try {
                WriteBoard(picture, request, sink,
                           [&](int percent) { outcome.percents.emplace_back(percent, sink.bytesTaken()); });
                sink.flush();
            } catch (const std::exception& error) {
                outcome.error = error.what();
            }
            try {
                sink.flush();
            } catch (const InOutError&) {
            }
            outcome.bytes = std::move(sink.kept);
            return outcome;
        };
        const std::size_t whole = run(1, SIZE_MAX, {}).bytes.size();
        const std::size_t disk = c.disk == 0  ? SIZE_MAX
                                 : c.disk > 0 ? static_cast<std::size_t>(c.disk)
                                              : whole - static_cast<std::size_t>(-c.disk);
        const Outcome alone = run(1, disk, {});
        EXPECT_EQ(alone.error.empty(), c.pass == FailingInk::Pass::Never && c.disk == 0);
        for (auto [jobs, workers] : {std::pair{2, WorkerRule{}}, std::pair{5, WorkerRule{}},
                                     std::pair{3, kWorkersAtOnce}}) {
            const Outcome parted = run(jobs, disk, workers);
            const std::string on = std::string(FormatExtension(format)) + (asked.mask ? " with its mask" : "") +
                                   " on " + std::to_string(jobs) +
                                   (workers == kWorkersAtOnce ? " threads from the first part" : " threads");
            EXPECT_EQ(parted.error, alone.error) << on;
            EXPECT_EQ(parted.percents, alone.percents) << on;
            EXPECT_TRUE(parted.bytes == alone.bytes)
                << on << ": " << parted.bytes.size() << " bytes against " << alone.bytes.size();
        }
    }
}

// The picture is 2400 pixels wide, so it has 38 words a row, and words 4, 6 and 7 lie well inside
// it.
INSTANTIATE_TEST_SUITE_P(
    Failures, WorkerThreads,
    ::testing::Values(PartedCase{"whole_board", FailingInk::Pass::Never, 0, 0, 0},
                      PartedCase{"read_fails_in_the_first_row", FailingInk::Pass::Rows, 0, 4, 0},
                      PartedCase{"read_fails_in_a_middle_row", FailingInk::Pass::Rows, 455, 6, 0},
                      PartedCase{"read_fails_in_the_column_pass", FailingInk::Pass::Columns, 610, 7, 0},
                      PartedCase{"disk_full_in_the_rows", FailingInk::Pass::Never, 0, 0, 6000000},
                      PartedCase{"disk_full_in_the_columns", FailingInk::Pass::Never, 0, 0, -5000}),
    [](const ::testing::TestParamInfo<PartedCase>& info) { return std::string(info.param.name); });

TEST(BoardFile, WriteToAFullDiskThrowsDiskFull)
{
    TextFile file = TextFile::createOrTruncate("/dev/full");
    ProtelWriter writer(file);
    BoardLayout layout;
    layout.height = 3;
    layout.layer = 1;
    layout.trackWidth = 1;
    writer.begin(layout);
    writer.end();
    try {
        file.close();
        FAIL() << "closing on a full disk succeeded";
    } catch (const InOutError& error) {
        EXPECT_STREQ(error.what(), "Disk full");
    }
}

}  // namespace
}  // namespace tessoval
