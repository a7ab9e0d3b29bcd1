#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include <SDL.h>
#include <epoxy/gl.h>

#include "platform/gfx/device.h"
#include "platform/gfx/device_state.h"
#include "platform/gfx/gl/gl_context.h"
#include "platform/gfx/gl/gl_shaders.h"

// The OpenGL 3.3 core device. It draws every frame into its own framebuffer
// (the back buffer: colour and a 16-bit depth buffer, multisampled when
// asked) and Present scales that into the window and swaps. Direct3D's
// fixed-function states are kept as sent and become the uniforms of one
// built-in program (gl_shaders.h); effect passes swap in their own stages.
// State calls only store values; the context is needed by Clear, draws,
// effect creation, Present and Reset (see gl_context.h for how threads share it).

class GfxGlEffect;
class GfxGlSurface;
class GfxGlTexture;
class GfxGlVertexBuffer;
struct GlEffectPass;

// What the adapter offers, read once from a probe context.
struct GlAdapterInfo {
    bool ok = false;              // an OpenGL 3.3 core context could be made
    uint32_t maxTextureSize = 0;  // pixels
    uint32_t maxSamples = 0;      // multisample count of renderbuffers
    uint32_t maxAnisotropy = 1;   // 1 without the anisotropic filter extension
};

// Groups of device uniforms; a program remembers which version of each it has.
enum GlUniformGroup : uint32_t {
    kGlGroupTransform,
    kGlGroupVertexFlags,
    kGlGroupMaterial,
    kGlGroupLights,
    kGlGroupStages,
    kGlGroupFog,
    kGlGroupAlphaTest,
    kGlGroupTarget,
    kGlGroupCount
};

// A linked program for one pair of stages (null = the fixed-function stage).
struct GlProgram {
    GLuint name = 0;
    const GlEffectPass* vertexPass = nullptr;
    const GlEffectPass* fragmentPass = nullptr;
    GlFixedLocations fixed;
    uint64_t groupVersions[kGlGroupCount] = {};  // 0 = never sent
    // The parameters of the one or two effects whose stages the program runs.
    struct ParamBinding {
        GfxGlEffect* effect = nullptr;
        std::vector<GLint> locations;    // per parameter of the effect
        std::vector<uint64_t> versions;  // per parameter: the version last sent
    };
    ParamBinding bindings[2];
};

class GfxGlDevice final : public GfxDevice, private GfxDeviceState {
public:
    GfxGlDevice(const GlAdapterInfo& adapter, const GfxPresentParams& params);
    ~GfxGlDevice() override;
    // Makes the context on the window and the device's GL objects; false with
    // the reason when the window cannot draw with OpenGL 3.3.
    bool Initialise(SDL_Window* window, std::string& error);

    GfxResult TestCooperativeLevel() override;
    GfxResult Reset(const GfxPresentParams& params) override;
    GfxResult Present() override;
    GfxResult Clear(uint32_t flags, uint32_t colour, float z) override;
    GfxResult BeginScene() override;
    GfxResult EndScene() override;
    GfxResult CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, GfxPool pool,
                                 GfxVertexBuffer** buffer) override;
    GfxResult CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, GfxFormat format,
                            GfxPool pool, GfxTexture** texture) override;
    GfxResult CreateEffect(const void* bytes, size_t size, GfxEffect** effect, std::string* errors) override;
    GfxSurface* GetRenderTarget(uint32_t index) override;
    GfxResult SetRenderTarget(uint32_t index, GfxSurface* surface) override;
    void SetRenderState(GfxRenderState state, uint32_t value) override;
    void SetSamplerState(uint32_t sampler, GfxSamplerState state, uint32_t value) override;
    void SetTextureStageState(uint32_t stage, GfxTextureStageState state, uint32_t value) override;
    void SetTexture(uint32_t stage, GfxTexture* texture) override;
    void SetTransform(GfxTransform transform, const float matrix[16]) override;
    void SetLight(uint32_t index, const GfxLight& light) override;
    void LightEnable(uint32_t index, bool enable) override;
    void SetMaterial(const GfxMaterial& material) override;
    void SetFVF(uint32_t fvf) override;
    void SetStreamSource(uint32_t stream, GfxVertexBuffer* buffer, uint32_t offset, uint32_t stride) override;
    void UnbindPixelShader() override;
    void UnbindVertexShader() override;
    GfxResult DrawPrimitive(GfxPrimitive type, uint32_t startVertex, uint32_t count) override;

    // Reads a surface (null = the back buffer) into pixels: width x height u32
    // 0xAARRGGBB, rows from the top. For tests and tools (gl_read_back.h).
    bool ReadSurface(GfxSurface* surface, uint32_t& width, uint32_t& height, std::vector<uint32_t>& pixels);

    // Services of the resources and effects.
    const GlAdapterInfo& Adapter() const { return adapter; }
    GlContext& Context() { return context; }
    bool HasDepthBuffer() const { return params.enableAutoDepthStencil; }
    // Deletes GL objects the next time a thread holds the context.
    void DeleteLater(GLenum kind, GLuint name);
    void ResourceMade(GfxPool pool);
    void ResourceGone(GfxPool pool, const void* resource);
    uint64_t NextVersion() { return ++versionCounter; }
    // Effect passes.
    void BeginEffectPass(const GlEffectPass* pass);
    void EndEffectPass(const GlEffectPass* pass);
    void ForgetEffect(GfxGlEffect* effect);
    // The shader objects of the fixed-function stages.
    GLuint FixedVertexShader() const { return fixedVertex; }
    // The program of a pair of stages, linked now when it is new; null on failure.
    GlProgram* ProgramFor(const GlEffectPass* vertexPass, const GlEffectPass* fragmentPass, std::string* errors);

private:
    void SetDefaults();
    void DeletePending();
    bool CreateBackBuffer();
    void DeleteBackBuffer();
    // Binds the current render target's framebuffer and viewport; false when
    // it has none.
    bool BindTarget();
    void ApplyRenderStates();
    void ApplySamplers();
    void BindTextures();
    void SendUniforms(GlProgram& program);
    void SendParams(GlProgram::ParamBinding& binding);
    void UpdateDerived();
    void BumpGroup(GlUniformGroup group) { groupVersions[group] = NextVersion(); }
    void ApplyFullScreen();

    GlAdapterInfo adapter;
    GfxPresentParams params;
    GlContext context;
    SDL_Window* window = nullptr;       // the device window: its size and full-screen state
    SDL_Window* glWindow = nullptr;     // what the context draws into: the window, or ownedWindow
    SDL_Window* ownedWindow = nullptr;  // our GL wrapper of a window made without OpenGL; owned
    bool fullScreen = false;            // the window was switched to full screen by us

    // The back buffer and its surface.
    GfxGlSurface* backBuffer = nullptr;  // owned
    GLuint backFramebuffer = 0;          // drawn into
    GLuint backColour = 0;               // renderbuffers
    GLuint backDepth = 0;
    GLuint resolveFramebuffer = 0;       // single-sample copy of a multisampled back buffer; 0 without
    GLuint resolveColour = 0;
    uint32_t backSamples = 0;            // samples of the back buffer; 0 = not multisampled

    // Built-in GL objects.
    GLuint vertexArray = 0;
    GLuint samplers[2] = {};
    GLuint whiteTexture = 0;
    GLuint fixedVertex = 0;
    GLuint fixedFragment = 0;
    std::map<std::pair<const GlEffectPass*, const GlEffectPass*>, GlProgram*> programs;  // owned

    // States as sent beyond those of GfxDeviceState.
    uint32_t fvf = 0;
    GfxGlVertexBuffer* stream = nullptr;
    uint32_t streamOffset = 0;  // bytes
    uint32_t streamStride = 0;  // bytes
    GfxSurface* renderTarget = nullptr;
    const GlEffectPass* activePass = nullptr;      // between BeginPass and EndPass
    const GlEffectPass* vertexPass = nullptr;      // stages bound by a pass until unbound; null = fixed
    const GlEffectPass* fragmentPass = nullptr;
    bool inScene = false;

    // Versions of the uniform groups; values derived from the states.
    uint64_t versionCounter = 0;
    uint64_t groupVersions[kGlGroupCount] = {};
    bool derivedDirty = true;        // normal matrix, view-space lights
    float normalMatrix[9] = {};      // row-major, for row vectors
    int32_t lightCount = 0;          // enabled lights packed to the front
    int32_t lightType[kGfxMaxLights] = {};
    float lightDiffuse[kGfxMaxLights][4] = {};
    float lightSpecular[kGfxMaxLights][4] = {};
    float lightAmbient[kGfxMaxLights][4] = {};
    float lightPosition[kGfxMaxLights][3] = {};   // view space
    float lightDirection[kGfxMaxLights][3] = {};  // view space
    float lightAttenuation[kGfxMaxLights][4] = {};
    float lightSpot[kGfxMaxLights][3] = {};

    // What GL was last given (valid while the context lives).
    bool glStatesDirty = true;
    bool samplersDirty[2] = {true, true};
    GLuint boundFramebuffer = 0xFFFFFFFF;
    uint32_t viewportWidth = 0, viewportHeight = 0;
    GlProgram* boundProgram = nullptr;
    const GfxGlVertexBuffer* attribBuffer = nullptr;  // stream whose pointers are set
    uint32_t attribFvf = 0, attribOffset = 0, attribStride = 0;

    // Resources.
    std::atomic<int32_t> liveDefaultResources{0};
    std::mutex pendingMutex;
    std::vector<std::pair<GLenum, GLuint>> pendingDeletes;  // GL_BUFFER, GL_TEXTURE, ...
};
