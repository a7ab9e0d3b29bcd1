#include "engine/render/tga_image.h"

#include <utility>
#include <vector>

namespace {

constexpr size_t kHeaderSize = 18;

uint32_t ReadPixel(const uint8_t* p, uint32_t bytesPerPixel) {
    const uint32_t alpha = bytesPerPixel == 4 ? p[3] : 0xFF;
    return alpha << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

}  // namespace

bool DecodeTga(const uint8_t* bytes, size_t size, CImage& image) {
    image = CImage();
    if (!bytes || size < kHeaderSize)
        return false;
    const uint32_t idLength = bytes[0];
    const uint32_t colourMapType = bytes[1];
    const uint32_t imageType = bytes[2];
    const uint32_t colourMapLength = bytes[5] | bytes[6] << 8;
    const uint32_t colourMapEntryBits = bytes[7];
    const uint32_t width = bytes[12] | bytes[13] << 8;
    const uint32_t height = bytes[14] | bytes[15] << 8;
    const uint32_t bitsPerPixel = bytes[16];
    const uint32_t descriptor = bytes[17];
    if ((imageType != 2 && imageType != 10) || (bitsPerPixel != 24 && bitsPerPixel != 32))
        return false;
    if (width == 0 || height == 0 || width > kTgaMaxSide || height > kTgaMaxSide)
        return false;
    const uint32_t bytesPerPixel = bitsPerPixel / 8;

    // True-colour files may still carry a colour map; it is skipped.
    size_t at = kHeaderSize + idLength;
    if (colourMapType == 1)
        at += size_t(colourMapLength) * ((colourMapEntryBits + 7) / 8);
    if (at > size)
        return false;

    // The picture must fit in what is left of the file before any memory is
    // taken for it: every pixel stored once, or at best 128 of them a packet.
    const size_t count = size_t(width) * height;
    const size_t left = size - at;
    const size_t leastBytes =
        imageType == 2 ? count * bytesPerPixel : (count + 127) / 128 * (1 + size_t(bytesPerPixel));
    if (left < leastBytes)
        return false;

    // Each stored pixel goes straight to its place: rows from the top, left to right.
    const bool topOrigin = (descriptor & 0x20) != 0;
    const bool rightOrigin = (descriptor & 0x10) != 0;
    std::vector<uint32_t> pixels(count);
    auto place = [&](size_t i, uint32_t pixel) {
        const size_t row = i / width;
        const size_t x = i % width;
        const size_t toRow = topOrigin ? row : height - 1 - row;
        const size_t toX = rightOrigin ? width - 1 - x : x;
        pixels[toRow * width + toX] = pixel;
    };
    if (imageType == 2) {
        for (size_t i = 0; i < count; i++, at += bytesPerPixel)
            place(i, ReadPixel(bytes + at, bytesPerPixel));
    } else {
        size_t i = 0;
        while (i < count) {
            if (at >= size)
                return false;
            const uint8_t packet = bytes[at++];
            const size_t run = (packet & 0x7F) + 1u;
            // A packet may not run past the picture's last pixel.
            if (run > count - i)
                return false;
            if (packet & 0x80) {
                if (size - at < bytesPerPixel)
                    return false;
                const uint32_t pixel = ReadPixel(bytes + at, bytesPerPixel);
                at += bytesPerPixel;
                for (size_t k = 0; k < run; k++)
                    place(i++, pixel);
            } else {
                if ((size - at) / bytesPerPixel < run)
                    return false;
                for (size_t k = 0; k < run; k++, at += bytesPerPixel)
                    place(i++, ReadPixel(bytes + at, bytesPerPixel));
            }
        }
    }

    image.width = width;
    image.height = height;
    image.hasAlpha = bytesPerPixel == 4;
    image.pixels = std::move(pixels);
    return true;
}
