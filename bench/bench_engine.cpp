// The engine alone on the benchmark pictures: decoding, and extraction with the board writer into a sink that
// discards, so that a regression shows without the process around it.
#include <benchmark/benchmark.h>

#include <QByteArray>

#include "bench/BenchPictures.h"
#include "pictures/Picture.h"
#include "pictures/PictureBoard.h"

namespace {

using namespace tessoval;

const QByteArray& Bytes(int which)
{
    static const QByteArray blocks = QByteArray::fromStdString(bench::BlocksPicture());
    static const QByteArray noise = QByteArray::fromStdString(bench::NoisePicture());
    return which == 0 ? blocks : noise;
}

void Decode(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(Picture::decode(Bytes(static_cast<int>(state.range(0))), "bmp"));
}

void Convert(benchmark::State& state)
{
    const Picture picture = Picture::decode(Bytes(static_cast<int>(state.range(0))), "bmp");
    unsigned long long bytes = 0;
    for (auto _ : state) {
        DiscardingSink sink(1 << 20);
        bytes = WriteBoard(picture, BoardRequest{{1, 1}}, sink).bytes;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
}

// Arguments: the picture (0 blocks, 1 noise) and the worker threads (1: the caller's thread alone).
void ConvertOnThreads(benchmark::State& state)
{
    const Picture picture = Picture::decode(Bytes(static_cast<int>(state.range(0))), "bmp");
    BoardRequest request{{1, 1}};
    request.jobs = static_cast<int>(state.range(1));
    unsigned long long bytes = 0;
    for (auto _ : state) {
        DiscardingSink sink(1 << 20);
        bytes = WriteBoard(picture, request, sink).bytes;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
}

void PixelByPixel(benchmark::State& state)
{
    const Picture picture = Picture::decode(Bytes(static_cast<int>(state.range(0))), "bmp");
    for (auto _ : state) {
        DiscardingSink sink(1 << 20);
        benchmark::DoNotOptimize(WriteBoardPixelByPixel(picture, BoardRequest{{1, 1}}, sink).bytes);
    }
}

BENCHMARK(Decode)->ArgName("noise")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Convert)->ArgName("noise")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ConvertOnThreads)
    ->ArgNames({"noise", "jobs"})
    ->ArgsProduct({{0, 1}, {1, 2, 4, 8, 15}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(PixelByPixel)->ArgName("noise")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
