// Small pictures written as rows of text for tests: '#' is ink (RGB 0, 0, 0), 'g' a near-black grey, anything
// else white. Readable pixel by pixel and as packed ink words.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/Engine.h"

namespace tessoval::testing {

class GridPicture final : public PixelSource {
public:
    explicit GridPicture(std::vector<std::string> rows) : rows_(std::move(rows)) {}

    std::int16_t width() const override { return rows_.empty() ? 0 : static_cast<std::int16_t>(rows_[0].size()); }
    std::int16_t height() const override { return static_cast<std::int16_t>(rows_.size()); }
    Colour colour(int x, int y) const override
    {
        if (onRead)
            onRead(x, y);
        if (x < 0 || y < 0 || x >= width() || y >= height())
            return 0xFFFFFFFFu;
        switch (rows_[y][x]) {
        case '#': return InkColour;
        case 'g': return 0x010101;
        default: return 0xFFFFFF;
        }
    }
    std::uint64_t inkWord(int row, int word) const
    {
        std::uint64_t ink = 0;
        for (int i = 0; i < 64 && word * 64 + i < width(); ++i)
            if (rows_[row][word * 64 + i] == '#')
                ink |= std::uint64_t{1} << (63 - i);
        return ink;
    }

    // Called before every pixel answer; may throw to stand for a failing picture.
    std::function<void(int, int)> onRead;

private:
    std::vector<std::string> rows_;
};

// The same rows as the engine reads a picture: packed ink words.
class GridInk final : public InkPicture {
public:
    explicit GridInk(std::vector<std::string> rows) : grid_(std::move(rows)) {}
    explicit GridInk(GridPicture grid) : grid_(std::move(grid)) {}
    std::int32_t width() const override { return grid_.width(); }
    std::int32_t height() const override { return grid_.height(); }
    std::uint64_t inkWord(int row, int word) const override { return grid_.inkWord(row, word); }
    bool ink(int column, int row) const { return grid_.colour(column, row) == InkColour; }

private:
    GridPicture grid_;
};

}  // namespace tessoval::testing
