// Writes the benchmark pictures blocks.bmp and noise.bmp into the folder given.
#include <fstream>
#include <iostream>

#include "bench/BenchPictures.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: make_pictures FOLDER\n";
        return 2;
    }
    const std::string folder = argv[1];
    std::ofstream(folder + "/blocks.bmp", std::ios::binary) << tessoval::bench::BlocksPicture();
    std::ofstream(folder + "/noise.bmp", std::ios::binary) << tessoval::bench::NoisePicture();
    return 0;
}
