// The outline tracer alone on 4096 x 4096 pictures held as packed ink words: blocks, lettering and noise; then
// with every region's holes joined, as the writers of polygons without holes need it.
#include <benchmark/benchmark.h>

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdint>
#include <random>
#include <vector>

#include "bench/BenchPictures.h"
#include "shapes/Outlines.h"

namespace {

using namespace tessoval;

struct PackedPicture {
    std::int32_t width = bench::kSide;
    std::int32_t height = bench::kSide;
    std::vector<std::uint64_t> words;
    std::size_t perRow() const { return static_cast<std::size_t>((width + 63) / 64); }
    void set(int x, int y)
    {
        words[static_cast<std::size_t>(y) * perRow() + static_cast<std::size_t>(x / 64)] |= std::uint64_t{1}
                                                                                             << (63 - x % 64);
    }
};

PackedPicture Empty()
{
    PackedPicture picture;
    picture.words.assign(picture.perRow() * static_cast<std::size_t>(picture.height), 0);
    return picture;
}

// The blocks and the noise of the benchmark bitmaps, pixel for pixel.
PackedPicture Blocks()
{
    PackedPicture picture = Empty();
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            if (((x / 128) + (y / 64)) % 2 == 0)
                picture.set(x, y);
    return picture;
}

PackedPicture Noise()
{
    PackedPicture picture = Empty();
    std::mt19937_64 random(42);
    std::uint64_t bits = 0;
    int left = 0;
    for (int y = picture.height - 1; y >= 0; --y)  // the bitmap's rows are stored bottom up
        for (int x = 0; x < picture.width; ++x) {
            if (left == 0) {
                bits = random();
                left = 64;
            }
            --left;
            if (bits & 1)
                picture.set(x, y);
            bits >>= 1;
        }
    return picture;
}

// Eight lines of bold lettering, about 400 pixels high each, in DejaVu Sans Bold.
PackedPicture Lettering()
{
    PackedPicture picture = Empty();
    QImage image(picture.width, picture.height, QImage::Format_Grayscale8);
    image.fill(255);
    QPainter painter(&image);
    const int id = QFontDatabase::addApplicationFont("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf");
    QFont font(id >= 0 ? QFontDatabase::applicationFontFamilies(id).value(0) : QStringLiteral("Sans"));
    font.setBold(true);
    font.setPixelSize(400);
    painter.setFont(font);
    painter.setPen(Qt::black);
    const char* lines[] = {"Tessoval", "Outlines", "Lettering", "PCB 1999", "Gerber", "KiCad fp", "Quartz", "@&%$#"};
    for (int i = 0; i < 8; ++i)
        painter.drawText(40, 420 + 500 * i, QString::fromLatin1(lines[i]));
    painter.end();
    for (int y = 0; y < picture.height; ++y) {
        const uchar* line = image.constScanLine(y);
        for (int x = 0; x < picture.width; ++x)
            if (line[x] < 128)
                picture.set(x, y);
    }
    return picture;
}

const PackedPicture& Picture(int which)
{
    static const PackedPicture blocks = Blocks();
    static const PackedPicture lettering = Lettering();
    static const PackedPicture noise = Noise();
    return which == 0 ? blocks : which == 1 ? lettering : noise;
}

void Report(benchmark::State& state, const OutlineCounts& counts)
{
    state.counters["regions"] = static_cast<double>(counts.regions);
    state.counters["holes"] = static_cast<double>(counts.holes);
    state.counters["corners"] = static_cast<double>(counts.corners);
}

// Argument: the picture (0 blocks, 1 lettering, 2 noise).
void Outlines(benchmark::State& state)
{
    const PackedPicture& picture = Picture(static_cast<int>(state.range(0)));
    OutlineCounts counts;
    for (auto _ : state) {
        std::uint64_t corners = 0;
        OutlineTracer tracer(picture.width, picture.height, [&](const Region& region) {
            corners += region.outer.size();
            for (const Loop& hole : region.holes)
                corners += hole.size();
        });
        for (int y = 0; y < picture.height; ++y)
            tracer.addRow(picture.words.data() + static_cast<std::size_t>(y) * picture.perRow());
        tracer.finish();
        benchmark::DoNotOptimize(corners);
        benchmark::DoNotOptimize(tracer.strokeWidth());
        counts = tracer.counts();
    }
    Report(state, counts);
}

void OutlinesJoined(benchmark::State& state)
{
    const PackedPicture& picture = Picture(static_cast<int>(state.range(0)));
    OutlineCounts counts;
    RegionFracture fracture;
    for (auto _ : state) {
        std::uint64_t points = 0;
        OutlineTracer tracer(picture.width, picture.height,
                             [&](const Region& region) { points += fracture(region).size(); });
        for (int y = 0; y < picture.height; ++y)
            tracer.addRow(picture.words.data() + static_cast<std::size_t>(y) * picture.perRow());
        tracer.finish();
        benchmark::DoNotOptimize(points);
        counts = tracer.counts();
    }
    Report(state, counts);
}


// The seams of noise's strips of 64 rows, traced once, then only their join timed: the part of a strip-traced
// picture that is done on one thread, strip by strip. Argument: the picture.
void OutlinesSeamJoin(benchmark::State& state)
{
    const PackedPicture& picture = Picture(static_cast<int>(state.range(0)));
    constexpr std::int32_t kRows = 64;
    std::vector<StripSeams> seams;
    {
        OutlineStrip strip(picture.width, picture.height, 0, std::min(picture.height, kRows), [](const Region&) {},
                           [](std::int32_t) {});
        for (std::int32_t first = 0; first < picture.height; first += kRows) {
            if (first > 0) {
                strip.restart(first, std::min(picture.height, first + kRows));
                strip.addRow(picture.words.data() + static_cast<std::size_t>(first - 1) * picture.perRow());
            }
            for (std::int32_t r = first; strip.needsRow(); ++r)
                strip.addRow(picture.words.data() + static_cast<std::size_t>(r) * picture.perRow());
            strip.finish();
            strip.takeCounts();
            strip.takeSeams(seams.emplace_back());
        }
    }
    OutlineCounts counts;
    for (auto _ : state) {
        std::uint64_t points = 0;
        SeamJoiner joiner;
        for (const StripSeams& strip : seams)
            joiner.add(strip, [&](std::int32_t, const Region& region) { points += region.outer.size(); });
        benchmark::DoNotOptimize(points);
        counts = joiner.counts();
    }
    Report(state, counts);
}

BENCHMARK(Outlines)->ArgName("picture")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(OutlinesJoined)->ArgName("picture")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(OutlinesSeamJoin)->ArgName("picture")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);  // lettering needs the fonts
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
