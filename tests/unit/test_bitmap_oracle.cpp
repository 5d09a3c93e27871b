// Bitmaps read here and by GraphicsMagick give the same ink, on the odd bitmaps of the table and on a corpus of
// odd files made at random; where the two part on purpose, the rules here decide.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/support/BitmapOracle.h"
#include "tests/support/OddBitmaps.h"
#include "tests/support/PictureFiles.h"

namespace tessoval {
namespace {

using testing::BitmapFile;

// An odd bitmap: any depth and header, colour tables short and long, run-length streams that skip pixels and
// jump; one file in four also breaks a rule that decoders part on (an index past the table, a run past its row's
// end, a jump past the last row), which the oracle then masks or refuses.
std::string RandomBitmap(std::mt19937& random)
{
    auto pick = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    static const std::uint32_t depths[] = {1, 4, 8, 16, 24, 32};
    const bool odd = pick(0, 3) == 0;
    BitmapFile file;
    const int kind = pick(0, 8);
    file.bits = kind < 6 ? depths[kind] : kind == 6 ? 4 : 8;
    const bool runLengths = kind >= 6;
    if (runLengths)
        file.compression = file.bits == 8 ? 1 : 2;
    static const std::uint32_t headers[] = {12, 16, 40, 40, 40, 64, 108, 124};
    file.headerSize = headers[pick(0, 7)];
    if (file.headerSize == 12 && (runLengths || file.bits == 16 || file.bits == 32))
        file.headerSize = 40;
    file.width = pick(1, 37);
    file.height = pick(1, 13);
    if (!runLengths && file.headerSize != 12 && pick(0, 3) == 0)
        file.height = -file.height;
    if (file.bits == 32 && file.headerSize >= 40 && file.headerSize != 64 && pick(0, 2) == 0) {
        file.compression = 3;
        file.masks = {0x00FF0000, 0x0000FF00, 0x000000FF};
    }
    auto colour = [&] {
        switch (pick(0, 3)) {
        case 0: return 0x000000u;
        case 1: return 0xFFFFFFu;
        default: return static_cast<std::uint32_t>(random()) & 0xFFFFFF;
        }
    };
    const int full = 1 << std::min<std::uint32_t>(file.bits, 8);
    if (file.bits <= 8) {
        const int sizes[] = {2, full, full, pick(1, full), odd ? full + pick(1, 20) : full};
        const int size = std::min(sizes[pick(0, 4)], file.headerSize == 12 ? full : 1 << 16);
        for (int i = 0; i < size; ++i)
            file.palette.push_back(colour());
        file.coloursUsed = file.headerSize == 12 || (size == full && pick(0, 1) == 0) ? 0 : static_cast<std::uint32_t>(size);
    }
    const int tableSize = std::min<int>(full, static_cast<int>(file.palette.size()));
    auto index = [&] { return pick(0, (odd ? std::min(full, tableSize + 2) : tableSize) - 1); };
    const int height = std::abs(file.height);
    if (!runLengths) {
        const std::size_t rowBytes = (static_cast<std::size_t>(file.width) * file.bits + 31) / 32 * 4;
        for (std::size_t i = 0; i < rowBytes * static_cast<std::size_t>(height); ++i) {
            if (file.bits <= 8) {
                int byte = 0;
                for (unsigned bit = 0; bit < 8; bit += file.bits)
                    byte = (byte << file.bits) | index();
                file.pixels.push_back(static_cast<char>(byte));
            } else {
                file.pixels.push_back(static_cast<char>(pick(0, 2) == 0 ? 0 : pick(0, 255)));
            }
        }
        return file.bytes();
    }
    const bool fourBit = file.bits == 4;
    auto pair = [&] { return fourBit ? (index() << 4) | index() : index(); };
    int x = 0;
    int y = 0;
    while (y < height) {
        const int room = std::max(0, file.width - x);
        switch (pick(0, 11)) {
        case 0:
        case 1:
            file.pixels += testing::Raw({0, 0});
            x = 0;
            ++y;
            break;
        case 2: {
            const int dx = pick(0, room);
            const int dy = pick(0, odd ? 2 : std::min(1, height - 1 - y));
            file.pixels += testing::Raw({0, 2, dx, dy});
            x += dx;
            y += dy;
            break;
        }
        case 3:
        case 4: {
            const int count = odd ? pick(3, file.width + 3) : room >= 3 ? pick(3, room) : 0;
            if (count == 0)
                break;
            file.pixels += testing::Raw({0, count});
            const int bytes = fourBit ? (count + 1) / 2 : count;
            for (int b = 0; b < (bytes + 1) / 2 * 2; ++b)
                file.pixels.push_back(static_cast<char>(pair()));
            x += count;
            break;
        }
        case 5:
            if (pick(0, 3) == 0) {
                file.pixels += testing::Raw({0, 1});
                return file.bytes();
            }
            break;
        default: {
            const int count = odd ? pick(1, file.width + 2) : std::min(room, pick(1, file.width));
            if (count > 0)
                file.pixels += testing::Raw({count, pair()});
            x += count;
            break;
        }
        }
    }
    file.pixels += testing::Raw({0, 1});
    return file.bytes();
}

TEST(BitmapOracle, OddBitmapsOfTheTableAgree)
{
    if (!testing::OracleAvailable())
        GTEST_SKIP() << "gm is not installed (scripts/install-deps test)";
    for (const testing::OddBitmap& odd : testing::OddBitmaps())
        EXPECT_EQ(testing::CompareWithOracle(odd.bytes).difference, "") << odd.name;
}

TEST(BitmapOracle, ARandomCorpusOfOddBitmapsAgrees)
{
    if (!testing::OracleAvailable())
        GTEST_SKIP() << "gm is not installed (scripts/install-deps test)";
    std::mt19937 random(20261222);
    int decodedByBoth = 0;
    for (int i = 0; i < 400; ++i) {
        const std::string bytes = RandomBitmap(random);
        const testing::OracleVerdict verdict = testing::CompareWithOracle(bytes);
        EXPECT_EQ(verdict.difference, "") << "file " << i;
        decodedByBoth += verdict.compared ? 1 : 0;
    }
    // The corpus is worth something only where both read it (gm refuses indices past the table, long tables,
    // and many run-length streams that skip pixels).
    EXPECT_GT(decodedByBoth, 200);
}

}  // namespace
}  // namespace tessoval
