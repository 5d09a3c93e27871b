// The board file's bytes.
#include "conversion/BoardFileWriter.h"

#include <charconv>
#include <string>

namespace tessoval {
namespace {

char* putNumber(char* out, long long value)
{
    return std::to_chars(out, out + 20, value).ptr;
}

void writeNumbers(OutputSink& sink, bool leadingBlank, std::initializer_list<long long> numbers)
{
    char* const begin = sink.reserve(8 * 21 + 3);
    char* out = begin;
    if (leadingBlank)
        *out++ = ' ';
    bool first = true;
    for (long long number : numbers) {
        if (!first)
            *out++ = ' ';
        first = false;
        out = putNumber(out, number);
    }
    *out++ = '\r';
    *out++ = '\n';
    sink.commit(static_cast<std::size_t>(out - begin));
}

}  // namespace

void BoardFileWriter::begin(std::int16_t height, const ConversionSettings& settings)
{
    tracks_ = 0;
    const std::int32_t y0 = static_cast<std::int32_t>(height) * settings.width;
    sink_.write("PCB FILE 4\r\nCOMP\r\nBMP1\r\nBMP1\r\n\r\n");
    writeNumbers(sink_, true, {1000, y0 + 200, 50, 0, 10, 7});
    writeNumbers(sink_, true, {1000, y0 + 150, 50, 0, 10, 7});
    writeNumbers(sink_, false, {1000, y0 + 100, 2, 2, 0});
}

void BoardFileWriter::commitTrack(char* const begin, const Track& track)
{
    char* out = begin;
    *out++ = 'C';
    *out++ = 'T';
    *out++ = '\r';
    *out++ = '\n';
    out = putNumber(out, track.x1);
    *out++ = ' ';
    out = putNumber(out, track.y1);
    *out++ = ' ';
    out = putNumber(out, track.x2);
    *out++ = ' ';
    out = putNumber(out, track.y2);
    *out++ = ' ';
    out = putNumber(out, track.width);
    *out++ = ' ';
    out = putNumber(out, track.layer);
    *out++ = ' ';
    *out++ = '1';
    *out++ = '\r';
    *out++ = '\n';
    sink_.commit(static_cast<std::size_t>(out - begin));
    ++tracks_;
}

void BoardFileWriter::end()
{
    sink_.write("ENDCOMP\r\n");
}

}  // namespace tessoval
