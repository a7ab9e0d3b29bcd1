/*
 * Implements a Direct3D-style device on OpenGL 3.3 core. Setters only record state and mark it
 * stale, through dirty flags or version numbers per uniform group; DrawPrimitive then brings
 * target, program, uniforms, GL states, samplers and textures up to date and draws. Drawing goes
 * to an off-screen back buffer, which Present copies to the window. Clear and DrawPrimitive take
 * the GL context and leave it with the thread until EndScene, while Present, Reset, CreateEffect
 * and ReadSurface hold it through a GlContextScope. GL names queued by DeleteLater are deleted by
 * DeletePending once a thread holds the context.
 */
#include "platform/gfx/gl/gl_device.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <SDL_syswm.h>

#include "platform/gfx/gl/gl_effect.h"
#include "platform/gfx/gl/gl_effect_file.h"
#include "platform/gfx/gl/gl_resources.h"

namespace {

// Resources larger than this are refused rather than allocated.
constexpr uint32_t kMaxVertexBufferBytes = 256u << 20;

GLenum BlendFactor(uint32_t blend) {
    switch (blend) {
    case kGfxBlendZero: return GL_ZERO;
    case kGfxBlendOne: return GL_ONE;
    case kGfxBlendSrcColor: return GL_SRC_COLOR;
    case kGfxBlendInvSrcColor: return GL_ONE_MINUS_SRC_COLOR;
    case kGfxBlendSrcAlpha: return GL_SRC_ALPHA;
    case kGfxBlendInvSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    case kGfxBlendDestAlpha: return GL_DST_ALPHA;
    case kGfxBlendInvDestAlpha: return GL_ONE_MINUS_DST_ALPHA;
    case kGfxBlendDestColor: return GL_DST_COLOR;
    case kGfxBlendInvDestColor: return GL_ONE_MINUS_DST_COLOR;
    default: return GL_ONE;
    }
}

// GL has no anisotropic filter mode, so anisotropic maps to linear here and ApplySamplers sends
// the degree as a separate sampler parameter.
GLenum MagFilter(uint32_t filter) { return filter == kGfxFilterLinear || filter == kGfxFilterAnisotropic ? GL_LINEAR : GL_NEAREST; }

// GL folds the minification and mipmap filters into one value. Mip none samples the base level
// only, mip point takes the nearest level, and any other mip value blends two levels: linear with
// mip point gives GL_LINEAR_MIPMAP_NEAREST.
GLenum MinFilter(uint32_t min, uint32_t mip) {
    const bool linear = min == kGfxFilterLinear || min == kGfxFilterAnisotropic;
    if (mip == kGfxFilterNone)
        return linear ? GL_LINEAR : GL_NEAREST;
    if (mip == kGfxFilterPoint)
        return linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    return linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
}

// Splits 0xAARRGGBB into red, green, blue, alpha from 0 to 1: 0x80FF4000 gives 1.0, 64/255 =
// 0.251, 0.0 and 128/255 = 0.502. It writes four floats even for a caller that needs three, such
// as the fog colour.
void ColourFloats(uint32_t argb, float out[4]) {
    out[0] = float((argb >> 16) & 0xFF) / 255.0f;
    out[1] = float((argb >> 8) & 0xFF) / 255.0f;
    out[2] = float(argb & 0xFF) / 255.0f;
    out[3] = float(argb >> 24) / 255.0f;
}

// out = a x b for 4 x 4 row-major matrices.
void Multiply(const float a[16], const float b[16], float out[16]) {
    // Elements are written while the inputs are still being read, so out must not be the same
    // array as a or b.
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) {
            float sum = 0.0f;
            for (int k = 0; k < 4; k++)
                sum += a[4 * r + k] * b[4 * k + c];
            out[4 * r + c] = sum;
        }
}

// Row vector times matrix with an implied w of 1, so the translation in m[12] to m[14] is added.
// There is no divide by w, so the matrix has to be affine, as a view matrix normally is.
void TransformPoint(const float p[3], const float m[16], float out[3]) {
    for (int c = 0; c < 3; c++)
        out[c] = p[0] * m[c] + p[1] * m[4 + c] + p[2] * m[8 + c] + m[12 + c];
}

// The implied w is 0 here, so a direction is rotated but not moved. It is not normalised again, so
// a matrix that scales also changes its length.
void TransformVector(const float v[3], const float m[16], float out[3]) {
    for (int c = 0; c < 3; c++)
        out[c] = v[0] * m[c] + v[1] * m[4 + c] + v[2] * m[8 + c];
}

bool ValidFormat(GfxFormat format) {
    return format == GfxFormat::A8R8G8B8 || format == GfxFormat::X8R8G8B8 || format == GfxFormat::R5G6B5;
}

}  // namespace

// Records the parameters and fills the recorded state without any GL call, as there is no context
// until Initialise. backBuffer is still null at this point, which leaves renderTarget null until
// CreateBackBuffer sets it.
GfxGlDevice::GfxGlDevice(const GlAdapterInfo& info, const GfxPresentParams& p) : adapter(info), params(p) {
    SetDefaults();
}

// The order matters: GL names go while the context is current, then the context, then the wrapper
// window it may have been made on. The inner block ends the scope, and so releases the context,
// before Destroy runs. The caller's own window is left alive.
GfxGlDevice::~GfxGlDevice() {
    {
        GlContextScope scope(context);
        if (scope.Ok()) {
            DeletePending();
            for (auto& entry : programs) {
                glDeleteProgram(entry.second->name);
                delete entry.second;
            }
            programs.clear();
            if (fixedVertex)
                glDeleteShader(fixedVertex);
            if (fixedFragment)
                glDeleteShader(fixedFragment);
            if (whiteTexture)
                glDeleteTextures(1, &whiteTexture);
            glDeleteSamplers(2, samplers);
            if (vertexArray)
                glDeleteVertexArrays(1, &vertexArray);
            DeleteBackBuffer();
        } else {
            // No GL call may be made without the context, so only the program records are freed. A
            // device whose Initialise failed before the context existed also comes this way,
            // because Acquire then returns false.
            for (auto& entry : programs)
                delete entry.second;
        }
    }
    context.Destroy();
    if (fullScreen && window)
        SDL_SetWindowFullscreen(window, 0);
    if (ownedWindow)
        SDL_DestroyWindow(ownedWindow);
    delete backBuffer;
}

// Returns with the context released, so whichever thread draws first can acquire it. On failure,
// error holds the reason and whatever was already made is left for the destructor to free.
bool GfxGlDevice::Initialise(SDL_Window* sdlWindow, std::string& error) {
    window = glWindow = sdlWindow;
    // A window made without OpenGL gets a GL wrapper of the same native
    // window (X11), so the device draws into the window it was given.
    if (!(SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL)) {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
            error = "the window was not made for OpenGL";
            return false;
        }
        // The hint is set only around the wrapping call and then cleared, so it does not affect
        // other foreign windows wrapped later.
        SDL_SetHint(SDL_HINT_VIDEO_FOREIGN_WINDOW_OPENGL, "1");
        ownedWindow = SDL_CreateWindowFrom(reinterpret_cast<void*>(uintptr_t(info.info.x11.window)));
        SDL_SetHint(SDL_HINT_VIDEO_FOREIGN_WINDOW_OPENGL, nullptr);
        if (!ownedWindow) {
            error = SDL_GetError();
            return false;
        }
        glWindow = ownedWindow;
    }
    if (!context.Create(glWindow, error))
        return false;
    // Any nonzero interval waits for one vertical refresh and zero does not wait. The setting
    // applies to the current context, so it has to follow Create.
    SDL_GL_SetSwapInterval(params.presentationInterval ? 1 : 0);

    // A core profile cannot draw without a bound vertex array. This one stays bound, which lets
    // DrawPrimitive rely on the attribute pointers set by an earlier draw.
    glGenVertexArrays(1, &vertexArray);
    glBindVertexArray(vertexArray);
    glGenSamplers(2, samplers);
    // One opaque white texel that BindTextures puts on units without a texture, so that
    // multiplying by the sample changes nothing. A maximum level of 0 makes it complete even under
    // a mipmapping filter.
    glGenTextures(1, &whiteTexture);
    glBindTexture(GL_TEXTURE_2D, whiteTexture);
    const uint32_t white = 0xFFFFFFFF;
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_BGRA, GL_UNSIGNED_BYTE, &white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glDepthFunc(GL_LEQUAL);
    glFrontFace(GL_CCW);

    std::string errors;
    fixedVertex = GlCompileShader(GlStage::Vertex, GlStageSource(GlStage::Vertex, "", 0, nullptr, 0), errors);
    fixedFragment = GlCompileShader(GlStage::Fragment, GlStageSource(GlStage::Fragment, "", 0, nullptr, 0), errors);
    // Linking the all-fixed program now reports a shader failure at start-up instead of at the
    // first draw. It is stored under the (null, null) key, which ProgramFor finds when no effect
    // pass is bound.
    if (!fixedVertex || !fixedFragment || !ProgramFor(nullptr, nullptr, &errors)) {
        error = "the fixed-function program failed: " + errors;
        context.Release();
        return false;
    }
    if (!CreateBackBuffer()) {
        error = "the back buffer could not be made";
        context.Release();
        return false;
    }
    ApplyFullScreen();
    context.Release();
    return true;
}

// Takes its size from backBuffer, so CreateBackBuffer has to run first. If SDL refuses the mode,
// fullScreen becomes false and the device carries on in a window. The second branch leaves full
// screen after a Reset to windowed mode.
void GfxGlDevice::ApplyFullScreen() {
    if (!params.windowed && window) {
        SDL_DisplayMode mode{};
        mode.w = int(backBuffer->desc.width);
        mode.h = int(backBuffer->desc.height);
        mode.refresh_rate = int(params.fullScreenRefreshRate);
        SDL_SetWindowDisplayMode(window, &mode);
        fullScreen = SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN) == 0;
    } else if (fullScreen && window) {
        SDL_SetWindowFullscreen(window, 0);
        fullScreen = false;
    }
}

// ResetStates writes the arrays without going through the setters, so all uniform groups, samplers
// and GL states are marked stale by hand here. Stream, format and passes are dropped and the
// target returns to the back buffer.
void GfxGlDevice::SetDefaults() {
    ResetStates(params.enableAutoDepthStencil);
    fvf = 0;
    stream = nullptr;
    streamOffset = streamStride = 0;
    renderTarget = backBuffer;
    activePass = vertexPass = fragmentPass = nullptr;
    glStatesDirty = true;
    samplersDirty[0] = samplersDirty[1] = true;
    derivedDirty = true;
    for (uint32_t g = 0; g < kGlGroupCount; g++)
        BumpGroup(GlUniformGroup(g));
}

// ---- back buffer

bool GfxGlDevice::CreateBackBuffer() {
    // A zero size is filled in from the window on each axis separately: 0 x 600 in a 1024 x 768
    // window becomes 1024 x 600. The floor of 1 avoids zero-sized storage when the window reports
    // no area.
    uint32_t width = params.backBufferWidth, height = params.backBufferHeight;
    if (width == 0 || height == 0) {
        int w = 0, h = 0;
        SDL_GetWindowSizeInPixels(window, &w, &h);
        if (width == 0)
            width = uint32_t(std::max(w, 1));
        if (height == 0)
            height = uint32_t(std::max(h, 1));
    }
    width = std::min(width, adapter.maxTextureSize ? adapter.maxTextureSize : width);
    height = std::min(height, adapter.maxTextureSize ? adapter.maxTextureSize : height);
    // A count outside 2 to maxSamples turns multisampling off instead of failing: with a limit of
    // 8, 4 stays 4 and 16 becomes 0. Storage with 0 samples is plain single-sample storage, so the
    // same calls below serve both cases.
    backSamples = params.multiSampleCount >= 2 && params.multiSampleCount <= adapter.maxSamples ? params.multiSampleCount : 0;

    // An X8 back buffer has no alpha to blend with, as in Direct3D.
    const GLenum colourFormat = params.backBufferFormat == GfxFormat::A8R8G8B8 ? GL_RGBA8 : GL_RGB8;
    glGenFramebuffers(1, &backFramebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, backFramebuffer);
    glGenRenderbuffers(1, &backColour);
    glBindRenderbuffer(GL_RENDERBUFFER, backColour);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, GLsizei(backSamples), colourFormat, GLsizei(width), GLsizei(height));
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, backColour);
    if (params.enableAutoDepthStencil) {
        glGenRenderbuffers(1, &backDepth);
        glBindRenderbuffer(GL_RENDERBUFFER, backDepth);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, GLsizei(backSamples), GL_DEPTH_COMPONENT16, GLsizei(width),
                                         GLsizei(height));
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, backDepth);
    }
    bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    // GL can neither stretch a multisampled framebuffer in a blit nor read it with glReadPixels,
    // so a single-sample twin is made. Present and ReadSurface take a nonzero resolveFramebuffer
    // as the sign to copy into it first.
    if (ok && backSamples) {
        glGenFramebuffers(1, &resolveFramebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, resolveFramebuffer);
        glGenRenderbuffers(1, &resolveColour);
        glBindRenderbuffer(GL_RENDERBUFFER, resolveColour);
        glRenderbufferStorage(GL_RENDERBUFFER, colourFormat, GLsizei(width), GLsizei(height));
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, resolveColour);
        ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    // The binds above bypassed BindTarget, so its cached name is set to a value meant to match no
    // framebuffer, which forces a fresh bind next time.
    boundFramebuffer = 0xFFFFFFFF;
    if (!ok) {
        DeleteBackBuffer();
        return false;
    }
    GfxSurfaceDesc desc;
    desc.format = params.backBufferFormat == GfxFormat::Unknown ? GfxFormat::X8R8G8B8 : params.backBufferFormat;
    desc.type = GfxResourceType::Surface;
    desc.usage = kGfxUsageRenderTarget;
    desc.pool = GfxPool::Default;
    desc.multiSampleType = backSamples;
    desc.width = width;
    desc.height = height;
    // A Reset keeps the same surface object and changes only its description, so pointers handed
    // out by GetRenderTarget remain valid. The null texture is how BindTarget and ReadSurface
    // recognise the back buffer.
    if (!backBuffer)
        backBuffer = new GfxGlSurface(nullptr, 0, desc);
    else
        backBuffer->desc = desc;
    if (!renderTarget)
        renderTarget = backBuffer;
    // Start from black rather than from whatever the driver left there.
    glBindFramebuffer(GL_FRAMEBUFFER, backFramebuffer);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClearDepth(1.0);
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | (backDepth ? GL_DEPTH_BUFFER_BIT : 0));
    glStatesDirty = true;
    return true;
}

// GL ignores zero names, so this also works on a partly built buffer. The names are zeroed because
// later code tests them: an old backDepth or resolveFramebuffer would pass for a live one after a
// Reset without depth or multisampling.
void GfxGlDevice::DeleteBackBuffer() {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    boundFramebuffer = 0xFFFFFFFF;
    const GLuint framebuffers[2] = {backFramebuffer, resolveFramebuffer};
    const GLuint renderbuffers[3] = {backColour, backDepth, resolveColour};
    glDeleteFramebuffers(2, framebuffers);
    glDeleteRenderbuffers(3, renderbuffers);
    backFramebuffer = resolveFramebuffer = backColour = backDepth = resolveColour = 0;
}

// ---- device state

GfxResult GfxGlDevice::TestCooperativeLevel() { return GfxResult::Ok; }

// Refused while a default-pool resource is alive, so callers must free those first. The new params
// have to be in place before CreateBackBuffer reads them, and ApplyFullScreen needs the resulting
// size. If the new buffer cannot be made, the old one is already gone and BindTarget fails for the
// back buffer until a later Reset succeeds. Success also returns the recorded state to its
// defaults.
GfxResult GfxGlDevice::Reset(const GfxPresentParams& p) {
    if (liveDefaultResources.load() > 0)
        return GfxResult::InvalidCall;
    GlContextScope scope(context);
    if (!scope.Ok())
        return GfxResult::Failed;
    DeletePending();
    DeleteBackBuffer();
    params = p;
    if (!CreateBackBuffer())
        return GfxResult::Failed;
    SDL_GL_SetSwapInterval(params.presentationInterval ? 1 : 0);
    ApplyFullScreen();
    renderTarget = backBuffer;
    SetDefaults();
    return GfxResult::Ok;
}

// Can run on a thread other than the drawing one once EndScene has released the context. Equal
// sizes are copied exactly with nearest filtering, and a window of another size gets a stretched,
// linearly filtered image.
GfxResult GfxGlDevice::Present() {
    GlContextScope scope(context);
    if (!scope.Ok())
        return GfxResult::Failed;
    DeletePending();
    const GLint w = GLint(backBuffer->desc.width), h = GLint(backBuffer->desc.height);
    GLuint source = backFramebuffer;
    if (resolveFramebuffer) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, backFramebuffer);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveFramebuffer);
        glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        source = resolveFramebuffer;
    }
    int windowWidth = 0, windowHeight = 0;
    SDL_GetWindowSizeInPixels(window, &windowWidth, &windowHeight);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // Row 0 of the back buffer is its top row; the window's is its bottom row.
    const bool sameSize = windowWidth == w && windowHeight == h;
    // The destination's y runs from windowHeight down to 0, which turns the image over: in a
    // window 600 high, source row 0 lands on GL row 599, the top.
    glBlitFramebuffer(0, 0, w, h, 0, windowHeight, windowWidth, 0, GL_COLOR_BUFFER_BIT,
                      sameSize ? GL_NEAREST : GL_LINEAR);
    boundFramebuffer = 0xFFFFFFFF;
    SDL_GL_SwapWindow(glWindow);
    return GfxResult::Ok;
}

// Has to run before SendUniforms, because a new viewport size bumps the target group whose pixel
// offset depends on it. Framebuffer 0 would be the window itself, so it counts as failure here.
// The cached name and size save repeated GL calls.
bool GfxGlDevice::BindTarget() {
    GLuint framebuffer = backFramebuffer;
    uint32_t width = backBuffer->desc.width, height = backBuffer->desc.height;
    auto* surface = static_cast<GfxGlSurface*>(renderTarget);
    if (surface && surface->texture) {
        framebuffer = surface->texture->Framebuffer();
        width = surface->desc.width;
        height = surface->desc.height;
    }
    if (!framebuffer)
        return false;
    if (framebuffer != boundFramebuffer) {
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        boundFramebuffer = framebuffer;
    }
    if (width != viewportWidth || height != viewportHeight) {
        glViewport(0, 0, GLsizei(width), GLsizei(height));
        viewportWidth = width;
        viewportHeight = height;
        BumpGroup(kGlGroupTarget);
    }
    return true;
}

// Uses Acquire without a scope, so the thread keeps the context for the draws that follow until
// EndScene gives it back. No open scene is required.
GfxResult GfxGlDevice::Clear(uint32_t flags, uint32_t colour, float z) {
    if (!context.Acquire())
        return GfxResult::Failed;
    DeletePending();
    if (!BindTarget())
        return GfxResult::Failed;
    GLbitfield mask = 0;
    if (flags & kGfxClearTarget) {
        float c[4];
        ColourFloats(colour, c);
        glClearColor(c[0], c[1], c[2], c[3]);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & kGfxClearZBuffer) {
        // A clear writes depth whatever the depth-write state says.
        glDepthMask(GL_TRUE);
        glClearDepth(double(std::clamp(z, 0.0f, 1.0f)));
        mask |= GL_DEPTH_BUFFER_BIT;
        // Depth writes were forced on above, so ApplyRenderStates has to put the recorded setting
        // back before the next draw.
        glStatesDirty = true;
    }
    if (mask)
        glClear(mask);
    return GfxResult::Ok;
}

// Only opens the scene; the first Clear or DrawPrimitive takes the context. Scenes do not nest, so
// a second call before EndScene gets InvalidCall.
GfxResult GfxGlDevice::BeginScene() {
    if (inScene)
        return GfxResult::InvalidCall;
    inScene = true;
    return GfxResult::Ok;
}

GfxResult GfxGlDevice::EndScene() {
    if (!inScene)
        return GfxResult::InvalidCall;
    inScene = false;
    // The frame is complete: the present thread or another drawing thread may take the context.
    context.Release();
    return GfxResult::Ok;
}

// The output is null after each failure. A length of 256 << 20 = 268435456 bytes is still
// accepted, and one byte more gives OutOfMemory. DrawPrimitive later calls the buffer's Upload
// with the context held.
GfxResult GfxGlDevice::CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t vertexFormat, GfxPool pool,
                                          GfxVertexBuffer** buffer) {
    *buffer = nullptr;
    if (length == 0)
        return GfxResult::InvalidCall;
    if (length > kMaxVertexBufferBytes)
        return GfxResult::OutOfMemory;
    *buffer = new GfxGlVertexBuffer(this, {length, usage, vertexFormat, pool});
    return GfxResult::Ok;
}

GfxResult GfxGlDevice::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                     GfxFormat format, GfxPool pool, GfxTexture** texture) {
    *texture = nullptr;
    if (width == 0 || height == 0 || !ValidFormat(format))
        return GfxResult::InvalidCall;
    // A render target has to live in the default pool, whose resources must be gone before a
    // Reset, and cannot be R5G6B5.
    if ((usage & kGfxUsageRenderTarget) && (pool != GfxPool::Default || format == GfxFormat::R5G6B5))
        return GfxResult::InvalidCall;
    if (width > adapter.maxTextureSize || height > adapter.maxTextureSize)
        return GfxResult::InvalidCall;
    *texture = new GfxGlTexture(this, width, height, levels, usage, format, pool);
    return GfxResult::Ok;
}

// Parses the source, compiles the shaders of each pass, links each pass's program while collecting
// parameters, and only then hands the effect over. Parsing needs no GL, so it comes before the
// context is taken. On failure the output stays null, and errors, when given, receives the parse,
// compile or link messages.
GfxResult GfxGlDevice::CreateEffect(const void* bytes, size_t size, GfxEffect** effect, std::string* errors) {
    *effect = nullptr;
    if (errors)
        errors->clear();
    GlEffectSource source;
    std::string messages;
    if (!ParseGlEffectFile(bytes, size, source, messages)) {
        if (errors)
            *errors = messages;
        return GfxResult::Failed;
    }
    GlContextScope scope(context);
    if (!scope.Ok())
        return GfxResult::Failed;
    DeletePending();

    auto* made = new GfxGlEffect(this);
    bool ok = true;
    for (const GlEffectTechniqueSource& t : source.techniques) {
        GfxGlEffect::Technique technique;
        technique.name = t.name;
        for (const GlEffectPassSource& p : t.passes) {
            // Each pass is allocated on its own because its address serves as a key in programs
            // and as the bound-pass pointer. Moving the technique into its vector must not change
            // that address.
            auto pass = std::make_unique<GlEffectPass>();
            pass->effect = made;
            // A line of 0 marks a pass without a vertex stage, which is later linked with the
            // fixed-function vertex shader. Compilation goes on after a failure, so one attempt
            // covers all passes.
            if (p.vertexLine != 0) {
                pass->vertexShader = GlCompileShader(
                    GlStage::Vertex, GlStageSource(GlStage::Vertex, source.common, source.commonLine, &p.vertex, p.vertexLine),
                    messages);
                ok = ok && pass->vertexShader != 0;
            }
            pass->fragmentShader = GlCompileShader(
                GlStage::Fragment,
                GlStageSource(GlStage::Fragment, source.common, source.commonLine, &p.fragment, p.fragmentLine), messages);
            ok = ok && pass->fragmentShader != 0;
            technique.passes.push_back(std::move(pass));
        }
        made->techniques.push_back(std::move(technique));
    }
    if (ok) {
        for (auto& technique : made->techniques)
            for (auto& pass : technique.passes) {
                // Linking here, not at the first draw, lets link errors reach the caller.
                // CollectParams also needs the linked program to find the parameters.
                const GlEffectPass* vertex = pass->vertexShader ? pass.get() : nullptr;
                GlProgram* program = ProgramFor(vertex, pass.get(), &messages);
                if (!program) {
                    ok = false;
                    break;
                }
                made->CollectParams(program->name);
            }
    }
    if (!ok) {
        delete made;
        DeletePending();
        if (errors)
            *errors = messages.empty() ? std::string("the effect could not be compiled") : messages;
        return GfxResult::Failed;
    }
    // Programs made before the parameter list was complete learn its locations.
    for (auto& entry : programs) {
        GlProgram& program = *entry.second;
        for (GlProgram::ParamBinding& binding : program.bindings) {
            if (binding.effect != made)
                continue;
            // The first pass's program was linked while params was still empty, so its lists have
            // length 0 and SendParams would send nothing for it. The lists are rebuilt at full
            // length, with version 0 so that parameters already set are sent.
            binding.locations.assign(made->params.size(), -1);
            binding.versions.assign(made->params.size(), 0);
            for (size_t i = 0; i < made->params.size(); i++)
                binding.locations[i] = glGetUniformLocation(program.name, made->params[i].name.c_str());
        }
    }
    *effect = made;
    return GfxResult::Ok;
}

// Links on demand for each pair of vertex and fragment pass, with null standing for the
// fixed-function stage, so a vertex shader left bound can be combined with another pass. Needs the
// context. A failed link returns null and is not stored, so the next call tries again. The record
// belongs to programs, and callers must not delete it.
GlProgram* GfxGlDevice::ProgramFor(const GlEffectPass* vertex, const GlEffectPass* fragment, std::string* errors) {
    const auto key = std::make_pair(vertex, fragment);
    auto found = programs.find(key);
    if (found != programs.end())
        return found->second;
    std::string messages;
    const GLuint name = GlLinkProgram(vertex ? vertex->vertexShader : fixedVertex,
                                      fragment ? fragment->fragmentShader : fixedFragment, messages);
    if (!name) {
        if (errors)
            *errors += messages;
        return nullptr;
    }
    auto* program = new GlProgram;
    program->name = name;
    program->vertexPass = vertex;
    program->fragmentPass = fragment;
    program->fixed.LookUp(name);
    GfxGlEffect* owners[2] = {vertex ? vertex->effect : nullptr, fragment ? fragment->effect : nullptr};
    // When both stages come from one effect, a single binding is enough; a second would send each
    // parameter twice.
    if (owners[1] == owners[0])
        owners[1] = nullptr;
    for (int i = 0; i < 2; i++) {
        GlProgram::ParamBinding& binding = program->bindings[i];
        binding.effect = owners[i];
        if (!binding.effect)
            continue;
        // GL uses -1 for a uniform the program does not have, and SendParams skips those. Version
        // 0 differs from that of any parameter already set, so the first send goes through.
        binding.locations.assign(binding.effect->params.size(), -1);
        binding.versions.assign(binding.effect->params.size(), 0);
        for (size_t p = 0; p < binding.effect->params.size(); p++)
            binding.locations[p] = glGetUniformLocation(name, binding.effect->params[p].name.c_str());
    }
    programs.emplace(key, program);
    return program;
}

// Removes the programs and bound-pass pointers that refer to the effect. It reads the effect field
// of the passes, so it must run before they are freed. Program names go through DeleteLater, so
// the caller does not need the context.
void GfxGlDevice::ForgetEffect(GfxGlEffect* effect) {
    for (auto it = programs.begin(); it != programs.end();) {
        GlProgram* program = it->second;
        const bool uses = (program->vertexPass && program->vertexPass->effect == effect) ||
                          (program->fragmentPass && program->fragmentPass->effect == effect);
        if (!uses) {
            ++it;
            continue;
        }
        // A later GlProgram could be allocated at the same address, and DrawPrimitive would then
        // wrongly skip glUseProgram.
        if (boundProgram == program)
            boundProgram = nullptr;
        DeleteLater(GL_PROGRAM, program->name);
        delete program;
        it = programs.erase(it);
    }
    if (activePass && activePass->effect == effect)
        activePass = nullptr;
    if (vertexPass && vertexPass->effect == effect)
        vertexPass = nullptr;
    if (fragmentPass && fragmentPass->effect == effect)
        fragmentPass = nullptr;
}

// Only records the pass; DrawPrimitive picks the program. EndEffectPass clears activePass alone,
// so the shaders stay in use until another pass replaces them or the Unbind calls bring back the
// fixed-function stages.
void GfxGlDevice::BeginEffectPass(const GlEffectPass* pass) {
    activePass = pass;
    fragmentPass = pass;
    // A pass without a vertex stage leaves the bound one alone, as a
    // Direct3D effect pass that sets no vertex shader does.
    if (pass->vertexShader)
        vertexPass = pass;
}

void GfxGlDevice::EndEffectPass(const GlEffectPass*) { activePass = nullptr; }

void GfxGlDevice::UnbindPixelShader() { fragmentPass = nullptr; }

void GfxGlDevice::UnbindVertexShader() { vertexPass = nullptr; }

GfxSurface* GfxGlDevice::GetRenderTarget(uint32_t index) { return index == 0 ? renderTarget : nullptr; }

// Only target 0 exists, and a null surface selects the back buffer. Nothing is bound in GL until
// BindTarget runs at the next clear or draw.
GfxResult GfxGlDevice::SetRenderTarget(uint32_t index, GfxSurface* surface) {
    if (index != 0)
        return GfxResult::InvalidCall;
    auto* glSurface = static_cast<GfxGlSurface*>(surface);
    if (glSurface && glSurface->texture && !glSurface->texture->IsRenderTarget())
        return GfxResult::InvalidCall;
    renderTarget = surface ? surface : backBuffer;
    return GfxResult::Ok;
}

// Stores the value and marks only what depends on it: states read by the shaders bump a uniform
// group, and the others set glStatesDirty for ApplyRenderStates. Setting the same value again
// returns early and causes no GL work. An out-of-range state is ignored.
void GfxGlDevice::SetRenderState(GfxRenderState state, uint32_t value) {
    const uint32_t index = uint32_t(state);
    if (index >= uint32_t(GfxRenderState::Count))
        return;
    if (renderStates[index] == value)
        return;
    renderStates[index] = value;
    switch (state) {
    case GfxRenderState::AlphaTestEnable:
    case GfxRenderState::AlphaRef:
    case GfxRenderState::AlphaFunc: BumpGroup(kGlGroupAlphaTest); break;
    case GfxRenderState::Lighting: BumpGroup(kGlGroupVertexFlags); break;
    case GfxRenderState::FogEnable:
    case GfxRenderState::FogTableMode:
    case GfxRenderState::FogColor:
    case GfxRenderState::FogStart:
    case GfxRenderState::FogEnd: BumpGroup(kGlGroupFog); break;
    case GfxRenderState::RangeFogEnable: break;  // only vertex fog measures range; table fog is all there is here
    default: glStatesDirty = true; break;
    }
}

// Values are kept for all kGfxMaxStages samplers, but only units 0 and 1 have GL sampler objects,
// so the others mark nothing stale.
void GfxGlDevice::SetSamplerState(uint32_t sampler, GfxSamplerState state, uint32_t value) {
    if (sampler >= kGfxMaxStages || uint32_t(state) >= uint32_t(GfxSamplerState::Count))
        return;
    samplerStates[sampler][uint32_t(state)] = value;
    if (sampler < 2)
        samplersDirty[sampler] = true;
}

void GfxGlDevice::SetTextureStageState(uint32_t stage, GfxTextureStageState state, uint32_t value) {
    if (stage >= kGfxMaxStages || uint32_t(state) >= uint32_t(GfxTextureStageState::Count))
        return;
    if (stageStates[stage][uint32_t(state)] == value)
        return;
    stageStates[stage][uint32_t(state)] = value;
    if (stage < 2)
        BumpGroup(kGlGroupStages);
}

// No dirty flag is needed, because BindTextures binds both of its units on each draw. The pointer
// is not owned, and ResourceGone clears it when the texture goes away.
void GfxGlDevice::SetTexture(uint32_t stage, GfxTexture* texture) {
    if (stage < kGfxMaxStages)
        textures[stage] = texture;
}

// Lights are sent in view space, so a new view matrix makes them stale as well. The projection
// decides whether fog measures w or z, which is one of the vertex flags. The caller's matrix is
// copied and need not outlive the call.
void GfxGlDevice::SetTransform(GfxTransform transform, const float matrix[16]) {
    const uint32_t index = uint32_t(transform);
    if (index >= uint32_t(GfxTransform::Count))
        return;
    std::memcpy(transforms[index], matrix, sizeof(float) * 16);
    BumpGroup(kGlGroupTransform);
    derivedDirty = true;
    if (transform == GfxTransform::View)
        BumpGroup(kGlGroupLights);
    if (transform == GfxTransform::Projection)
        BumpGroup(kGlGroupVertexFlags);
}

void GfxGlDevice::SetLight(uint32_t index, const GfxLight& light) {
    if (index >= kGfxMaxLights)
        return;
    lights[index] = light;
    derivedDirty = true;
    BumpGroup(kGlGroupLights);
}

void GfxGlDevice::LightEnable(uint32_t index, bool enable) {
    if (index >= kGfxMaxLights)
        return;
    lightEnabled[index] = enable;
    derivedDirty = true;
    BumpGroup(kGlGroupLights);
}

// Comparing bytes may report a difference between equal values such as 0.0 and -0.0, which costs
// no more than one needless upload.
void GfxGlDevice::SetMaterial(const GfxMaterial& m) {
    if (std::memcmp(&material, &m, sizeof material) == 0)
        return;
    material = m;
    BumpGroup(kGlGroupMaterial);
}

void GfxGlDevice::SetFVF(uint32_t vertexFormat) {
    if (fvf == vertexFormat)
        return;
    fvf = vertexFormat;
    BumpGroup(kGlGroupVertexFlags);
}

// Only stream 0 is supported. A stride of 0 is kept as it is and replaced in DrawPrimitive by the
// size the vertex format implies; range checks wait until then too, when the format is known.
void GfxGlDevice::SetStreamSource(uint32_t index, GfxVertexBuffer* buffer, uint32_t offset, uint32_t stride) {
    if (index != 0)
        return;
    stream = static_cast<GfxGlVertexBuffer*>(buffer);
    streamOffset = offset;
    streamStride = stride;
}

// ---- resources

void GfxGlDevice::DeleteLater(GLenum kind, GLuint name) {
    std::lock_guard<std::mutex> lock(pendingMutex);
    pendingDeletes.emplace_back(kind, name);
}

// Needs the context current. The list is swapped out under the lock and worked through after the
// lock is dropped, so threads calling DeleteLater do not wait for GL.
void GfxGlDevice::DeletePending() {
    std::vector<std::pair<GLenum, GLuint>> work;
    {
        std::lock_guard<std::mutex> lock(pendingMutex);
        work.swap(pendingDeletes);
    }
    for (const auto& [kind, name] : work) {
        switch (kind) {
        case GL_BUFFER: glDeleteBuffers(1, &name); break;
        case GL_TEXTURE: glDeleteTextures(1, &name); break;
        case GL_FRAMEBUFFER:
            // Deleting the bound framebuffer makes GL fall back to 0, and the name may be handed
            // out again, so the cached value has to be forgotten.
            if (boundFramebuffer == name)
                boundFramebuffer = 0xFFFFFFFF;
            glDeleteFramebuffers(1, &name);
            break;
        case GL_RENDERBUFFER: glDeleteRenderbuffers(1, &name); break;
        case GL_PROGRAM: glDeleteProgram(name); break;
        case GL_SHADER: glDeleteShader(name); break;
        default: break;
        }
    }
}

// Reset refuses to run while this count is above zero, so each call needs a matching ResourceGone
// with the same pool.
void GfxGlDevice::ResourceMade(GfxPool pool) {
    if (pool == GfxPool::Default)
        liveDefaultResources++;
}

// Clears the device's own pointers to a resource that is going away. attribBuffer is only ever
// compared, yet it matters: a new buffer at the same address would look already set up, and
// DrawPrimitive would keep the old attribute pointers. If the render target's texture goes,
// drawing returns to the back buffer.
void GfxGlDevice::ResourceGone(GfxPool pool, const void* resource) {
    if (pool == GfxPool::Default)
        liveDefaultResources--;
    if (stream == resource)
        stream = nullptr;
    if (attribBuffer == resource)
        attribBuffer = nullptr;
    for (GfxTexture*& bound : textures)
        if (bound == resource)
            bound = nullptr;
    auto* surface = static_cast<GfxGlSurface*>(renderTarget);
    if (surface && surface->texture == resource)
        renderTarget = backBuffer;
}

// ---- drawing

void GfxGlDevice::ApplyRenderStates() {
    if (!glStatesDirty)
        return;
    glStatesDirty = false;
    auto state = [this](GfxRenderState s) { return renderStates[uint32_t(s)]; };
    // Any nonzero value enables the test, with the GL_LEQUAL comparison set in Initialise. GL
    // writes no depth while the test is off, whatever the mask below says.
    const bool depth = state(GfxRenderState::ZEnable) != 0;
    if (depth)
        glEnable(GL_DEPTH_TEST);
    else
        glDisable(GL_DEPTH_TEST);
    glDepthMask(state(GfxRenderState::ZWriteEnable) ? GL_TRUE : GL_FALSE);
    // Factors are sent only while blending is on. Ones changed meanwhile are picked up later,
    // because enabling blending marks the states dirty again.
    if (state(GfxRenderState::AlphaBlendEnable)) {
        glEnable(GL_BLEND);
        const GLenum source = BlendFactor(state(GfxRenderState::SrcBlend));
        const GLenum dest = BlendFactor(state(GfxRenderState::DestBlend));
        // Separate alpha blending with Direct3D's default alpha factors (one, zero).
        if (state(GfxRenderState::SeparateAlphaBlendEnable))
            glBlendFuncSeparate(source, dest, GL_ONE, GL_ZERO);
        else
            glBlendFunc(source, dest);
    } else {
        glDisable(GL_BLEND);
    }
    // Targets are drawn mirrored in y, which turns the winding around: what
    // Direct3D sees as clockwise is counter-clockwise (front) for GL here.
    switch (state(GfxRenderState::CullMode)) {
    case kGfxCullClockwise:
        glEnable(GL_CULL_FACE);
        glCullFace(GL_FRONT);
        break;
    case kGfxCullCounterClockwise:
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        break;
    default: glDisable(GL_CULL_FACE); break;
    }
}

void GfxGlDevice::ApplySamplers() {
    for (uint32_t unit = 0; unit < 2; unit++) {
        if (!samplersDirty[unit])
            continue;
        samplersDirty[unit] = false;
        const uint32_t* s = samplerStates[unit];
        const uint32_t mag = s[uint32_t(GfxSamplerState::MagFilter)];
        const uint32_t min = s[uint32_t(GfxSamplerState::MinFilter)];
        const uint32_t mip = s[uint32_t(GfxSamplerState::MipFilter)];
        const GLuint sampler = samplers[unit];
        glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GLint(MagFilter(mag)));
        glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GLint(MinFilter(min, mip)));
        glSamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, GfxBitsFloat(s[uint32_t(GfxSamplerState::MipMapLodBias)]));
        // The degree is clamped to the driver's limit, so 16 with a limit of 8 becomes 8. When
        // neither filter is anisotropic, 1 is sent, which cancels a degree left from an earlier
        // setting.
        if (adapter.maxAnisotropy > 1) {
            float anisotropy = 1.0f;
            if (min == kGfxFilterAnisotropic || mag == kGfxFilterAnisotropic)
                anisotropy = float(std::clamp(s[uint32_t(GfxSamplerState::MaxAnisotropy)], 1u, adapter.maxAnisotropy));
            glSamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY_EXT, anisotropy);
        }
        glBindSampler(unit, sampler);
    }
}

void GfxGlDevice::BindTextures() {
    for (uint32_t unit = 0; unit < 2; unit++) {
        glActiveTexture(GL_TEXTURE0 + unit);
        auto* texture = static_cast<GfxGlTexture*>(textures[unit]);
        // A render target sampled before it was drawn into reads as cleared.
        if (texture && texture->IsRenderTarget())
            texture->Framebuffer();
        if (texture)
            texture->Prepare();
        else
            glBindTexture(GL_TEXTURE_2D, whiteTexture);
    }
    glActiveTexture(GL_TEXTURE0);
}

// Works out the normal matrix and view-space lights once for all draws until an input changes. It
// must run before SendUniforms, which uploads these results as they stand.
void GfxGlDevice::UpdateDerived() {
    if (!derivedDirty)
        return;
    derivedDirty = false;
    const float* world = transforms[uint32_t(GfxTransform::World)];
    const float* view = transforms[uint32_t(GfxTransform::View)];
    float worldView[16];
    Multiply(world, view, worldView);
    // Normals go through the inverse transpose of the world-view rotation part;
    // for row vectors that is n x (M^-1)^T.
    const float a = worldView[0], b = worldView[1], c = worldView[2];
    const float d = worldView[4], e = worldView[5], f = worldView[6];
    const float g = worldView[8], h = worldView[9], i = worldView[10];
    // For a uniform scale of 2, each diagonal cofactor is 4 and the determinant 8, so the normal
    // matrix has 4 / 8 = 0.5 on its diagonal.
    const float cofactor[9] = {e * i - f * h, -(d * i - f * g), d * h - e * g,
                               -(b * i - c * h), a * i - c * g, -(a * h - b * g),
                               b * f - c * e, -(a * f - c * d), a * e - b * d};
    const float determinant = a * cofactor[0] + b * cofactor[1] + c * cofactor[2];
    // A matrix that flattens space has no inverse. A scale of 0 then gives a zero normal matrix
    // instead of infinities.
    const float scale = std::fabs(determinant) > 1e-20f ? 1.0f / determinant : 0.0f;
    // (M^-1)^T = cofactor matrix / determinant.
    for (int k = 0; k < 9; k++)
        normalMatrix[k] = cofactor[k] * scale;

    // Enabled lights are packed to the front: with lights 0 and 3 on, they fill slots 0 and 1 and
    // lightCount is 2. Slot numbers in the shader are therefore not the indices given to SetLight.
    lightCount = 0;
    for (uint32_t index = 0; index < kGfxMaxLights; index++) {
        if (!lightEnabled[index])
            continue;
        const GfxLight& light = lights[index];
        const int32_t n = lightCount++;
        lightType[n] = int32_t(light.type);
        const GfxColourValue* colours[3] = {&light.diffuse, &light.specular, &light.ambient};
        float (*targets[3])[4] = {&lightDiffuse[n], &lightSpecular[n], &lightAmbient[n]};
        for (int k = 0; k < 3; k++) {
            (*targets[k])[0] = colours[k]->r;
            (*targets[k])[1] = colours[k]->g;
            (*targets[k])[2] = colours[k]->b;
            (*targets[k])[3] = colours[k]->a;
        }
        TransformPoint(light.position, view, lightPosition[n]);
        TransformVector(light.direction, view, lightDirection[n]);
        lightAttenuation[n][0] = light.range;
        lightAttenuation[n][1] = light.attenuation0;
        lightAttenuation[n][2] = light.attenuation1;
        lightAttenuation[n][3] = light.attenuation2;
        // theta and phi are full cone angles in radians, so they are halved before the cosine: a
        // theta of pi/3 gives cos(pi/6) = 0.866.
        lightSpot[n][0] = std::cos(light.theta * 0.5f);
        lightSpot[n][1] = std::cos(light.phi * 0.5f);
        lightSpot[n][2] = light.falloff;
    }
}

// GL keeps uniform values per program, so each program remembers the version of each group it last
// received. A change made while another program was in use thus reaches this one at its next draw.
// The glUniform calls act on the program in use, so glUseProgram must come first.
void GfxGlDevice::SendUniforms(GlProgram& program) {
    const GlFixedLocations& at = program.fixed;
    // Also records the current version as sent. A group whose uniform is absent from the program
    // therefore counts as up to date and is not examined again until its next change.
    auto stale = [&](GlUniformGroup group) {
        if (program.groupVersions[group] == groupVersions[group])
            return false;
        program.groupVersions[group] = groupVersions[group];
        return true;
    };
    if (stale(kGlGroupTransform)) {
        // The matrices are stored row by row, while GL expects columns, so GL_TRUE has them
        // transposed on upload.
        if (at.world >= 0)
            glUniformMatrix4fv(at.world, 1, GL_TRUE, transforms[uint32_t(GfxTransform::World)]);
        if (at.view >= 0)
            glUniformMatrix4fv(at.view, 1, GL_TRUE, transforms[uint32_t(GfxTransform::View)]);
        if (at.projection >= 0)
            glUniformMatrix4fv(at.projection, 1, GL_TRUE, transforms[uint32_t(GfxTransform::Projection)]);
        if (at.normalMatrix >= 0)
            glUniformMatrix3fv(at.normalMatrix, 1, GL_TRUE, normalMatrix);
    }
    if (stale(kGlGroupVertexFlags) && at.vertexFlags >= 0) {
        int32_t flags = 0;
        if (fvf & kGfxFvfNormal)
            flags |= kGlVertexHasNormal;
        if (fvf & kGfxFvfDiffuse)
            flags |= kGlVertexHasDiffuse;
        if (fvf & kGfxFvfTex1)
            flags |= kGlVertexHasTexCoord;
        if (renderStates[uint32_t(GfxRenderState::Lighting)])
            flags |= kGlVertexLighting;
        // Table fog measures eye depth (w) under a perspective projection, and
        // depth (z) under a parallel one, as Direct3D does.
        const float* projection = transforms[uint32_t(GfxTransform::Projection)];
        if (!(projection[11] == 0.0f && projection[15] == 1.0f))
            flags |= kGlVertexFogUsesW;
        glUniform1i(at.vertexFlags, flags);
    }
    if (stale(kGlGroupMaterial)) {
        if (at.materialDiffuse >= 0)
            glUniform4fv(at.materialDiffuse, 1, &material.diffuse.r);
        if (at.materialAmbient >= 0)
            glUniform4fv(at.materialAmbient, 1, &material.ambient.r);
        if (at.materialSpecular >= 0)
            glUniform4fv(at.materialSpecular, 1, &material.specular.r);
        if (at.materialEmissive >= 0)
            glUniform4fv(at.materialEmissive, 1, &material.emissive.r);
        if (at.materialPower >= 0)
            glUniform1f(at.materialPower, material.power);
    }
    if (stale(kGlGroupLights) && at.lightCount >= 0) {
        glUniform1i(at.lightCount, lightCount);
        if (lightCount > 0) {
            const GLsizei n = GLsizei(lightCount);
            if (at.lightType >= 0)
                glUniform1iv(at.lightType, n, lightType);
            if (at.lightDiffuse >= 0)
                glUniform4fv(at.lightDiffuse, n, &lightDiffuse[0][0]);
            if (at.lightSpecular >= 0)
                glUniform4fv(at.lightSpecular, n, &lightSpecular[0][0]);
            if (at.lightAmbient >= 0)
                glUniform4fv(at.lightAmbient, n, &lightAmbient[0][0]);
            if (at.lightPosition >= 0)
                glUniform3fv(at.lightPosition, n, &lightPosition[0][0]);
            if (at.lightDirection >= 0)
                glUniform3fv(at.lightDirection, n, &lightDirection[0][0]);
            if (at.lightAttenuation >= 0)
                glUniform4fv(at.lightAttenuation, n, &lightAttenuation[0][0]);
            if (at.lightSpot >= 0)
                glUniform3fv(at.lightSpot, n, &lightSpot[0][0]);
        }
    }
    if (stale(kGlGroupStages) && at.stages >= 0) {
        // Flattened as stage * 6 + state, so state 2 of stage 1 is element 8. The shader has to
        // read the values in the same order as the GfxTextureStageState enum.
        GLint values[12];
        for (uint32_t stage = 0; stage < 2; stage++)
            for (uint32_t k = 0; k < 6; k++)
                values[stage * 6 + k] = GLint(stageStates[stage][k]);
        glUniform1iv(at.stages, 12, values);
    }
    if (stale(kGlGroupFog)) {
        // Only the linear table mode counts as fog; with any other mode the shader is told that
        // fog is off.
        const bool on = renderStates[uint32_t(GfxRenderState::FogEnable)] &&
                        renderStates[uint32_t(GfxRenderState::FogTableMode)] == kGfxFogLinear;
        if (at.fogEnable >= 0)
            glUniform1i(at.fogEnable, on ? 1 : 0);
        if (at.fogStart >= 0)
            glUniform1f(at.fogStart, GfxBitsFloat(renderStates[uint32_t(GfxRenderState::FogStart)]));
        if (at.fogEnd >= 0)
            glUniform1f(at.fogEnd, GfxBitsFloat(renderStates[uint32_t(GfxRenderState::FogEnd)]));
        if (at.fogColour >= 0) {
            float c[4];
            ColourFloats(renderStates[uint32_t(GfxRenderState::FogColor)], c);
            glUniform3fv(at.fogColour, 1, c);
        }
    }
    if (stale(kGlGroupAlphaTest)) {
        // A disabled test is sent as the function that always passes, so no separate switch is
        // needed. The reference keeps its low eight bits and is sent on a scale of 0 to 255.
        const bool on = renderStates[uint32_t(GfxRenderState::AlphaTestEnable)] != 0;
        if (at.alphaFunc >= 0)
            glUniform1i(at.alphaFunc, on ? GLint(renderStates[uint32_t(GfxRenderState::AlphaFunc)]) : GLint(kGfxCmpAlways));
        if (at.alphaRef >= 0)
            glUniform1f(at.alphaRef, float(renderStates[uint32_t(GfxRenderState::AlphaRef)] & 0xFF));
    }
    // Clip space is 2 units across, so this is half a pixel on each axis: 800 x 600 gives 0.00125
    // and -0.00167. BindTarget has set the size by now.
    if (stale(kGlGroupTarget) && at.pixelOffset >= 0)
        glUniform2f(at.pixelOffset, 1.0f / float(viewportWidth), -1.0f / float(viewportHeight));
    for (GlProgram::ParamBinding& binding : program.bindings)
        if (binding.effect)
            SendParams(binding);
}

// Sends only the parameters whose version differs from the one this program last received. Version
// 0 means never set, and such a uniform keeps the value the program already has. Types without a
// case below cause no GL call.
void GfxGlDevice::SendParams(GlProgram::ParamBinding& binding) {
    std::vector<GlEffectParam>& params = binding.effect->params;
    for (size_t i = 0; i < params.size() && i < binding.locations.size(); i++) {
        const GlEffectParam& param = params[i];
        const GLint location = binding.locations[i];
        if (location < 0 || param.version == 0 || binding.versions[i] == param.version)
            continue;
        binding.versions[i] = param.version;
        const GLsizei n = GLsizei(param.arraySize);
        switch (param.type) {
        case GL_FLOAT: glUniform1fv(location, n, param.floats.data()); break;
        case GL_FLOAT_VEC2: glUniform2fv(location, n, param.floats.data()); break;
        case GL_FLOAT_VEC3: glUniform3fv(location, n, param.floats.data()); break;
        case GL_FLOAT_VEC4: glUniform4fv(location, n, param.floats.data()); break;
        case GL_FLOAT_MAT2: glUniformMatrix2fv(location, n, GL_TRUE, param.floats.data()); break;
        case GL_FLOAT_MAT3: glUniformMatrix3fv(location, n, GL_TRUE, param.floats.data()); break;
        case GL_FLOAT_MAT4: glUniformMatrix4fv(location, n, GL_TRUE, param.floats.data()); break;
        case GL_INT:
        case GL_BOOL: glUniform1iv(location, n, param.ints.data()); break;
        case GL_INT_VEC2:
        case GL_BOOL_VEC2: glUniform2iv(location, n, param.ints.data()); break;
        case GL_INT_VEC3:
        case GL_BOOL_VEC3: glUniform3iv(location, n, param.ints.data()); break;
        case GL_INT_VEC4:
        case GL_BOOL_VEC4: glUniform4iv(location, n, param.ints.data()); break;
        default: break;
        }
    }
}

// Checks the arguments before it touches GL; count is in triangles, not vertices. The order that
// follows matters: the target, the program in use and the derived values must all be ready before
// SendUniforms. The context stays with this thread until EndScene.
GfxResult GfxGlDevice::DrawPrimitive(GfxPrimitive type, uint32_t startVertex, uint32_t count) {
    if (type != GfxPrimitive::TriangleList || !inScene || !stream || fvf == 0)
        return GfxResult::InvalidCall;
    // A stride of 0 means tightly packed vertices. A larger stride skips the extra bytes, while
    // one smaller than the format would make vertices overlap and is refused.
    const uint32_t layout = GfxVertexStride(fvf);
    const uint32_t stride = streamStride ? streamStride : layout;
    if (layout == 0 || stride < layout)
        return GfxResult::InvalidCall;
    // One past the last byte used, computed in 64 bits so that a large start or count does not
    // wrap at 32. Offset 64, start 30, 100 triangles and stride 32 give 64 + (30 + 300) * 32 =
    // 10624, which the buffer's length must reach.
    const uint64_t end = uint64_t(streamOffset) + (uint64_t(startVertex) + uint64_t(count) * 3) * stride;
    if (end > stream->GetDesc().length)
        return GfxResult::InvalidCall;
    if (count == 0)
        return GfxResult::Ok;
    if (!context.Acquire())
        return GfxResult::Failed;
    DeletePending();
    if (!BindTarget())
        return GfxResult::Failed;

    // The program of the bound stages: an active pass, or shaders a pass left bound.
    GlProgram* program = ProgramFor(vertexPass, fragmentPass, nullptr);
    if (!program)
        return GfxResult::Failed;
    if (program != boundProgram) {
        glUseProgram(program->name);
        boundProgram = program;
    }
    UpdateDerived();
    SendUniforms(*program);
    ApplyRenderStates();
    ApplySamplers();
    BindTextures();

    const GLuint buffer = stream->Upload();
    // The vertex array remembers its pointers, so they are set again only when buffer, format,
    // offset or stride changes. startVertex is not part of the check, because glDrawArrays applies
    // it.
    if (attribBuffer != stream || attribFvf != fvf || attribOffset != streamOffset || attribStride != stride) {
        attribBuffer = stream;
        attribFvf = fvf;
        attribOffset = streamOffset;
        attribStride = stride;
        // glVertexAttribPointer captures the buffer bound at the time of the call, so this bind
        // has to come first.
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        uintptr_t offset = streamOffset;
        auto pointer = [](uintptr_t at) { return reinterpret_cast<const void*>(at); };
        glEnableVertexAttribArray(kGlAttribPosition);
        glVertexAttribPointer(kGlAttribPosition, 3, GL_FLOAT, GL_FALSE, GLsizei(stride), pointer(offset));
        // Fields follow in a fixed order, and absent ones take no space. With position, diffuse
        // and texture coordinates, the offsets within a vertex are 0, 12 and 16.
        offset += 12;
        if (fvf & kGfxFvfNormal) {
            glEnableVertexAttribArray(kGlAttribNormal);
            glVertexAttribPointer(kGlAttribNormal, 3, GL_FLOAT, GL_FALSE, GLsizei(stride), pointer(offset));
            offset += 12;
        } else {
            // With the array off, GL gives each vertex the constant set on the next line, so the
            // shader input is still defined.
            glDisableVertexAttribArray(kGlAttribNormal);
            glVertexAttrib3f(kGlAttribNormal, 0.0f, 0.0f, 0.0f);
        }
        if (fvf & kGfxFvfDiffuse) {
            // Colours are u32 0xAARRGGBB: bytes B, G, R, A.
            glEnableVertexAttribArray(kGlAttribDiffuse);
            glVertexAttribPointer(kGlAttribDiffuse, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, GLsizei(stride), pointer(offset));
            offset += 4;
        } else {
            glDisableVertexAttribArray(kGlAttribDiffuse);
            glVertexAttrib4f(kGlAttribDiffuse, 1.0f, 1.0f, 1.0f, 1.0f);
        }
        if (fvf & kGfxFvfTex1) {
            glEnableVertexAttribArray(kGlAttribTexCoord);
            glVertexAttribPointer(kGlAttribTexCoord, 2, GL_FLOAT, GL_FALSE, GLsizei(stride), pointer(offset));
        } else {
            glDisableVertexAttribArray(kGlAttribTexCoord);
            glVertexAttrib2f(kGlAttribTexCoord, 0.0f, 0.0f);
        }
    }
    glDrawArrays(GL_TRIANGLES, GLint(startVertex), GLsizei(count * 3));
    return GfxResult::Ok;
}

// Null means the back buffer. A texture's surface can be read only if it is a render target and
// level 0. On the early failures the outputs are left untouched.
bool GfxGlDevice::ReadSurface(GfxSurface* surface, uint32_t& width, uint32_t& height, std::vector<uint32_t>& pixels) {
    GlContextScope scope(context);
    if (!scope.Ok())
        return false;
    DeletePending();
    auto* glSurface = static_cast<GfxGlSurface*>(surface ? surface : backBuffer);
    GLuint source = backFramebuffer;
    if (glSurface->texture) {
        if (!glSurface->texture->IsRenderTarget() || glSurface->level != 0)
            return false;
        source = glSurface->texture->Framebuffer();
        if (!source)
            return false;
    } else if (resolveFramebuffer) {
        const GLint w = GLint(backBuffer->desc.width), h = GLint(backBuffer->desc.height);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, backFramebuffer);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveFramebuffer);
        glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        source = resolveFramebuffer;
    }
    width = glSurface->desc.width;
    height = glSurface->desc.height;
    pixels.assign(size_t(width) * height, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
    // Each pixel takes 4 bytes, so this alignment adds no padding and the rows fit the vector
    // exactly.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, GLsizei(width), GLsizei(height), GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    boundFramebuffer = 0xFFFFFFFF;
    return glGetError() == GL_NO_ERROR;
}
