// The board maker's checks against the conversion they go with, side by side, on 4096 x 4096 pictures held as
// packed ink: bold lettering on silkscreen and noise on copper, at JLCPCB's rules, every thread. The goal: the
// checks (sweeps, places and the size that meets the rules) at most 0.5 x the conversion to a KiCad footprint.
#include <benchmark/benchmark.h>

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdint>
#include <random>
#include <thread>
#include <vector>

#include "bench/BenchPictures.h"
#include "engine/BoardRules.h"
#include "engine/Engine.h"
#include "io/OutputSink.h"

namespace {

using namespace tessoval;

class PackedPicture final : public InkPicture {
public:
    PackedPicture() : words_(perRow() * bench::kSide) {}
    std::int32_t width() const override { return bench::kSide; }
    std::int32_t height() const override { return bench::kSide; }
    std::uint64_t inkWord(int row, int word) const override
    {
        return words_[static_cast<std::size_t>(row) * perRow() + static_cast<std::size_t>(word)];
    }
    void set(int x, int y)
    {
        words_[static_cast<std::size_t>(y) * perRow() + static_cast<std::size_t>(x / 64)] |= std::uint64_t{1}
                                                                                              << (63 - x % 64);
    }

private:
    static std::size_t perRow() { return (bench::kSide + 63) / 64; }
    std::vector<std::uint64_t> words_;
};

PackedPicture Noise()
{
    PackedPicture picture;
    std::mt19937_64 random(42);
    for (int y = 0; y < bench::kSide; ++y)
        for (int x = 0; x < bench::kSide; x += 64) {
            const std::uint64_t bits = random();
            for (int i = 0; i < 64; ++i)
                if ((bits >> i) & 1)
                    picture.set(x + i, y);
        }
    return picture;
}

// Eight lines of bold lettering, about 400 pixels high each, in DejaVu Sans Bold.
PackedPicture Lettering()
{
    PackedPicture picture;
    QImage image(bench::kSide, bench::kSide, QImage::Format_Grayscale8);
    image.fill(255);
    QPainter painter(&image);
    const int id = QFontDatabase::addApplicationFont("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf");
    QFont font(id >= 0 ? QFontDatabase::applicationFontFamilies(id).value(0) : QStringLiteral("Sans"));
    font.setPixelSize(400);
    painter.setFont(font);
    painter.setPen(Qt::black);
    const char* lines[] = {"Tessoval", "Outlines", "Lettering", "PCB 1999", "Gerber", "KiCad fp", "Quartz", "@&%$#"};
    for (int i = 0; i < 8; ++i)
        painter.drawText(40, 420 + 500 * i, QString::fromLatin1(lines[i]));
    painter.end();
    for (int y = 0; y < bench::kSide; ++y) {
        const uchar* line = image.constScanLine(y);
        for (int x = 0; x < bench::kSide; ++x)
            if (line[x] < 128)
                picture.set(x, y);
    }
    return picture;
}

const PackedPicture& Picture(int which)
{
    static const PackedPicture lettering = Lettering();
    static const PackedPicture noise = Noise();
    return which == 0 ? lettering : noise;
}

// Lettering on silkscreen at 0.01 mm a pixel (its strokes pass, its dots' gaps do not all), noise on copper at
// 0.05 mm (every stroke and gap of one pixel fails).
BoardRequest RequestFor(int which)
{
    BoardRequest request(ConversionSettings{static_cast<LayerCode>(which == 0 ? 7 : 1), 1}, OutputFormat::KiCad,
                         "bench.kicad_mod");
    request.shapes = ShapeKind::Outlines;
    request.size = {SizeChoice::Kind::Pitch, which == 0 ? 10'000 : 50'000, 0};
    request.jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    return request;
}

// Argument: the picture (0 lettering, 1 noise).
void Conversion(benchmark::State& state)
{
    const PackedPicture& picture = Picture(static_cast<int>(state.range(0)));
    const BoardRequest request = RequestFor(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        DiscardingSink sink(1 << 20);
        benchmark::DoNotOptimize(WriteBoard(picture, request, sink).bytes);
    }
}

void Checks(benchmark::State& state)
{
    const PackedPicture& picture = Picture(static_cast<int>(state.range(0)));
    const BoardRequest request = RequestFor(static_cast<int>(state.range(0)));
    RuleCheck check;
    check.preset = FabPresetNamed("jlcpcb");
    RuleReport report;
    for (auto _ : state) {
        report = CheckBoardRules(picture, request, check);
        benchmark::DoNotOptimize(report.places);
    }
    state.counters["places"] = static_cast<double>(report.places);
}

BENCHMARK(Conversion)->ArgName("picture")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Checks)->ArgName("picture")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);  // lettering needs the fonts
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
