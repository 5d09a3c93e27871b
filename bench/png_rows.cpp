// The PNG reader's peer: a PNG decoded by libpng row by row into one row's room, as any small program would, and
// nothing else done with it. Prints a sum of each row's first and last bytes, so that no row goes unread.
// Usage: png_rows FILE
#include <cstdio>
#include <iostream>
#include <vector>

#include <png.h>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: png_rows FILE\n";
        return 2;
    }
    std::FILE* file = std::fopen(argv[1], "rb");
    if (file == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        std::cerr << argv[1] << ": not a PNG libpng reads\n";
        return 1;
    }
    png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
    png_init_io(png, file);
    png_read_info(png, info);
    std::vector<png_byte> row(png_get_rowbytes(png, info));
    const int passes = png_set_interlace_handling(png);
    const png_uint_32 height = png_get_image_height(png, info);
    unsigned long long sum = 0;
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y) {
            png_read_row(png, row.data(), nullptr);
            sum += row[0] + row[row.size() - 1];
        }
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    std::cout << sum << "\n";
    return 0;
}
