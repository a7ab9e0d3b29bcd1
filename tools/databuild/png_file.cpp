/*
 * Encodes pixels as an RGB PNG in memory and can write the result to disk. EncodePng lets libpng
 * deliver its output through AppendPngBytes into a vector, row by row. WritePng uses it with the
 * fast settings and treats an empty result as failure.
 */
#include "tools/databuild/png_file.h"

#include <png.h>

#include <cstdio>

namespace {

void AppendPngBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Has to exist although it does nothing: given a null flush function, libpng falls back on its
// own, which would take the vector for a FILE.
void FlushPngBytes(png_structp) {}

}  // namespace

std::vector<uint8_t> EncodePng(uint32_t width, uint32_t height, const std::vector<uint32_t>& pixels,
                               PngEffort effort) {
    std::vector<uint8_t> out;
    if (width == 0 || height == 0 || pixels.size() < size_t(width) * height)
        return out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return out;
    }
    // libpng reports errors by longjmp; the row buffer lives outside that jump.
    std::vector<png_byte> row(size_t(width) * 3);
    // An error in any libpng call below returns here with a non-zero value. The bytes gathered so
    // far are dropped, since an empty result is how callers see a failure.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        out.clear();
        return out;
    }
    png_set_write_fn(png, &out, AppendPngBytes, FlushPngBytes);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (effort == PngEffort::Fast) {
        // The lowest compression level and one fixed filter spare libpng from trying several
        // filters on each row.
        png_set_compression_level(png, 1);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    }
    png_write_info(png, info);
    for (uint32_t y = 0; y < height; y++) {
        for (uint32_t x = 0; x < width; x++) {
            // The alpha byte is left out: 0x80336699 is stored as 33 66 99.
            const uint32_t p = pixels[size_t(y) * width + x];
            row[x * 3 + 0] = png_byte(p >> 16);
            row[x * 3 + 1] = png_byte(p >> 8);
            row[x * 3 + 2] = png_byte(p);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

bool WritePng(const std::string& path, uint32_t width, uint32_t height, const std::vector<uint32_t>& pixels) {
    const std::vector<uint8_t> bytes = EncodePng(width, height, pixels, PngEffort::Fast);
    if (bytes.empty())
        return false;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Closing comes first in the condition so that it happens even after a short write. It also
    // counts towards success, as buffered bytes may reach the disk only then.
    return std::fclose(file) == 0 && written;
}
