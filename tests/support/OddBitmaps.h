// Bitmaps that are odd but valid, each with the picture it must give ('#' black, '.' white): runs that overrun
// their row, long or short colour tables, OS/2 headers, streams that skip pixels or jump past the last row.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tests/support/PictureFiles.h"

namespace tessoval::testing {

struct OddBitmap {
    const char* name;
    std::string bytes;
    std::vector<std::string> rows;
};

// Bytes from a list of values 0..255.
inline std::string Raw(std::initializer_list<int> values)
{
    std::string out;
    for (int value : values)
        out.push_back(static_cast<char>(value));
    return out;
}

inline std::vector<OddBitmap> OddBitmaps()
{
    constexpr std::uint32_t white = 0xFFFFFF;
    constexpr std::uint32_t black = 0x000000;
    auto file = [](std::int32_t width, std::int32_t height, std::uint32_t bits, std::vector<std::uint32_t> palette,
                   std::string pixels, std::uint32_t compression = 0) {
        BitmapFile bitmap;
        bitmap.width = width;
        bitmap.height = height;
        bitmap.bits = bits;
        bitmap.compression = compression;
        bitmap.palette = std::move(palette);
        bitmap.coloursUsed = static_cast<std::uint32_t>(bitmap.palette.size());
        bitmap.pixels = std::move(pixels);
        return bitmap;
    };
    std::vector<OddBitmap> cases;

    // Run-length rows bottom first; 0 0 ends a row, 0 1 the bitmap, 0 2 dx dy moves.
    cases.push_back({"RunLength8RunOverrunningItsRowByAPixel",
                     file(5, 2, 8, {white, black}, Raw({6, 1, 0, 0, 2, 0, 3, 1, 0, 1}), 1).bytes(),
                     {"..###", "#####"}});
    cases.push_back({"RunLength8RunsPastTheRowEndAreDropped",
                     file(3, 2, 8, {white, black}, Raw({2, 0, 3, 1, 4, 1, 0, 0, 1, 1, 0, 1}), 1).bytes(),
                     {"#..", "..#"}});
    cases.push_back({"RunLength8LiteralOverrunningItsRow",
                     file(3, 1, 8, {white, black}, Raw({0, 5, 1, 0, 1, 1, 1, 0, 0, 1}), 1).bytes(), {"#.#"}});
    cases.push_back({"RunLength4LiteralOverrunningItsRow",
                     file(3, 1, 4, {white, black}, Raw({0, 5, 0x10, 0x11, 0x10, 0, 0, 1}), 2).bytes(), {"#.#"}});
    cases.push_back({"RunLength4RunOverrunningItsRow",
                     file(3, 2, 4, {white, black}, Raw({4, 0x10, 0, 0, 4, 0x01, 0, 1}), 2).bytes(),
                     {".#.", "#.#"}});
    // A stream that paints every pixel white, jumps to the row after the last and paints there: nothing of it.
    cases.push_back({"RunLength8RunAfterAJumpPastTheLastRow",
                     file(4, 2, 8, {white, black}, Raw({4, 0, 0, 0, 4, 0, 0, 2, 0, 1, 4, 1, 0, 0, 4, 1, 0, 1}), 1)
                         .bytes(),
                     {"....", "...."}});
    cases.push_back({"RunLength4RunAfterAJumpPastTheLastRow",
                     file(4, 1, 4, {white, black}, Raw({4, 0, 0, 2, 2, 1, 4, 0x11, 0, 1}), 2).bytes(), {"...."}});
    // Pixels a delta or the end of the bitmap skips are background even where colour 0 is black.
    cases.push_back({"RunLength8SkippedPixelsWithBlackFirst",
                     file(4, 3, 8, {black, white}, Raw({0, 2, 1, 1, 2, 0, 0, 0, 0, 2, 3, 0, 1, 0, 0, 1}), 1).bytes(),
                     {"...#", ".##.", "...."}});
    cases.push_back({"RunLength8EveryColourBlackAndPixelsSkipped",
                     file(3, 2, 8, {black, black, black}, Raw({1, 2, 0, 0, 0, 2, 1, 0, 1, 1, 0, 1}), 1).bytes(),
                     {".#.", "#.."}});
    cases.push_back({"RunLength8ManyColoursAndPixelsSkipped",
                     file(4, 1, 8, {0xFF0000, 0x00FF00, black, 0x0000FF}, Raw({1, 0, 1, 1, 1, 2, 0, 1}), 1)
                         .bytes(),
                     {"..#."}});

    // Colour tables: indices past the table are white; a table longer than the depth needs is fine.
    cases.push_back({"EightBitIndexBeyondTheTable", file(4, 1, 8, {white, black}, Raw({1, 5, 0, 1})).bytes(),
                     {"#..#"}});
    cases.push_back({"FourBitIndexBeyondTheTable", file(4, 1, 4, {black}, Raw({0x01, 0x90, 0, 0})).bytes(),
                     {"#..#"}});
    cases.push_back({"OneBitTableOfOneEntry", file(4, 1, 1, {black}, Raw({0x50, 0, 0, 0})).bytes(), {"#.#."}});
    cases.push_back({"RunLength8IndexBeyondTheTable",
                     file(3, 1, 8, {black, white}, Raw({1, 0, 1, 7, 1, 0, 0, 1}), 1).bytes(), {"#.#"}});
    {
        std::vector<std::uint32_t> table(256, white);
        table[3] = black;
        cases.push_back({"FourBitWithA256EntryTable", file(3, 1, 4, table, Raw({0x30, 0x30, 0, 0})).bytes(),
                         {"#.#"}});
        std::vector<std::uint32_t> longer(300, white);
        longer[1] = black;
        cases.push_back({"EightBitWithA300EntryTable", file(3, 1, 8, longer, Raw({1, 0, 1, 0})).bytes(),
                         {"#.#"}});
    }
    {
        // No count given, and the pixels start after two of the 256 entries the depth allows.
        BitmapFile shortTable = file(3, 1, 8, {black, white}, Raw({0, 1, 9, 0}));
        shortTable.coloursUsed = 0;
        cases.push_back({"EightBitTableCutShortByThePixelOffset", shortTable.bytes(), {"#.."}});
    }

    // OS/2 headers: 1.x of 12 bytes, 2.x of any length from 16 to 64.
    const std::pair<const char*, std::uint32_t> headers[] = {
        {"Os2Header16", 16}, {"Os2Header20", 20}, {"Os2Header24", 24}, {"Os2Header36", 36}, {"Os2Header64", 64}};
    for (const auto& [name, size] : headers) {
        BitmapFile os2 = file(4, 2, 1, {white, black}, Raw({0x90, 0, 0, 0, 0x60, 0, 0, 0}));
        os2.headerSize = size;
        cases.push_back({name, os2.bytes(), {".##.", "#..#"}});
    }
    {
        BitmapFile core = file(3, 1, 4, {}, Raw({0x12, 0x00, 0, 0}));
        core.headerSize = 12;
        core.palette = {white, black, 0x808080};  // the offset says three entries
        cases.push_back({"CoreHeaderWithAShortTable", core.bytes(), {"#.."}});
    }

    // Uncompressed oddities.
    {
        BitmapFile noPadding = file(9, 2, 1, {white, black}, Raw({0x80, 0x80, 0, 0, 0xFF, 0x80}));
        cases.push_back({"OneBitLastRowWithoutPadding", noPadding.bytes(), {"#########", "#.......#"}});
        cases.push_back({"OneBitPaddingBitsSet", file(3, 1, 1, {white, black}, Raw({0xBF, 0xFF, 0xFF, 0xFF})).bytes(),
                         {"#.#"}});
        BitmapFile topDown = file(2, -2, 1, {white, black}, Raw({0x80, 0, 0, 0, 0x40, 0, 0, 0}));
        cases.push_back({"OneBitTopDown", topDown.bytes(), {"#.", ".#"}});
        cases.push_back({"SixteenBitFiveFiveFive",
                         file(3, 1, 16, {}, Raw({0, 0, 0xFF, 0x7F, 0x01, 0, 0, 0})).bytes(), {"#.."}});
        BitmapFile fields = file(2, 1, 32, {}, Raw({0, 0, 0, 0xAA, 0xFF, 0, 0, 0}), 3);
        fields.masks = {0xFF000000, 0x00FF0000, 0x0000FF00};
        cases.push_back({"ThirtyTwoBitFieldsInTheTopBytes", fields.bytes(), {".#"}});
        // Mask bits beyond a 16-bit pixel do not count.
        BitmapFile beyond = file(2, 1, 16, {}, Raw({0x00, 0x80, 0x01, 0x00}), 3);
        beyond.masks = {0xFFFF7C00, 0x03E0, 0x001F};
        cases.push_back({"SixteenBitFieldsWithMaskBitsBeyondThePixel", beyond.bytes(), {"#."}});
        // An offset of 0 puts the pixels straight after the colour table.
        BitmapFile noOffset = file(2, 1, 1, {white, black}, Raw({0x80, 0, 0, 0}));
        noOffset.pixelOffset = 0;
        cases.push_back({"PixelOffsetZero", noOffset.bytes(), {"#."}});
    }
    return cases;
}

}  // namespace tessoval::testing
