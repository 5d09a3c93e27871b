// The board file's bytes.
#include "formats/ProtelWriter.h"

#include <algorithm>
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

void ProtelWriter::begin(const BoardLayout& layout)
{
    tracks_ = 0;
    // The board file's header counts rows in 16 bits.
    const std::int16_t height = static_cast<std::int16_t>(layout.height);
    const std::int32_t t = layout.trackWidth;
    const std::int32_t y0 = static_cast<std::int32_t>(height) * t;
    sink_.write("PCB FILE 4\r\nCOMP\r\nBMP1\r\nBMP1\r\n\r\n");
    writeNumbers(sink_, true, {1000, y0 + 200, 50, 0, 10, 7});
    writeNumbers(sink_, true, {1000, y0 + 150, 50, 0, 10, 7});
    writeNumbers(sink_, false, {1000, y0 + 100, 2, 2, 0});

    auto texts = [](std::vector<CoordinateText>& table, std::int32_t count, auto&& coordinate) {
        table.assign(static_cast<std::size_t>(std::max<std::int32_t>(count, 0)), {});
        for (std::int32_t i = 0; i < count; ++i) {
            CoordinateText& entry = table[static_cast<std::size_t>(i)];
            char* const end = putNumber(entry.text, coordinate(i));
            *end = ' ';
            entry.length = static_cast<std::uint8_t>(end - entry.text);
        }
    };
    // ProtelX and ProtelY, in arithmetic that cannot overflow for columns and rows without tracks.
    const auto wrap = [](std::uint32_t value) { return static_cast<std::int32_t>(value); };
    const auto ut = static_cast<std::uint32_t>(t);
    texts(columnTexts_, layout.width,
          [&](std::int32_t column) { return wrap(static_cast<std::uint32_t>(column) * ut + 1000u); });
    texts(rowTexts_, height,
          [&](std::int32_t row) { return wrap(static_cast<std::uint32_t>(height - row) * ut + 100u); });

    width_ = layout.trackWidth;
    nextLayer(layout.layer);
}

void ProtelWriter::nextLayer(LayerCode code)
{
    recordEnd_ = {};
    char* end = recordEnd_.text;
    char* const last = recordEnd_.text + kTextSlot;
    *end++ = ' ';
    end = std::to_chars(end, last, width_).ptr;
    *end++ = ' ';
    end = std::to_chars(end, last, code).ptr;
    std::memcpy(end, " 1\r\n", 4);
    recordEnd_.length = static_cast<std::uint8_t>(end + 4 - recordEnd_.text);
}

void ProtelWriter::end()
{
    sink_.write("ENDCOMP\r\n");
}

}  // namespace tessoval
