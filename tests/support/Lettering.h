// A small black-and-white test picture with strokes of many kinds: long and short runs, single pixels,
// vertical runs of one to many pixels, a diagonal, ink at every edge, a width past one 64-pixel word.
#pragma once

#include <string>
#include <vector>

namespace tessoval::testing {

inline std::vector<std::string> LetteringRows()
{
    const int width = 70;
    const int height = 23;
    std::vector<std::string> rows(height, std::string(width, '.'));
    for (int c = 0; c < width; ++c)
        rows[0][c] = c % 9 == 0 ? '.' : '#';  // top edge
    for (int r = 0; r < height; ++r) {
        rows[r][0] = '#';               // left edge
        rows[r][width - 1] = r % 4 ? '#' : '.';  // right edge, runs of three
        rows[r][30] = '#';              // across the middle
        if (r < 2 || (r > 5 && r < 8))
            rows[r][45] = '#';          // runs of two
        rows[r][(r * 3) % width] = '#';  // diagonal
    }
    for (int c = 10; c < 66; ++c)
        rows[11][c] = '#';  // long bar over the word boundary
    for (int c = 5; c < width; c += 7)
        rows[height - 1][c] = '#';  // single pixels on the bottom edge
    for (int r = 14; r < 20; ++r)
        for (int c = 50; c < 60; ++c)
            rows[r][c] = (r + c) % 5 ? '#' : '.';
    return rows;
}

}  // namespace tessoval::testing
