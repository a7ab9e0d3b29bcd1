/*
 * Builds the image in memory as an 18-byte header, with sizes low byte first, then four bytes per
 * pixel, so the caller must give width times height colours and sides that fit 16 bits.
 */
#include "tools/databuild/image_file.h"

std::vector<uint8_t> EncodeTga(int32_t width, int32_t height, const std::vector<uint32_t>& pixels) {
    std::vector<uint8_t> file(18, 0);
    file[2] = 2;  // uncompressed true colour
    file[12] = uint8_t(width);
    file[13] = uint8_t(width >> 8);
    file[14] = uint8_t(height);
    file[15] = uint8_t(height >> 8);
    file[16] = 32;
    file[17] = 0x28;  // 8 alpha bits, origin top left
    file.reserve(file.size() + pixels.size() * 4);
    for (uint32_t argb : pixels) {
        file.push_back(uint8_t(argb));        // blue
        file.push_back(uint8_t(argb >> 8));   // green
        file.push_back(uint8_t(argb >> 16));  // red
        file.push_back(uint8_t(argb >> 24));  // alpha
    }
    return file;
}
