#pragma once
#include <cstdint>

#include "platform/gfx/device.h"

struct CImage;
class CRenderer;

// One texture of the renderer, found by its file name. Records loaded from
// files live in the renderer's texture list until shutdown; render targets
// make records of their own that wrap their texture.
class CTexture {
public:
    // An empty record named "WasBlankOnce"; takes the next number of the
    // renderer's texture count as its id.
    explicit CTexture(CRenderer& renderer);
    ~CTexture();
    CTexture(const CTexture&) = delete;
    CTexture& operator=(const CTexture&) = delete;

    // Takes the image file out of the resource container and makes a managed
    // texture of it with 5 box-filtered mip levels (fewer when the image is too
    // small for 5). On success copies the name, reads the level-0 description,
    // takes a new id and appends the record to the renderer's texture list;
    // answers 1. Answers 0 on failure.
    uint32_t Load(const char* fileName);
    // The same from a decoded image, for Load and tests.
    uint32_t LoadImage(const char* fileName, const CImage& image);
    // Wraps a texture (owned by the caller; no reference is taken) and reads
    // its level-0 description.
    void Set(GfxTexture* gfxTexture);
    // Binds the texture on stage 0 unless it is the renderer's current texture.
    void Apply();
    // Deletes the device texture when there is one.
    void Release();

    GfxTexture* texture = nullptr;  // owned once loaded; null until loaded or wrapped
    GfxSurfaceDesc description;     // level 0; zero until loaded or wrapped
    char name[1024];                // file name as requested
    uint32_t id;                    // serial number from the renderer's texture count; orders the opaque list

private:
    CRenderer& renderer;
    bool ownsTexture = false;       // false for a wrapped texture
};

// Mip levels of a loaded texture.
constexpr uint32_t kTextureMipLevels = 5;
