#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/gfx/device.h"
#include "platform/gfx/device_state.h"

// The null graphics back-end: draws nothing, keeps every state it is sent and
// counts what it is asked to do; on request (keepRecords) it also records
// each draw and state call, so that tests can check what was drawn. Its
// adapter is configured through GfxNullConfig(), and tests can make it fail
// where a real device fails (creation, lost device, resource creation).

// The null adapter's answers; read whenever a null system or device is asked.
struct GfxNullSettings {
    bool failSystem = false;       // GfxCreateNullSystem answers null
    bool failDesktopMode = false;  // GetDesktopMode answers Failed
    bool failCaps = false;         // GetCaps answers Failed
    GfxDisplayMode desktop = {1920, 1080, 60, GfxFormat::X8R8G8B8};  // refresh 0 = not reported
    std::vector<GfxDisplayMode> modes;  // the X8R8G8B8 mode list, in adapter order
    GfxCaps caps = {GfxShaderVersion(3, 0), 8192, 8192, 8, 16};
    uint32_t maxMultiSample = 4;       // highest sample count CheckMultiSample accepts
    uint32_t createDeviceFailures = 0; // the next n CreateDevice calls fail (counted down)
    uint32_t vertexBufferFailures = 0; // the next n CreateVertexBuffer calls fail
    uint32_t textureFailures = 0;      // the next n CreateTexture calls fail
    std::string effectErrors;          // not empty: CreateEffect fails with these compile errors
    bool effectLoadFails = false;      // CreateEffect fails without compile errors
    uint32_t presentDelayMs = 0;       // Present sleeps this long (to test ordering with the present thread)
    // The renderer presents on a thread of its own, as with a display; by
    // default the drawing thread presents, which costs no hand-off.
    bool presentThread = false;
    // Draws, state calls and the presents seen at each scene are recorded only
    // when a test asks: a headless run otherwise grows without end.
    bool keepRecords = false;
    size_t maxDrawRecords = 100000;    // with keepRecords: records beyond this many are only counted
};

// The process-wide settings of the null adapter.
GfxNullSettings& GfxNullConfig();
// Back to the defaults (a 1920 x 1080 desktop at 60 Hz and a short mode list).
void GfxNullResetConfig();
// A null adapter; null when the settings say so.
GfxSystem* GfxCreateNullSystem();

class GfxNullDevice;

class GfxNullVertexBuffer final : public GfxVertexBuffer {
public:
    GfxNullVertexBuffer(GfxNullDevice* device, const GfxVertexBufferDesc& desc);
    ~GfxNullVertexBuffer() override;
    GfxResult Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) override;
    GfxResult Unlock() override;
    GfxVertexBufferDesc GetDesc() const override { return desc; }

    std::vector<uint8_t> bytes;  // the content, length bytes
    bool locked = false;
    uint32_t lockCount = 0;      // successful locks
    uint32_t discardCount = 0;   // of them with kGfxLockDiscard

private:
    GfxNullDevice* device;
    GfxVertexBufferDesc desc;
};

class GfxNullSurface final : public GfxSurface {
public:
    explicit GfxNullSurface(const GfxSurfaceDesc& d) : desc(d) {}
    GfxSurfaceDesc GetDesc() const override { return desc; }
    GfxSurfaceDesc desc;
};

class GfxNullTexture final : public GfxTexture {
public:
    GfxNullTexture(GfxNullDevice* device, uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                   GfxFormat format, GfxPool pool);
    ~GfxNullTexture() override;
    uint32_t GetLevelCount() const override { return uint32_t(surfaces.size()); }
    GfxResult GetLevelDesc(uint32_t level, GfxSurfaceDesc& desc) const override;
    GfxResult LockRect(uint32_t level, GfxLockedRect& rect, uint32_t flags) override;
    GfxResult UnlockRect(uint32_t level) override;
    GfxSurface* GetSurfaceLevel(uint32_t level) override;

    std::vector<GfxNullSurface> surfaces;        // one per level
    std::vector<std::vector<uint8_t>> pixels;    // per level, rows from the top, pitch = width x pixel size;
                                                 // empty until the level is first locked
    int32_t lockedLevel = -1;                    // -1 when none is locked

private:
    GfxNullDevice* device;
};

class GfxNullEffect final : public GfxEffect {
public:
    explicit GfxNullEffect(GfxNullDevice* device, std::string text);
    int32_t GetTechniqueByName(const char* name) override;
    GfxResult SetTechnique(int32_t technique) override;
    // Every name is a parameter: the first request of a name adds it.
    GfxParam GetParameterByName(const char* name) override;
    GfxResult SetFloat(GfxParam param, float value) override;
    GfxResult SetInt(GfxParam param, int32_t value) override;
    GfxResult SetFloatArray(GfxParam param, const float* values, uint32_t count) override;
    GfxResult SetMatrix(GfxParam param, const float matrix[16]) override;
    using GfxEffect::SetFloat;
    using GfxEffect::SetInt;
    using GfxEffect::SetFloatArray;
    using GfxEffect::SetMatrix;
    GfxResult Begin(uint32_t* passes, uint32_t flags) override;
    GfxResult BeginPass(uint32_t pass) override;
    GfxResult EndPass() override;
    GfxResult End() override;
    void OnLostDevice() override { lostCount++; }
    void OnResetDevice() override { resetCount++; }

    // The last value of every float, array and matrix parameter set, by name.
    std::map<std::string, std::vector<float>> Floats() const;
    // The last value of every integer parameter set, by name.
    std::map<std::string, int32_t> Ints() const;
    // Forgets every value set (the parameters found stay valid).
    void ForgetValues();

    std::string text;           // the effect file's bytes
    int32_t technique = -1;     // selected technique; every name answers 0
    uint32_t techniqueSets = 0; // SetTechnique calls
    uint32_t begins = 0;        // Begin calls
    uint32_t passesBegun = 0;   // BeginPass calls
    bool inEffect = false;
    bool inPass = false;
    uint32_t lostCount = 0;
    uint32_t resetCount = 0;

private:
    struct Param {
        std::string name;
        std::vector<float> floats;  // kept when hasFloats
        int32_t intValue = 0;       // kept when hasInt
        bool hasFloats = false;
        bool hasInt = false;
    };
    Param* Find(GfxParam param);
    GfxResult Store(GfxParam param, const float* values, uint32_t count);

    std::vector<Param> params;                         // by handle
    std::map<std::string, int32_t, std::less<>> named; // handle by name

    GfxNullDevice* device;
};

// One draw call as the null device saw it.
struct GfxNullDrawRecord {
    uint32_t fvf = 0;
    uint32_t stride = 0;
    uint32_t startVertex = 0;
    uint32_t primitiveCount = 0;
    const GfxVertexBuffer* buffer = nullptr;  // stream 0
    const GfxTexture* texture = nullptr;      // stage 0
    const GfxEffect* effectPass = nullptr;    // the effect whose pass is active, or null
    const GfxEffect* pixelShader = nullptr;   // the effect whose pixel shader is bound, or null
    const GfxSurface* target = nullptr;       // render target 0 (the back buffer or a texture level)
    float world[16] = {};
    float view[16] = {};
    float projection[16] = {};
    uint32_t renderStates[uint32_t(GfxRenderState::Count)] = {};
};

// One state call, for tests that check what was sent.
struct GfxNullStateCall {
    enum Kind : uint32_t { Render, Sampler, Stage, Texture, Fvf, Stream, Material, Light, LightEnable, Transform };
    Kind kind;
    uint32_t index;  // sampler, stage, light or stream index; 0 otherwise
    uint32_t state;  // the state enum's value; 0 where there is none
    uint32_t value;  // the value; pointers and floats are not kept here
};

class GfxNullDevice final : public GfxDevice, public GfxDeviceState {
public:
    explicit GfxNullDevice(const GfxPresentParams& params);
    ~GfxNullDevice() override;

    GfxResult TestCooperativeLevel() override;
    GfxResult Reset(const GfxPresentParams& params) override;
    GfxResult Present() override;
    bool PresentsOnDrawingThread() const override;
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

    // Test controls. Lose the device: TestCooperativeLevel answers DeviceLost,
    // or DeviceNotReset when canReset is true.
    void Lose(bool canReset);
    // A lost device becomes resettable (DeviceNotReset).
    void AllowReset() { if (lost) resettable = true; }
    uint32_t resetFailures = 0;  // the next n Reset calls fail (counted down)
    // Empties the draw records, the state-call log and presentsAtScene.
    void ClearRecords();

    // Everything the device was sent, readable by tests.
    GfxPresentParams params;  // as created or last reset
    uint32_t fvf = 0;
    GfxVertexBuffer* stream = nullptr;  // stream 0
    uint32_t streamStride = 0;
    GfxSurface* renderTarget = nullptr; // render target 0
    const GfxEffect* pixelShader = nullptr;   // bound by an effect pass until unbound
    const GfxEffect* vertexShader = nullptr;
    const GfxEffect* activePass = nullptr;    // the effect between BeginPass and EndPass

    bool lost = false;
    bool resettable = false;
    bool inScene = false;
    uint32_t drawCalls = 0;     // DrawPrimitive calls that drew (not while lost)
    uint64_t primitives = 0;    // triangles drawn
    uint32_t clears = 0;
    uint32_t scenes = 0;        // BeginScene calls
    uint32_t resets = 0;        // successful resets
    std::atomic<uint32_t> presents{0};  // Present calls
    std::thread::id presenter;          // the thread of the last Present
    int32_t liveDefaultResources = 0;   // default-pool buffers and textures alive
    int32_t liveResources = 0;          // every buffer and texture alive
    // Kept only with GfxNullConfig().keepRecords, up to its maxDrawRecords each.
    std::vector<GfxNullDrawRecord> draws;       // per draw
    std::vector<GfxNullStateCall> stateCalls;   // every state call since the last ClearRecords
    std::vector<uint32_t> presentsAtScene;      // presents counted at each BeginScene

private:
    void SetDefaults();
    void LogState(GfxNullStateCall::Kind kind, uint32_t index, uint32_t state, uint32_t value);

    GfxNullSurface backBuffer;
};
