// The board file, byte for byte, and what a failed write does.
#include <gtest/gtest.h>

#include <string>

#include "conversion/BoardFileWriter.h"
#include "conversion/Extraction.h"
#include "platform/io/InOutError.h"
#include "platform/io/TextFile.h"
#include "tests/support/GridPicture.h"
#include "tests/support/ReferenceBoard.h"

namespace tessoval {
namespace {

std::string Board(const std::vector<std::string>& rows, ConversionSettings settings)
{
    return testing::ReferenceBoard(testing::GridPicture(rows), settings);
}

TEST(BoardFile, PictureWithoutInkIsNineLines)
{
    EXPECT_EQ(Board({"....", "....", "...."}, {1, 10}),
              "PCB FILE 4\r\nCOMP\r\nBMP1\r\nBMP1\r\n\r\n"
              " 1000 230 50 0 10 7\r\n"
              " 1000 180 50 0 10 7\r\n"
              "1000 130 2 2 0\r\n"
              "ENDCOMP\r\n");
}

TEST(BoardFile, PlusSign)
{
    EXPECT_EQ(Board({".#.", "###", ".#."}, {7, 10}),
              "PCB FILE 4\r\nCOMP\r\nBMP1\r\nBMP1\r\n\r\n"
              " 1000 230 50 0 10 7\r\n"
              " 1000 180 50 0 10 7\r\n"
              "1000 130 2 2 0\r\n"
              "CT\r\n1010 130 1010 130 10 7 1\r\n"
              "CT\r\n1000 120 1020 120 10 7 1\r\n"
              "CT\r\n1010 110 1010 110 10 7 1\r\n"
              "CT\r\n1010 130 1010 110 10 7 1\r\n"
              "ENDCOMP\r\n");
}

TEST(BoardFile, WidthZeroCollapsesEveryTrackAndLayerOutsideTheTableIsWrittenAsItIs)
{
    EXPECT_EQ(Board({"##", "#."}, {13, 0}),
              "PCB FILE 4\r\nCOMP\r\nBMP1\r\nBMP1\r\n\r\n"
              " 1000 200 50 0 10 7\r\n"
              " 1000 150 50 0 10 7\r\n"
              "1000 100 2 2 0\r\n"
              "CT\r\n1000 100 1000 100 0 13 1\r\n"
              "CT\r\n1000 100 1000 100 0 13 1\r\n"
              "ENDCOMP\r\n");
}

TEST(BoardFile, HeaderDependsOnHeightAndWidthOnly)
{
    std::string narrow = Board({"#", "."}, {1, 25});
    std::string wide = Board({"........", "#######."}, {1, 25});
    EXPECT_EQ(narrow.substr(0, narrow.find("CT")), wide.substr(0, wide.find("CT")));
}

TEST(BoardFile, WriteToAFullDiskThrowsDiskFull)
{
    TextFile file = TextFile::createOrTruncate("/dev/full");
    BoardFileWriter writer(file);
    writer.begin(3, {1, 1});
    writer.end();
    try {
        file.close();
        FAIL() << "closing on a full disk succeeded";
    } catch (const InOutError& error) {
        EXPECT_STREQ(error.what(), "Disk full");
    }
}

}  // namespace
}  // namespace tessoval
