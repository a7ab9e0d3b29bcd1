/*
 * Loads pictures into device textures with their mip levels and keeps track of the one bound on
 * stage 0, so that binding it again costs no device call. A load decodes the file, fills a new
 * texture completely and only then lets the old one go, so a failed load leaves the object as it
 * was. A texture is either owned, when a load made it, or borrowed through Set, and only an owned
 * one is deleted. The binding cache sits in the renderer and is shared by its textures.
 */
#include "engine/render/texture.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/core/loading_thread.h"
#include "engine/core/ptr_array.h"
#include "engine/render/image.h"
#include "engine/render/renderer.h"
#include "engine/render/resource_file.h"
#include "engine/render/tga_image.h"

CTexture::CTexture(CRenderer& r) : id(r.TakeTextureNumber()), renderer(r) {
    std::snprintf(name, sizeof name, "%s", "WasBlankOnce");
}

CTexture::~CTexture() { Release(); }

uint32_t CTexture::Load(const char* fileName) {
    std::vector<uint8_t> bytes;
    if (!fileName || !ReadResourceFile(fileName, bytes))
        return 0;
    CImage image;
    if (!DecodeTga(bytes.data(), bytes.size(), image))
        return 0;
    return LoadImage(fileName, image);
}

uint32_t CTexture::LoadImage(const char* fileName, const CImage& image) {
    GfxDevice* device = renderer.GetDevice();
    // The pixel count must match the sides, because the row copies below index the pixels by width
    // and height alone.
    if (!device || image.width == 0 || image.height == 0 || image.pixels.size() != size_t(image.width) * image.height)
        return 0;
    // As many of the 5 levels as the picture has before both sides reach 1.
    uint32_t levels = 1;
    // An 8 x 2 picture goes 4 x 1, 2 x 1, 1 x 1 and gets 4 levels; a 256 x 256 one stops at the
    // limit of 5.
    for (uint32_t w = image.width, h = image.height; levels < kTextureMipLevels && (w > 1 || h > 1); levels++) {
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
    const GfxFormat format = image.hasAlpha ? GfxFormat::A8R8G8B8 : GfxFormat::X8R8G8B8;
    GfxTexture* made = nullptr;
    if (device->CreateTexture(image.width, image.height, levels, 0, format, GfxPool::Managed, &made) != GfxResult::Ok)
        return 0;
    CImage level = image;
    for (uint32_t i = 0; i < made->GetLevelCount(); i++) {
        if (i > 0)
            level = HalveImage(level);
        GfxLockedRect rect;
        if (made->LockRect(i, rect, 0) != GfxResult::Ok) {
            delete made;
            return 0;
        }
        // Copied row by row because the pitch, the distance in bytes between texture rows, can be
        // larger than width * 4.
        for (uint32_t y = 0; y < level.height; y++)
            std::memcpy(static_cast<uint8_t*>(rect.bits) + size_t(y) * rect.pitch, &level.pixels[size_t(y) * level.width],
                        size_t(level.width) * 4);
        made->UnlockRect(i);
    }
    Release();
    texture = made;
    ownsTexture = true;
    std::snprintf(name, sizeof name, "%s", fileName);
    texture->GetLevelDesc(0, description);
    // Replaces the number taken at construction, so the id changes with each successful load.
    id = renderer.TakeTextureNumber();
    renderer.textures->Add(this);
    return 1;
}

// The caller keeps ownership of the given texture; null leaves the description at its defaults.
void CTexture::Set(GfxTexture* gfxTexture) {
    if (ownsTexture)
        Release();
    texture = gfxTexture;
    ownsTexture = false;
    description = GfxSurfaceDesc();
    if (texture)
        texture->GetLevelDesc(0, description);
}

void CTexture::Apply() {
    if (renderer.currentTexture != texture) {
        renderer.GetDevice()->SetTexture(0, texture);
        renderer.currentTexture = texture;
    }
}

void CRenderer::ApplyTexture(CTexture* texture) {
    if (texture)
        texture->Apply();
    else if (currentTexture) {
        device->SetTexture(0, nullptr);
        currentTexture = nullptr;
    }
}

void CTexture::Release() {
    // The binding and the device are the loading screen's too while it draws.
    LoadingScreenLock lock;
    // Unbinding comes before the deletion: if the cache kept the old address, a later texture
    // placed there would pass for already bound and never be set.
    if (texture && renderer.currentTexture == texture) {
        renderer.GetDevice()->SetTexture(0, nullptr);
        renderer.currentTexture = nullptr;
    }
    if (texture && ownsTexture)
        delete texture;
    texture = nullptr;
    ownsTexture = false;
}
