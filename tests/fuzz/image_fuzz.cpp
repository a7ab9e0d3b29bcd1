// Targa images and sprite descriptions: whatever the bytes, the readers
// answer without reading or writing outside what they were given.
#include <cstddef>
#include <cstdint>

#include "engine/render/image.h"
#include "engine/render/sprite_description.h"
#include "engine/render/tga_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CImage image;
    const bool decoded = DecodeTga(data, size, image);
    if (decoded && image.pixels.size() != size_t(image.width) * image.height)
        __builtin_trap();
    if (decoded && image.width <= 512 && image.height <= 512) {
        // Mip levels of whatever decoded.
        while (image.width > 1 || image.height > 1)
            image = HalveImage(image);
    }
    CSpriteDescription sprite;
    if (ParseSpriteDescription(data, size, sprite) && (sprite.x1 == sprite.x0 || sprite.y1 == sprite.y0))
        __builtin_trap();
    return 0;
}
