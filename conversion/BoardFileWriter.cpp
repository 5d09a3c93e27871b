// The board file's bytes.
#include "conversion/BoardFileWriter.h"

#include <charconv>
#include <cstring>
#include <string>

namespace tessoval {
namespace {

// At most 11 characters: "-2147483648".
char* putNumber(char* out, std::int32_t value)
{
    return std::to_chars(out, out + 11, value).ptr;
}

void writeNumbers(OutputSink& sink, bool leadingBlank, std::initializer_list<std::int32_t> numbers)
{
    char* const begin = sink.reserve(8 * 12 + 3);
    char* out = begin;
    if (leadingBlank)
        *out++ = ' ';
    bool first = true;
    for (std::int32_t number : numbers) {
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
    recordEnd_ = {};
    const std::int32_t y0 = static_cast<std::int32_t>(height) * settings.width;
    sink_.write("PCB FILE 4\r\nCOMP\r\nBMP1\r\nBMP1\r\n\r\n");
    writeNumbers(sink_, true, {1000, y0 + 200, 50, 0, 10, 7});
    writeNumbers(sink_, true, {1000, y0 + 150, 50, 0, 10, 7});
    writeNumbers(sink_, false, {1000, y0 + 100, 2, 2, 0});
}

char* BoardFileWriter::putNumberText(char* out, std::int32_t value)
{
    // Fibonacci hashing spreads the arithmetic progressions of coordinates over the table.
    const std::uint32_t slot = (static_cast<std::uint32_t>(value) * 2654435761u) >> (32 - kNumberTextBits);
    NumberText& entry = numberTexts_[slot];
    if (entry.length == 0 || entry.value != value) {
        entry.value = value;
        entry.length = static_cast<std::uint8_t>(putNumber(entry.text, value) - entry.text);
    }
    std::memcpy(out, entry.text, sizeof entry.text);  // a fixed size copies faster; the excess is overwritten
    return out + entry.length;
}

void BoardFileWriter::commitTrack(char* const begin, const Track& track)
{
    char* out = begin;
    std::memcpy(out, "CT\r\n", 4);
    out += 4;
    out = putNumberText(out, track.x1);
    *out++ = ' ';
    out = putNumberText(out, track.y1);
    *out++ = ' ';
    out = putNumberText(out, track.x2);
    *out++ = ' ';
    out = putNumberText(out, track.y2);
    // Every record of a file ends alike.
    if (recordEnd_.length == 0 || recordEnd_.width != track.width || recordEnd_.layer != track.layer) {
        recordEnd_.width = track.width;
        recordEnd_.layer = track.layer;
        char* end = recordEnd_.text;
        char* const last = recordEnd_.text + kRecordEndCopy;
        *end++ = ' ';
        end = std::to_chars(end, last, track.width).ptr;
        *end++ = ' ';
        end = std::to_chars(end, last, track.layer).ptr;
        std::memcpy(end, " 1\r\n", 4);
        recordEnd_.length = static_cast<std::uint8_t>(end + 4 - recordEnd_.text);
    }
    std::memcpy(out, recordEnd_.text, kRecordEndCopy);
    out += recordEnd_.length;
    sink_.commit(static_cast<std::size_t>(out - begin));
    ++tracks_;
}

void BoardFileWriter::end()
{
    sink_.write("ENDCOMP\r\n");
}

}  // namespace tessoval
