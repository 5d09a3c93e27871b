// Writes the benchmark pictures blocks.bmp and noise.bmp, the largest picture largest.bmp (32767 x 32767, one bit)
// and a one-pixel dot.bmp into the folder given; with a side, only blocks-SIDE.bmp and noise-SIDE.bmp of that size.
#include <fstream>
#include <iostream>
#include <string>

#include "bench/BenchPictures.h"
#include "tests/support/LargestPicture.h"

int main(int argc, char** argv)
{
    if (argc == 3) {  // make_pictures FOLDER SIDE: blocks-SIDE.bmp and noise-SIDE.bmp, SIDE x SIDE
        const std::string folder = argv[1];
        const std::string side = argv[2];
        std::ofstream(folder + "/blocks-" + side + ".bmp", std::ios::binary)
            << tessoval::bench::BlocksPicture(std::stoi(side));
        std::ofstream(folder + "/noise-" + side + ".bmp", std::ios::binary)
            << tessoval::bench::NoisePicture(std::stoi(side));
        return 0;
    }
    if (argc != 2) {
        std::cerr << "usage: make_pictures FOLDER [SIDE]\n";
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
