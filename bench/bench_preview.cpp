// The preview's drawing of the noise picture (4096 x 4096, about five million tracks) in a 1000 x 800 window:
// fitted, where every pixel merges many tracks; at one screen pixel per picture pixel; zoomed in to eight, where
// the painter draws round ends; and the facts worked out once a change (track count, size, the Protel bytes).
// Then its outlines (about two million regions): drawn away from the window's thread at the same zooms, and the
// longest frame of the window's own thread while the view is panned and zoomed over them, which is what the
// user feels (goal: a frame, 16.7 ms). And the noise as a board of several layers, drawn as made.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QByteArray>
#include <QElapsedTimer>
#include <algorithm>

#include "bench/BenchPictures.h"
#include "io/OutputSink.h"
#include "pictures/Picture.h"
#include "pictures/PictureBoard.h"
#include "shapes/LayeredInk.h"
#include "ui/BoardAsMade.h"
#include "ui/Preview.h"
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

BoardRequest OutlineRequest()
{
    BoardRequest request({1, kWidth}, OutputFormat::KiCad);
    request.shapes = ShapeKind::Outlines;
    return request;
}

OutlinePlacement NoisePlacement()
{
    return {0, 0, Noise().width(), Noise().height(), double(kWidth)};
}

// The outlines, `pixels` screen pixels a picture pixel (0: fitted), as a worker draws them.
void DrawNoiseOutlines(benchmark::State& state)
{
    const double pixels = static_cast<double>(state.range(0));
    const BoardBox board = BoxOfOutlines(NoisePlacement());
    BoardView view = FitView(board, kWindow);
    if (pixels > 0) {
        view.scale = pixels / kWidth;
        view.left = (board.left + board.right) / 2 - kWindow.width() / (2 * view.scale);
        view.top = (board.bottom + board.top) / 2 + kWindow.height() / (2 * view.scale);
    }
    const PictureInk ink(Noise());
    for (auto _ : state)
        benchmark::DoNotOptimize(DrawOutlines(ink, OutlineRequest(), NoisePlacement(), view, kWindow));
}

// The noise as a board of four layers (copper, its mask, silkscreen and a whole outline, each the noise), drawn
// as made at `pixels` screen pixels a picture pixel (0: fitted), as a worker draws it.
void DrawNoiseAsMade(benchmark::State& state)
{
    const double pixels = static_cast<double>(state.range(0));
    const PictureInk noise(Noise());
    LayeredInk ink(Noise().width(), Noise().height());
    for (const LayerCode layer : {LayerCode{1}, LayerCode{13}, LayerCode{7}, LayerCode{11}}) {
        LayeredInk::Plane& plane = ink.plane(layer);
        for (std::int32_t r = 0; r < ink.height(); ++r)
            for (int k = 0; k < ink.wordsPerRow(); ++k)
                ink.row(plane, r)[k] = layer == 11 ? ~std::uint64_t{0} : noise.inkWord(r, k);
    }
    const BoardBox board = BoxOfOutlines(NoisePlacement());
    BoardView view = FitView(board, kWindow);
    if (pixels > 0) {
        view.scale = pixels / kWidth;
        view.left = (board.left + board.right) / 2 - kWindow.width() / (2 * view.scale);
        view.top = (board.bottom + board.top) / 2 + kWindow.height() / (2 * view.scale);
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(DrawAsMade(ink, false, NoisePlacement(), BoardSide::Front, view, kWindow));
}

// The window's thread while the outlines are panned (a drag of 120 steps of 7 screen pixels) and zoomed (a wheel
// notch in and out): each step moves the view, paints the last drawing where the view puts it and hands on what
// events came; the drawings themselves are made on workers meanwhile. Reported: the longest step.
void PanNoiseOutlines(benchmark::State& state)
{
    PreviewCanvas canvas(nullptr);
    canvas.resize(kWindow);
    canvas.show();
    auto scene = std::make_shared<PreviewScene>(
        PreviewScene{Noise(), OutlineRequest(), BoxOfOutlines(NoisePlacement()), NoisePlacement(), {}, {}});
    canvas.setScene(scene, true);
    QElapsedTimer wait;
    wait.start();
    while (!canvas.drawingIsCurrent() && wait.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    double longest = 0;
    for (auto _ : state) {
        for (int step = 0; step < 122; ++step) {
            QElapsedTimer frame;
            frame.start();
            BoardView view = canvas.view();
            if (step < 120) {
                view.left -= 7 / view.scale * (step < 60 ? 1 : -1);
                view.top += 5 / view.scale;
                canvas.setView(view);
            } else {
                canvas.zoomAbout(QPointF(500, 400), step == 120 ? 1.25 : 1 / 1.25);
            }
            canvas.repaint();
            QCoreApplication::processEvents();
            longest = std::max(longest, frame.nsecsElapsed() / 1e6);
        }
    }
    state.counters["longest_frame_ms"] = longest;
}

BENCHMARK(DrawNoise)->ArgName("pixels")->Arg(0)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(Facts)->Unit(benchmark::kMillisecond);
BENCHMARK(DrawNoiseOutlines)->ArgName("pixels")->Arg(0)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(DrawNoiseAsMade)->ArgName("pixels")->Arg(0)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(PanNoiseOutlines)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qt(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
