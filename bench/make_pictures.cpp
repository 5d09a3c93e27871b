// Writes the benchmark pictures blocks.bmp and noise.bmp, the largest picture largest.bmp (32767 x 32767, one bit)
// and a one-pixel dot.bmp into the folder given.
#include <fstream>
#include <iostream>

#include "bench/BenchPictures.h"
#include "tests/support/LargestPicture.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: make_pictures FOLDER\n";
        return 2;
    }
    const std::string folder = argv[1];
    std::ofstream(folder + "/blocks.bmp", std::ios::binary) << tessoval::bench::BlocksPicture();
    std::ofstream(folder + "/noise.bmp", std::ios::binary) << tessoval::bench::NoisePicture();
    tessoval::testing::WriteLargestBitmap(folder + "/largest.bmp");
    std::ofstream(folder + "/dot.bmp", std::ios::binary)
        << tessoval::bench::OneBitBitmap(1, 1, [](int, int) { return true; });
    return 0;
}
