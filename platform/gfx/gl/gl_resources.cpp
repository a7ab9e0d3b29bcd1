/*
 * Keeps the content of vertex buffers and textures in system memory and brings it to GL objects on
 * demand. Locking hands out a pointer into that copy, unlocking notes what may have changed, and
 * Upload or Prepare creates the GL object at first use and later sends only what was noted.
 * Locking therefore makes no GL call, while Upload, Prepare and Framebuffer need a current
 * context. Render targets have no such copy: their pixels live in GL, and Framebuffer makes them
 * ready to draw into. Destructors pass the GL names to the device's DeleteLater.
 */
#include "platform/gfx/gl/gl_resources.h"

#include <algorithm>
#include <cstring>

#include "platform/gfx/gl/gl_device.h"

// ---- vertex buffer

GfxGlVertexBuffer::GfxGlVertexBuffer(GfxGlDevice* d, const GfxVertexBufferDesc& bufferDesc)
    : device(d), desc(bufferDesc), bytes(bufferDesc.length) {
    // Paired with ResourceGone in the destructor, which must name the same pool.
    device->ResourceMade(desc.pool);
}

GfxGlVertexBuffer::~GfxGlVertexBuffer() {
    // The name is still 0 when the buffer was never uploaded.
    if (name)
        device->DeleteLater(GL_BUFFER, name);
    device->ResourceGone(desc.pool, this);
}

GfxResult GfxGlVertexBuffer::Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) {
    *data = nullptr;
    // One lock at a time, because lockBegin and lockEnd hold a single range that Unlock still
    // needs. A refused call leaves the caller's pointer null.
    if (locked || !GfxLockRange(desc.length, offset, size))
        return GfxResult::InvalidCall;
    locked = true;
    lockBegin = offset;
    lockEnd = offset + size;
    // Only set here, never cleared: one discarding lock counts until the next Upload, whatever
    // locks follow it.
    if (flags & kGfxLockDiscard)
        discard = true;
    *data = bytes.data() + offset;
    return GfxResult::Ok;
}

GfxResult GfxGlVertexBuffer::Unlock() {
    if (!locked)
        return GfxResult::InvalidCall;
    locked = false;
    // An empty lock must not widen the dirty range.
    if (lockEnd > lockBegin) {
        if (dirtyEnd <= dirtyBegin) {
            dirtyBegin = lockBegin;
            dirtyEnd = lockEnd;
        } else {
            // Ranges are joined into one that spans both: 0 to 16 and 64 to 80 become 0 to 80. The
            // gap is sent as well, which does no harm as the system copy holds its current
            // content.
            dirtyBegin = std::min(dirtyBegin, lockBegin);
            dirtyEnd = std::max(dirtyEnd, lockEnd);
        }
    }
    return GfxResult::Ok;
}

// Returns with the buffer bound to GL_ARRAY_BUFFER, on both paths.
GLuint GfxGlVertexBuffer::Upload() {
    const GLenum usage = (desc.usage & kGfxUsageDynamic) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW;
    if (!name) {
        glGenBuffers(1, &name);
        glBindBuffer(GL_ARRAY_BUFFER, name);
        // The first upload sends the whole buffer whatever the dirty range says, so clearing the
        // range below is right for this path too.
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(bytes.size()), bytes.data(), usage);
    } else {
        glBindBuffer(GL_ARRAY_BUFFER, name);
        if (dirtyEnd > dirtyBegin) {
            // A discard lets GL hand out fresh storage instead of waiting for
            // draws that still read the old content.
            if (discard)
                glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(bytes.size()), nullptr, usage);
            glBufferSubData(GL_ARRAY_BUFFER, GLintptr(dirtyBegin), GLsizeiptr(dirtyEnd - dirtyBegin),
                            bytes.data() + dirtyBegin);
        }
    }
    dirtyBegin = dirtyEnd = 0;
    discard = false;
    return name;
}

// ---- texture

uint32_t GfxGlTexture::PixelSize(GfxFormat format) {
    switch (format) {
    case GfxFormat::R5G6B5:
    case GfxFormat::D16: return 2;
    // Four bytes match the GL_BGRA byte layout that Prepare uses by default. A new format of
    // another size needs a case both here and there.
    default: return 4;
    }
}

GfxGlTexture::GfxGlTexture(GfxGlDevice* d, uint32_t width, uint32_t height, uint32_t levels, uint32_t textureUsage,
                           GfxFormat textureFormat, GfxPool texturePool)
    : device(d), usage(textureUsage), format(textureFormat), pool(texturePool) {
    // Counts the levels down to 1 x 1. For 256 x 64 the longer side is halved 8 times, which makes
    // 9 levels.
    uint32_t chain = 1;
    for (uint32_t w = width, h = height; w > 1 || h > 1; w = std::max(w / 2, 1u), h = std::max(h / 2, 1u))
        chain++;
    // 0 asks for the full chain, and a number beyond it is cut to it.
    if (levels == 0 || levels > chain)
        levels = chain;
    // Framebuffer attaches level 0 only, and a target has no pixels here to fill further levels
    // from.
    if (IsRenderTarget())
        levels = 1;
    // GetSurfaceLevel gives out pointers to these elements, so the vector must not grow after
    // construction.
    surfaces.reserve(levels);
    for (uint32_t level = 0; level < levels; level++) {
        GfxSurfaceDesc desc;
        desc.format = format;
        desc.type = GfxResourceType::Surface;
        desc.usage = usage;
        desc.pool = pool;
        // The shorter side reaches 0 before the longer one is done: level 7 of 256 x 64 would be 2
        // x 0 and becomes 2 x 1.
        desc.width = std::max(width >> level, 1u);
        desc.height = std::max(height >> level, 1u);
        surfaces.emplace_back(this, level, desc);
        // For a render target the pixels vector stays empty, so LockRect and Prepare must turn
        // away before they index it.
        if (!IsRenderTarget())
            pixels.emplace_back(size_t(desc.width) * desc.height * PixelSize(format));
    }
    // Every level starts dirty, so that the first Prepare defines all of them.
    dirty.assign(levels, true);
    device->ResourceMade(pool);
}

GfxGlTexture::~GfxGlTexture() {
    if (framebuffer)
        device->DeleteLater(GL_FRAMEBUFFER, framebuffer);
    if (depth)
        device->DeleteLater(GL_RENDERBUFFER, depth);
    if (name)
        device->DeleteLater(GL_TEXTURE, name);
    device->ResourceGone(pool, this);
}

GfxResult GfxGlTexture::GetLevelDesc(uint32_t level, GfxSurfaceDesc& desc) const {
    if (level >= surfaces.size())
        return GfxResult::InvalidCall;
    desc = surfaces[level].desc;
    return GfxResult::Ok;
}

GfxResult GfxGlTexture::LockRect(uint32_t level, GfxLockedRect& rect, uint32_t) {
    // lockedLevel is -1 when nothing is locked, so only one level can be locked at a time.
    if (level >= surfaces.size() || lockedLevel >= 0 || IsRenderTarget())
        return GfxResult::InvalidCall;
    lockedLevel = int32_t(level);
    // Rows are packed without padding: 5 pixels of R5G6B5 give a pitch of 10 bytes.
    rect.pitch = int32_t(surfaces[level].desc.width * PixelSize(format));
    rect.bits = pixels[level].data();
    return GfxResult::Ok;
}

GfxResult GfxGlTexture::UnlockRect(uint32_t level) {
    if (lockedLevel != int32_t(level))
        return GfxResult::InvalidCall;
    lockedLevel = -1;
    // The lock covers the whole level and keeps no rectangle, so the whole level is sent again.
    dirty[level] = true;
    return GfxResult::Ok;
}

GfxSurface* GfxGlTexture::GetSurfaceLevel(uint32_t level) {
    return level < surfaces.size() ? &surfaces[level] : nullptr;
}

GLuint GfxGlTexture::Prepare() {
    // Decides below between defining storage and updating it, so it must be read before the name
    // is generated.
    const bool fresh = name == 0;
    if (fresh) {
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
        // GL's default top level is 1000. Without this limit a texture whose chain stops early
        // would be incomplete under a mipmap filter. Three levels give 2.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(surfaces.size()) - 1);
        // Direct3D reads an X8 texture's alpha as opaque.
        if (format == GfxFormat::X8R8G8B8)
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_ONE);
    } else {
        glBindTexture(GL_TEXTURE_2D, name);
    }
    GLenum internal = GL_RGBA8, layout = GL_BGRA, type = GL_UNSIGNED_BYTE;
    if (format == GfxFormat::R5G6B5) {
        internal = GL_RGB565;
        layout = GL_RGB;
        type = GL_UNSIGNED_SHORT_5_6_5;
    }
    if (IsRenderTarget()) {
        // Storage is defined once only; doing it again would throw away what was drawn.
        if (fresh)
            glTexImage2D(GL_TEXTURE_2D, 0, GLint(internal), GLsizei(surfaces[0].desc.width),
                         GLsizei(surfaces[0].desc.height), 0, layout, type, nullptr);
        return name;
    }
    // Under GL's default alignment of 4, the 10-byte rows of a 5-pixel R5G6B5 level would be read
    // as 12 bytes apart.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (size_t level = 0; level < surfaces.size(); level++) {
        if (!dirty[level])
            continue;
        const GfxSurfaceDesc& desc = surfaces[level].desc;
        // The first time all levels are dirty, so each gets its storage here. Sizes never change
        // afterwards, and an update can reuse that storage.
        if (fresh)
            glTexImage2D(GL_TEXTURE_2D, GLint(level), GLint(internal), GLsizei(desc.width), GLsizei(desc.height), 0,
                         layout, type, pixels[level].data());
        else
            glTexSubImage2D(GL_TEXTURE_2D, GLint(level), 0, 0, GLsizei(desc.width), GLsizei(desc.height), layout,
                            type, pixels[level].data());
        dirty[level] = false;
    }
    return name;
}

// Made at first use and then kept. Returns 0 for a texture that is no render target and when GL
// finds the framebuffer incomplete; in the second case the next call tries again.
GLuint GfxGlTexture::Framebuffer() {
    if (!IsRenderTarget())
        return 0;
    if (framebuffer)
        return framebuffer;
    // The texture needs a name and storage before it can be attached.
    Prepare();
    const GfxSurfaceDesc& desc = surfaces[0].desc;
    // The device keeps its own framebuffer binding; leave it as found.
    GLint drawBinding = 0, readBinding = 0;
    // Binding GL_FRAMEBUFFER replaces both the draw and the read binding, so both are saved.
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawBinding);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readBinding);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, 0);
    // The depth buffer takes the size of level 0, so that it covers the full colour image.
    if (device->HasDepthBuffer()) {
        glGenRenderbuffers(1, &depth);
        glBindRenderbuffer(GL_RENDERBUFFER, depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, GLsizei(desc.width), GLsizei(desc.height));
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    }
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(drawBinding));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(readBinding));
        // The names are set to 0 after deletion, so that the destructor does not hand them over
        // again. The texture itself is kept.
        glDeleteFramebuffers(1, &framebuffer);
        framebuffer = 0;
        if (depth)
            glDeleteRenderbuffers(1, &depth);
        depth = 0;
        return 0;
    }
    // glClear obeys the depth mask. With depth writes switched off, the new depth buffer would
    // keep undefined content, so the mask is opened for the clear and then put back.
    GLboolean depthMask = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    glDepthMask(GL_TRUE);
    // Storage made without data has undefined content; the target starts as transparent black,
    // with depth at its farthest.
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | (depth ? GL_DEPTH_BUFFER_BIT : 0));
    glDepthMask(depthMask);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(drawBinding));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(readBinding));
    return framebuffer;
}
