#pragma once
#include <cstdint>
#include <vector>

#include <epoxy/gl.h>

#include "platform/gfx/device.h"

// Buffers and textures of the OpenGL back-end. Their bytes live on the CPU
// side: locking hands out that memory on any thread, without the context, and
// the next draw that uses a resource uploads what changed. Render-target
// textures live only in GL. GL objects are made on first use and given back
// to the device for deletion, since only the thread holding the context may
// delete them.

class GfxGlDevice;

class GfxGlVertexBuffer final : public GfxVertexBuffer {
public:
    GfxGlVertexBuffer(GfxGlDevice* device, const GfxVertexBufferDesc& desc);
    ~GfxGlVertexBuffer() override;
    GfxResult Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) override;
    GfxResult Unlock() override;
    GfxVertexBufferDesc GetDesc() const override { return desc; }

    // With the context: makes or refreshes the GL buffer; answers its name.
    GLuint Upload();

private:
    GfxGlDevice* device;
    GfxVertexBufferDesc desc;
    std::vector<uint8_t> bytes;  // the content, length bytes
    GLuint name = 0;             // GL buffer; 0 until the first draw
    bool locked = false;
    uint32_t dirtyBegin = 0;     // changed bytes not yet uploaded: [dirtyBegin, dirtyEnd)
    uint32_t dirtyEnd = 0;
    bool discard = false;        // a discard lock since the last upload: the old content may go
    uint32_t lockBegin = 0;      // range of the lock in progress
    uint32_t lockEnd = 0;
};

class GfxGlTexture;

// A texture level, or the back buffer (texture null).
class GfxGlSurface final : public GfxSurface {
public:
    GfxGlSurface(GfxGlTexture* owner, uint32_t level, const GfxSurfaceDesc& d) : texture(owner), level(level), desc(d) {}
    GfxSurfaceDesc GetDesc() const override { return desc; }

    GfxGlTexture* texture;  // null for the back buffer
    uint32_t level;
    GfxSurfaceDesc desc;
};

class GfxGlTexture final : public GfxTexture {
public:
    GfxGlTexture(GfxGlDevice* device, uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                 GfxFormat format, GfxPool pool);
    ~GfxGlTexture() override;
    uint32_t GetLevelCount() const override { return uint32_t(surfaces.size()); }
    GfxResult GetLevelDesc(uint32_t level, GfxSurfaceDesc& desc) const override;
    GfxResult LockRect(uint32_t level, GfxLockedRect& rect, uint32_t flags) override;
    GfxResult UnlockRect(uint32_t level) override;
    GfxSurface* GetSurfaceLevel(uint32_t level) override;

    bool IsRenderTarget() const { return (usage & kGfxUsageRenderTarget) != 0; }
    // With the context: makes the GL texture or uploads changed levels; its name.
    GLuint Prepare();
    // With the context, render targets: the framebuffer that draws into
    // level 0 (made on first use, cleared to transparent black); 0 on failure.
    GLuint Framebuffer();

    static uint32_t PixelSize(GfxFormat format);

private:
    GfxGlDevice* device;
    uint32_t usage;
    GfxFormat format;
    GfxPool pool;
    std::vector<GfxGlSurface> surfaces;          // one per level
    std::vector<std::vector<uint8_t>> pixels;    // per level, rows from the top; empty for render targets
    std::vector<bool> dirty;                     // per level: changed since the last upload
    int32_t lockedLevel = -1;                    // -1 when none is locked
    GLuint name = 0;                             // GL texture; 0 until first used
    GLuint framebuffer = 0;                      // render targets: 0 until first drawn into
    GLuint depth = 0;                            // render targets: depth renderbuffer of the same size
};
