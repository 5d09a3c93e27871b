// The preview's drawing of the noise picture (4096 x 4096, about five million tracks) in a 1000 x 800 window:
// fitted, where every pixel merges many tracks; at one screen pixel per picture pixel; zoomed in to eight, where
// the painter draws round ends; and the facts worked out once a change (track count, size, the Protel bytes).
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QGuiApplication>

#include "bench/BenchPictures.h"
#include "platform/io/OutputSink.h"
#include "platform/picture/Picture.h"
#include "platform/picture/PictureBoard.h"
#include "ui/PreviewDrawing.h"

namespace {

using namespace tessoval;

constexpr LineWidth kWidth = 10;
const QSize kWindow(1000, 800);

const Picture& Noise()
{
    static const Picture picture = Picture::decode(QByteArray::fromStdString(bench::NoisePicture()), "bmp");
    return picture;
}

BoardBox NoiseBoard()
{
    TrackExtent extent;
    VisitTracks(PictureInk(Noise()), BoardRequest{{1, kWidth}}, [&extent](const Track& track) { extent.add(track); });
    return BoxOfBoard(extent, Noise().width(), Noise().height(), kWidth);
}

// `pixels` screen pixels per picture pixel, centred on the picture; 0 fits the whole board.
void DrawNoise(benchmark::State& state)
{
    const double pixels = static_cast<double>(state.range(0));
    const BoardBox board = NoiseBoard();
    BoardView view = FitView(board, kWindow);
    if (pixels > 0) {
        view.scale = pixels / kWidth;
        view.left = (board.left + board.right) / 2 - kWindow.width() / (2 * view.scale);
        view.top = (board.bottom + board.top) / 2 + kWindow.height() / (2 * view.scale);
    }
    const PictureInk ink(Noise());
    const BoardRequest request{{1, kWidth}};
    for (auto _ : state)
        benchmark::DoNotOptimize(DrawBoard(ink, request, view, kWindow));
}

void Facts(benchmark::State& state)
{
    for (auto _ : state) {
        DiscardingSink sink(1 << 20);
        benchmark::DoNotOptimize(WriteBoard(Noise(), BoardRequest{{1, kWidth}}, sink));
    }
}

BENCHMARK(DrawNoise)->ArgName("pixels")->Arg(0)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(Facts)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication qt(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
