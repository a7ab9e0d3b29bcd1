#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// The graphics device seam: what the engine's renderer, meshes, textures,
// effects, render targets, geometry batches and lights use of a graphics API.
// Back-ends live in platform/gfx/<name>/ (null: no output, keeps every state;
// gl: OpenGL 3.3 core with the fixed-function states emulated by one shader).
//
// Conventions every back-end keeps:
// - Matrices are 16 f32 in row-major order with row vectors (v x M); the
//   translation sits in the fourth row; projections are left-handed with depth
//   0..1, as the engine's maths builds them.
// - Colours are u32 0xAARRGGBB. Pixels of A8R8G8B8 and X8R8G8B8 surfaces are
//   such u32 values (bytes B, G, R, A in memory), rows from the top.
// - Vertices are packed in the order position (3 f32), normal (3 f32), diffuse
//   colour (u32), texture coordinates (2 f32), each present when its bit is set
//   in the vertex format code (kGfxFvf*). Triangles are non-indexed lists;
//   clockwise triangles (as seen) are front faces.
// - Calls on one device never overlap: the engine serialises them (a drawing
//   waits until the previous present has finished). They may still come from
//   different threads: the main thread, the loading thread while the main thread
//   loads, and the renderer's present thread (Present only). Resources may be
//   made on one thread and used on another; a back-end whose API binds a
//   context to a thread keeps data on the CPU side and moves or uploads it on
//   whichever thread draws or presents next.
// - Device loss: while lost, drawing calls do nothing and answer success;
//   TestCooperativeLevel tells when Reset may be called. Reset succeeds only
//   when every default-pool resource has been deleted, and puts every render,
//   sampler and texture-stage state, transform, light, material, texture and
//   stream binding back to its default (below). Managed-pool resources survive.

struct OsWindow;

enum class GfxResult : int32_t {
    Ok = 0,
    Failed,          // the operation did not happen
    InvalidCall,     // a bad argument, or Reset with default-pool resources alive
    OutOfMemory,
    DeviceLost,      // the device is lost and cannot be reset yet
    DeviceNotReset,  // the device is lost and can be reset now
    NotAvailable,    // the back-end or the display cannot do this
};

enum class GfxFormat : uint32_t {
    Unknown = 0,
    X8R8G8B8,  // 32-bit colour, alpha ignored
    A8R8G8B8,  // 32-bit colour with alpha
    R5G6B5,
    D16,       // 16-bit depth
};

// One display mode. A display that reports no refresh rate counts as 60 Hz.
struct GfxDisplayMode {
    uint32_t width = 0;        // pixels
    uint32_t height = 0;       // pixels
    uint32_t refreshRate = 0;  // Hz
    GfxFormat format = GfxFormat::Unknown;
};

// The refresh rate a back-end reports for a display's raw rate (0 = unknown).
inline uint32_t GfxReportedRefreshRate(uint32_t raw) { return raw == 0 ? 60 : raw; }

// Shader model as major << 8 | minor.
constexpr uint32_t GfxShaderVersion(uint32_t major, uint32_t minor) { return major << 8 | minor; }

struct GfxCaps {
    uint32_t pixelShaderVersion = 0;  // GfxShaderVersion
    uint32_t maxTextureWidth = 0;     // pixels
    uint32_t maxTextureHeight = 0;    // pixels
    uint32_t maxActiveLights = 0;     // lights enabled at once
    uint32_t maxAnisotropy = 1;       // highest anisotropy of the anisotropic filter
};

// Device behaviour flags (CreateDevice). A back-end may ignore those it has no
// use for, but must refuse a combination it was told to refuse (null tests).
constexpr uint32_t kGfxCreateMultithreaded = 0x01;
constexpr uint32_t kGfxCreateHardwareVertexProcessing = 0x02;
constexpr uint32_t kGfxCreateSoftwareVertexProcessing = 0x04;
constexpr uint32_t kGfxCreateDisableDriverManagement = 0x08;
constexpr uint32_t kGfxCreateDisablePsgpThreading = 0x10;

enum class GfxSwapEffect : uint32_t { Discard = 1 };

constexpr uint32_t kGfxPresentDiscardDepthStencil = 0x01;

// How the back buffer is presented; used at creation and at every reset.
struct GfxPresentParams {
    uint32_t backBufferWidth = 0;   // pixels; 0 = the window's client width
    uint32_t backBufferHeight = 0;  // pixels; 0 = the window's client height
    GfxFormat backBufferFormat = GfxFormat::Unknown;
    uint32_t backBufferCount = 1;
    uint32_t multiSampleCount = 0;  // samples per pixel: 0 (none), 2 or 4
    GfxSwapEffect swapEffect = GfxSwapEffect::Discard;
    OsWindow* deviceWindow = nullptr;  // the window presented to; null = none (headless)
    bool windowed = true;
    bool enableAutoDepthStencil = true;
    GfxFormat autoDepthStencilFormat = GfxFormat::D16;
    uint32_t flags = 0;                  // kGfxPresent*
    uint32_t fullScreenRefreshRate = 0;  // Hz; 0 when windowed
    uint32_t presentationInterval = 1;   // 1 = wait for vertical sync, 0 = at once
};

// Vertex format codes (bits) and the six formats the engine uses.
constexpr uint32_t kGfxFvfPosition = 0x002;
constexpr uint32_t kGfxFvfNormal = 0x010;
constexpr uint32_t kGfxFvfDiffuse = 0x040;
constexpr uint32_t kGfxFvfTex1 = 0x100;
constexpr uint32_t kGfxFvfPosNormal = 18;             // stride 24
constexpr uint32_t kGfxFvfPosDiffuse = 66;            // stride 16
constexpr uint32_t kGfxFvfPosTex = 258;               // stride 20
constexpr uint32_t kGfxFvfPosNormalTex = 274;         // stride 32
constexpr uint32_t kGfxFvfPosDiffuseTex = 322;        // stride 24
constexpr uint32_t kGfxFvfPosNormalDiffuseTex = 338;  // stride 36
// Bytes per vertex of one of the six formats; 0 for any other code.
uint32_t GfxVertexStride(uint32_t fvf);

enum class GfxPool : uint32_t {
    Default = 0,  // device memory; lost with the device
    Managed,      // kept by the back-end; survives device loss
};

constexpr uint32_t kGfxUsageDynamic = 0x01;
constexpr uint32_t kGfxUsageWriteOnly = 0x02;
constexpr uint32_t kGfxUsageRenderTarget = 0x04;

constexpr uint32_t kGfxLockDiscard = 0x01;  // the old content may be thrown away

enum class GfxResourceType : uint32_t { Surface = 1, Texture = 3, VertexBuffer = 6 };

// Description of a texture level or surface.
struct GfxSurfaceDesc {
    GfxFormat format = GfxFormat::Unknown;
    GfxResourceType type = GfxResourceType::Surface;
    uint32_t usage = 0;  // kGfxUsage*
    GfxPool pool = GfxPool::Default;
    uint32_t multiSampleType = 0;
    uint32_t multiSampleQuality = 0;
    uint32_t width = 0;   // pixels
    uint32_t height = 0;  // pixels
};

struct GfxVertexBufferDesc {
    uint32_t length = 0;  // bytes
    uint32_t usage = 0;   // kGfxUsage*
    uint32_t fvf = 0;     // vertex format code
    GfxPool pool = GfxPool::Default;
};

// The lock contract of every back-end: the range offset..offset+size lies in
// a buffer of length bytes (size 0 = to the end). Answers false for a range
// outside; otherwise size holds the bytes to map.
bool GfxLockRange(uint32_t length, uint32_t offset, uint32_t& size);

// Deleting a resource releases it; delete every resource before its device.
class GfxVertexBuffer {
public:
    virtual ~GfxVertexBuffer() = default;
    // Maps bytes offset..offset+size (size 0 = to the end) for writing until
    // Unlock. kGfxLockDiscard may hand out fresh memory.
    virtual GfxResult Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) = 0;
    virtual GfxResult Unlock() = 0;
    virtual GfxVertexBufferDesc GetDesc() const = 0;
};

// A level of a texture, or the back buffer. Owned by its texture or device.
class GfxSurface {
public:
    virtual ~GfxSurface() = default;
    virtual GfxSurfaceDesc GetDesc() const = 0;
};

struct GfxLockedRect {
    int32_t pitch = 0;     // bytes from one row to the next
    void* bits = nullptr;  // the first row (the top)
};

class GfxTexture {
public:
    virtual ~GfxTexture() = default;
    virtual uint32_t GetLevelCount() const = 0;
    // Level 0 is the full size; each further level halves both sides (at least 1).
    virtual GfxResult GetLevelDesc(uint32_t level, GfxSurfaceDesc& desc) const = 0;
    // Maps a whole level for writing until UnlockRect; not for render targets.
    virtual GfxResult LockRect(uint32_t level, GfxLockedRect& rect, uint32_t flags) = 0;
    virtual GfxResult UnlockRect(uint32_t level) = 0;
    // The level's surface, owned by the texture; null for a level it lacks.
    virtual GfxSurface* GetSurfaceLevel(uint32_t level) = 0;
};

// A parameter of one effect, found by its name once; it stays valid for the
// effect's life, across device resets.
struct GfxParam {
    int32_t index = -1;  // -1: the effect has no parameter of that name
};

// An effect: a shader program made from an effect file with techniques and
// named parameters. The file's text is the back-end's business; the engine
// only knows the names it sends. Parameters the effect does not have are
// ignored (the call answers Failed). Deleting it releases it.
class GfxEffect {
public:
    virtual ~GfxEffect() = default;
    // Index of the technique of that name; -1 when there is none.
    virtual int32_t GetTechniqueByName(const char* name) = 0;
    virtual GfxResult SetTechnique(int32_t technique) = 0;
    // Callers that set a parameter every draw find it once here.
    virtual GfxParam GetParameterByName(const char* name) = 0;
    virtual GfxResult SetFloat(GfxParam param, float value) = 0;
    virtual GfxResult SetInt(GfxParam param, int32_t value) = 0;
    virtual GfxResult SetFloatArray(GfxParam param, const float* values, uint32_t count) = 0;
    // Row-major, row vectors, as every matrix of this interface.
    virtual GfxResult SetMatrix(GfxParam param, const float matrix[16]) = 0;
    GfxResult SetFloat(const char* name, float value) { return SetFloat(GetParameterByName(name), value); }
    GfxResult SetInt(const char* name, int32_t value) { return SetInt(GetParameterByName(name), value); }
    GfxResult SetFloatArray(const char* name, const float* values, uint32_t count) {
        return SetFloatArray(GetParameterByName(name), values, count);
    }
    GfxResult SetMatrix(const char* name, const float matrix[16]) {
        return SetMatrix(GetParameterByName(name), matrix);
    }
    // Begins the selected technique; passes receives its pass count. flags:
    // kGfxEffectDontSaveState (the engine never asks the effect to restore states).
    virtual GfxResult Begin(uint32_t* passes, uint32_t flags) = 0;
    // Between BeginPass and EndPass, draws use the pass's shaders and the
    // parameters as last set.
    virtual GfxResult BeginPass(uint32_t pass) = 0;
    virtual GfxResult EndPass() = 0;
    virtual GfxResult End() = 0;
    // Around a device reset.
    virtual void OnLostDevice() = 0;
    virtual void OnResetDevice() = 0;
};

constexpr uint32_t kGfxEffectDontSaveState = 0x01;

// Render states. Defaults after creation and reset in brackets.
enum class GfxRenderState : uint32_t {
    ZEnable,                  // u32 bool [1, with an automatic depth buffer]
    ZWriteEnable,             // u32 bool [1]
    AlphaTestEnable,          // u32 bool [0]
    AlphaRef,                 // 0..255 [0]
    AlphaFunc,                // GfxCompare [Always]
    AlphaBlendEnable,         // u32 bool [0]
    SeparateAlphaBlendEnable, // u32 bool [0]
    SrcBlend,                 // GfxBlend [One]
    DestBlend,                // GfxBlend [Zero]
    CullMode,                 // GfxCull [CounterClockwise]
    Lighting,                 // u32 bool [1]
    FogEnable,                // u32 bool [0]
    FogTableMode,             // GfxFogMode [None]
    FogColor,                 // 0xAARRGGBB [0]
    FogStart,                 // f32 bits (GfxFloatBits) [0.0]
    FogEnd,                   // f32 bits [1.0]
    RangeFogEnable,           // u32 bool [0]
    Count
};

enum GfxCompare : uint32_t {
    kGfxCmpNever = 1, kGfxCmpLess, kGfxCmpEqual, kGfxCmpLessEqual, kGfxCmpGreater, kGfxCmpNotEqual,
    kGfxCmpGreaterEqual, kGfxCmpAlways
};
enum GfxBlend : uint32_t {
    kGfxBlendZero = 1, kGfxBlendOne, kGfxBlendSrcColor, kGfxBlendInvSrcColor, kGfxBlendSrcAlpha,
    kGfxBlendInvSrcAlpha, kGfxBlendDestAlpha, kGfxBlendInvDestAlpha, kGfxBlendDestColor, kGfxBlendInvDestColor
};
enum GfxCull : uint32_t { kGfxCullNone = 1, kGfxCullClockwise, kGfxCullCounterClockwise };
enum GfxFogMode : uint32_t { kGfxFogNone = 0, kGfxFogLinear = 3 };

// The bits of a float state value, and back.
uint32_t GfxFloatBits(float value);
float GfxBitsFloat(uint32_t bits);

// Sampler states, per sampler (0..7). Defaults in brackets.
enum class GfxSamplerState : uint32_t {
    MagFilter,      // GfxFilter [Point]
    MinFilter,      // GfxFilter [Point]
    MipFilter,      // GfxFilter [None]
    MipMapLodBias,  // f32 bits [0.0]
    MaxAnisotropy,  // [1]
    Count
};
enum GfxFilter : uint32_t { kGfxFilterNone = 0, kGfxFilterPoint, kGfxFilterLinear, kGfxFilterAnisotropic };

// Texture-stage states, per stage (0..7). Defaults in brackets: stage 0 colour
// Modulate(Texture, Current) and alpha SelectArg1(Texture); later stages Disable.
enum class GfxTextureStageState : uint32_t {
    ColorOp,    // GfxTextureOp
    ColorArg1,  // GfxTextureArg [Texture]
    ColorArg2,  // GfxTextureArg [Current]
    AlphaOp,    // GfxTextureOp
    AlphaArg1,  // GfxTextureArg [Texture]
    AlphaArg2,  // GfxTextureArg [Current]
    Count
};
enum GfxTextureOp : uint32_t {
    kGfxTopDisable = 1, kGfxTopSelectArg1, kGfxTopSelectArg2, kGfxTopModulate, kGfxTopModulate2x
};
// Current = the previous stage's result, or the diffuse colour at stage 0.
enum GfxTextureArg : uint32_t { kGfxTaDiffuse = 0, kGfxTaCurrent = 1, kGfxTaTexture = 2 };

enum class GfxTransform : uint32_t { World, View, Projection, Count };

struct GfxColourValue {
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
};

enum GfxLightType : uint32_t { kGfxLightPoint = 1, kGfxLightSpot, kGfxLightDirectional };

// A fixed-function light.
struct GfxLight {
    GfxLightType type = kGfxLightPoint;
    GfxColourValue diffuse;
    GfxColourValue specular;
    GfxColourValue ambient;
    float position[3] = {};   // world units
    float direction[3] = {};  // spot and directional lights
    float range = 0.0f;       // world units
    float falloff = 0.0f;
    float attenuation0 = 0.0f;  // constant
    float attenuation1 = 0.0f;  // linear
    float attenuation2 = 0.0f;  // quadratic
    float theta = 0.0f;         // spot inner cone, radians
    float phi = 0.0f;           // spot outer cone, radians
};

// A fixed-function material: 17 f32 without padding, so records that embed it
// can be compared and hashed as raw bytes.
struct GfxMaterial {
    GfxColourValue diffuse;
    GfxColourValue ambient;
    GfxColourValue specular;
    GfxColourValue emissive;
    float power = 0.0f;  // specular exponent
};
static_assert(sizeof(GfxMaterial) == 68, "a material is 68 bytes");

enum class GfxPrimitive : uint32_t { TriangleList = 4 };

constexpr uint32_t kGfxClearTarget = 0x01;
constexpr uint32_t kGfxClearZBuffer = 0x02;

constexpr uint32_t kGfxMaxLights = 8;
constexpr uint32_t kGfxMaxStages = 8;

// One device: what draws into the back buffer and presents it. Deleting it
// releases it; its resources must be gone by then.
class GfxDevice {
public:
    virtual ~GfxDevice() = default;

    // Ok, DeviceLost (lost, cannot be reset yet) or DeviceNotReset (reset now).
    virtual GfxResult TestCooperativeLevel() = 0;
    // Re-creates the back buffer with the parameters; see the loss rules above.
    virtual GfxResult Reset(const GfxPresentParams& params) = 0;
    // Shows the back buffer in the device window (the present thread calls it).
    virtual GfxResult Present() = 0;
    // True when Present shows nothing and waits on no display, so the drawing
    // thread may call it itself rather than wake the present thread.
    virtual bool PresentsOnDrawingThread() const { return false; }

    // Clears the current render target (kGfxClearTarget) and/or the depth buffer.
    virtual GfxResult Clear(uint32_t flags, uint32_t colour, float z) = 0;
    virtual GfxResult BeginScene() = 0;
    virtual GfxResult EndScene() = 0;

    // length in bytes; usage kGfxUsage*; fvf one of the vertex format codes.
    virtual GfxResult CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, GfxPool pool,
                                         GfxVertexBuffer** buffer) = 0;
    // levels 0 = a full chain down to 1 x 1. Render targets (kGfxUsageRenderTarget)
    // are default-pool, one level.
    virtual GfxResult CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                    GfxFormat format, GfxPool pool, GfxTexture** texture) = 0;
    // Makes an effect from the bytes of an effect file. On a compile error the
    // answer is Failed, *effect null and *errors (when given) holds the messages;
    // Failed with empty errors means the file could not be used at all.
    virtual GfxResult CreateEffect(const void* bytes, size_t size, GfxEffect** effect, std::string* errors) = 0;

    // The render target of index 0 is the back buffer unless set otherwise.
    // The answer is borrowed (no reference is added).
    virtual GfxSurface* GetRenderTarget(uint32_t index) = 0;
    // Null at index 0 selects the back buffer again.
    virtual GfxResult SetRenderTarget(uint32_t index, GfxSurface* surface) = 0;

    virtual void SetRenderState(GfxRenderState state, uint32_t value) = 0;
    virtual void SetSamplerState(uint32_t sampler, GfxSamplerState state, uint32_t value) = 0;
    virtual void SetTextureStageState(uint32_t stage, GfxTextureStageState state, uint32_t value) = 0;
    // Null unbinds the stage.
    virtual void SetTexture(uint32_t stage, GfxTexture* texture) = 0;
    virtual void SetTransform(GfxTransform transform, const float matrix[16]) = 0;
    virtual void SetLight(uint32_t index, const GfxLight& light) = 0;
    virtual void LightEnable(uint32_t index, bool enable) = 0;
    virtual void SetMaterial(const GfxMaterial& material) = 0;
    virtual void SetFVF(uint32_t fvf) = 0;
    // Null unbinds the stream.
    virtual void SetStreamSource(uint32_t stream, GfxVertexBuffer* buffer, uint32_t offset, uint32_t stride) = 0;
    // Unbind the shaders an effect pass left bound; drawing returns to the
    // fixed-function states.
    virtual void UnbindPixelShader() = 0;
    virtual void UnbindVertexShader() = 0;
    // count primitives from startVertex of stream 0 in the current vertex format.
    virtual GfxResult DrawPrimitive(GfxPrimitive type, uint32_t startVertex, uint32_t count) = 0;
};

// One graphics adapter and its display: modes, capabilities, device creation.
class GfxSystem {
public:
    virtual ~GfxSystem() = default;
    // The desktop's current mode.
    virtual GfxResult GetDesktopMode(GfxDisplayMode& mode) = 0;
    // The display's modes of one format, in the adapter's order.
    virtual uint32_t GetModeCount(GfxFormat format) = 0;
    virtual GfxResult EnumMode(GfxFormat format, uint32_t index, GfxDisplayMode& mode) = 0;
    virtual GfxResult GetCaps(GfxCaps& caps) = 0;
    // Whether the device can draw with that many samples per pixel.
    virtual bool CheckMultiSample(GfxFormat format, bool windowed, uint32_t samples) = 0;
    // behaviour: kGfxCreate* flags.
    virtual GfxResult CreateDevice(OsWindow* window, uint32_t behaviour, const GfxPresentParams& params,
                                   GfxDevice** device) = 0;
};

// The system of the back-end chosen for this run (null with KELTO_HEADLESS=1);
// null when no back-end can start.
GfxSystem* GfxCreateSystem();
