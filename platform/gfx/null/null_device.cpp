/*
 * Stands in for a graphics back-end without drawing anything: it checks calls, keeps the state
 * they set, and counts or records them. All its objects read one shared set of settings at the
 * time of each call, so changed limits and planned failures reach existing objects too. Resources
 * and effects hold a plain pointer to their device and write to its counters and bindings, so the
 * device must outlive them. A draw is accepted between BeginScene and EndScene with a stream and a
 * vertex format set, and its record copies the state of that moment.
 */
#include "platform/gfx/null/null_device.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/os/clock.h"

namespace {

// 1280x720 is listed at both 59 and 60; EnumMode passes each rate through GfxReportedRefreshRate
// before handing it out.
std::vector<GfxDisplayMode> DefaultModes() {
    const GfxFormat f = GfxFormat::X8R8G8B8;
    return {{640, 480, 60, f},   {800, 600, 60, f},   {1024, 768, 60, f}, {1280, 720, 59, f},
            {1280, 720, 60, f},  {1600, 900, 60, f},  {1920, 1080, 60, f}};
}

// Built at first use, so it is ready even for code that runs during static initialisation. The
// language guards that first construction; later reads and writes take no lock.
GfxNullSettings& Settings() {
    static GfxNullSettings settings = [] {
        GfxNullSettings s;
        s.modes = DefaultModes();
        return s;
    }();
    return settings;
}

uint32_t PixelSize(GfxFormat format) {
    switch (format) {
    case GfxFormat::R5G6B5:
    case GfxFormat::D16: return 2;
    default: return 4;
    }
}

// Keeps no state of its own, so several systems would behave alike and share the failure
// countdowns.
class GfxNullSystem final : public GfxSystem {
public:
    GfxResult GetDesktopMode(GfxDisplayMode& mode) override {
        if (Settings().failDesktopMode)
            return GfxResult::Failed;
        mode = Settings().desktop;
        // Changes the caller's copy; the settings keep the rate as configured.
        mode.refreshRate = GfxReportedRefreshRate(mode.refreshRate);
        return GfxResult::Ok;
    }
    uint32_t GetModeCount(GfxFormat format) override {
        // Other formats have no modes, and EnumMode therefore refuses every index for them.
        return format == GfxFormat::X8R8G8B8 ? uint32_t(Settings().modes.size()) : 0;
    }
    GfxResult EnumMode(GfxFormat format, uint32_t index, GfxDisplayMode& mode) override {
        if (index >= GetModeCount(format))
            return GfxResult::InvalidCall;
        mode = Settings().modes[index];
        mode.refreshRate = GfxReportedRefreshRate(mode.refreshRate);
        return GfxResult::Ok;
    }
    GfxResult GetCaps(GfxCaps& caps) override {
        if (Settings().failCaps)
            return GfxResult::Failed;
        caps = Settings().caps;
        return GfxResult::Ok;
    }
    bool CheckMultiSample(GfxFormat, bool, uint32_t samples) override {
        return samples <= Settings().maxMultiSample;
    }
    GfxResult CreateDevice(OsWindow* window, uint32_t, const GfxPresentParams& params,
                           GfxDevice** device) override {
        *device = nullptr;
        // A countdown: with 2, the next two calls fail and the third makes a device.
        if (Settings().createDeviceFailures > 0) {
            Settings().createDeviceFailures--;
            return GfxResult::NotAvailable;
        }
        GfxPresentParams used = params;
        if (!used.deviceWindow)
            used.deviceWindow = window;
        *device = new GfxNullDevice(used);
        return GfxResult::Ok;
    }
};

}  // namespace

// Hands out the live settings, so a change through this reference counts from the next call on.
GfxNullSettings& GfxNullConfig() { return Settings(); }

// Assigns in place, so references from GfxNullConfig stay valid. The modes are filled in
// separately, as they are at first use.
void GfxNullResetConfig() {
    Settings() = GfxNullSettings();
    Settings().modes = DefaultModes();
}

GfxSystem* GfxCreateNullSystem() {
    if (Settings().failSystem)
        return nullptr;
    return new GfxNullSystem;
}

// ---- vertex buffer

GfxNullVertexBuffer::GfxNullVertexBuffer(GfxNullDevice* d, const GfxVertexBufferDesc& bufferDesc)
    : bytes(bufferDesc.length), device(d), desc(bufferDesc) {
    // Default-pool resources are counted a second time because GfxNullDevice::Reset refuses to run
    // while any are alive.
    device->liveResources++;
    if (desc.pool == GfxPool::Default)
        device->liveDefaultResources++;
}

GfxNullVertexBuffer::~GfxNullVertexBuffer() {
    device->liveResources--;
    if (desc.pool == GfxPool::Default)
        device->liveDefaultResources--;
    // The device holds a plain pointer to its stream; clearing it makes a later draw fail with
    // InvalidCall instead of reading a deleted buffer.
    if (device->stream == this)
        device->stream = nullptr;
}

GfxResult GfxNullVertexBuffer::Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) {
    *data = nullptr;
    // A refused lock leaves data null and is not counted. A buffer has one lock at a time,
    // whatever the ranges.
    if (locked || !GfxLockRange(desc.length, offset, size))
        return GfxResult::InvalidCall;
    locked = true;
    lockCount++;
    // Discarding is merely counted; the old bytes stay as they were.
    if (flags & kGfxLockDiscard)
        discardCount++;
    *data = bytes.data() + offset;
    return GfxResult::Ok;
}

GfxResult GfxNullVertexBuffer::Unlock() {
    if (!locked)
        return GfxResult::InvalidCall;
    locked = false;
    return GfxResult::Ok;
}

// ---- texture

GfxNullTexture::GfxNullTexture(GfxNullDevice* d, uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                               GfxFormat format, GfxPool pool)
    : device(d) {
    // Zero asks for the full chain down to 1x1. An 8x2 texture goes through 8x2, 4x1, 2x1 and 1x1,
    // so the loop runs three times and levels ends at 4.
    if (levels == 0) {
        levels = 1;
        for (uint32_t w = width, h = height; w > 1 || h > 1; w = std::max(w / 2, 1u), h = std::max(h / 2, 1u))
            levels++;
    }
    for (uint32_t level = 0; level < levels; level++) {
        GfxSurfaceDesc desc;
        desc.format = format;
        desc.type = GfxResourceType::Surface;
        desc.usage = usage;
        desc.pool = pool;
        // Each level halves the size, rounding down, and stops at 1: level 2 of an 8x2 texture is
        // 2 wide, and its height of 2 >> 2 = 0 is raised to 1.
        desc.width = std::max(width >> level, 1u);
        desc.height = std::max(height >> level, 1u);
        surfaces.emplace_back(desc);
    }
    // A level's bytes are made at its first lock: render targets are never
    // locked, and clearing their memory cost headless runs most of their time.
    pixels.resize(levels);
    device->liveResources++;
    if (pool == GfxPool::Default)
        device->liveDefaultResources++;
}

GfxNullTexture::~GfxNullTexture() {
    device->liveResources--;
    // The pool is not stored in the texture itself; each level carries the same one, so the first
    // level is asked.
    if (!surfaces.empty() && surfaces[0].desc.pool == GfxPool::Default)
        device->liveDefaultResources--;
    // A texture can be bound to several stages, so the loop goes through all of them and leaves no
    // pointer to the deleted object.
    for (GfxTexture*& bound : device->textures)
        if (bound == this)
            bound = nullptr;
}

GfxResult GfxNullTexture::GetLevelDesc(uint32_t level, GfxSurfaceDesc& desc) const {
    if (level >= surfaces.size())
        return GfxResult::InvalidCall;
    desc = surfaces[level].desc;
    return GfxResult::Ok;
}

GfxResult GfxNullTexture::LockRect(uint32_t level, GfxLockedRect& rect, uint32_t) {
    // One level can be locked at a time, and render targets not at all, as they have no memory
    // here.
    if (level >= surfaces.size() || lockedLevel >= 0 || (surfaces[level].desc.usage & kGfxUsageRenderTarget))
        return GfxResult::InvalidCall;
    const GfxSurfaceDesc& desc = surfaces[level].desc;
    // The first lock creates the bytes as zeros; later locks find them with what was written
    // before.
    if (pixels[level].empty())
        pixels[level].resize(size_t(desc.width) * desc.height * PixelSize(desc.format));
    lockedLevel = int32_t(level);
    // Rows follow each other without padding: a level 100 pixels wide in R5G6B5 has a pitch of 200
    // bytes.
    rect.pitch = int32_t(desc.width * PixelSize(desc.format));
    rect.bits = pixels[level].data();
    return GfxResult::Ok;
}

GfxResult GfxNullTexture::UnlockRect(uint32_t level) {
    // The level must be the one that was locked; another one is refused and the lock stays in
    // place.
    if (lockedLevel != int32_t(level))
        return GfxResult::InvalidCall;
    lockedLevel = -1;
    return GfxResult::Ok;
}

// Points into the texture's own list, so the surface is gone when the texture is deleted.
GfxSurface* GfxNullTexture::GetSurfaceLevel(uint32_t level) {
    return level < surfaces.size() ? &surfaces[level] : nullptr;
}

// ---- effect

GfxNullEffect::GfxNullEffect(GfxNullDevice* d, std::string effectText) : text(std::move(effectText)), device(d) {}

// The effect text is not parsed, so every name that is not empty counts as the one technique, 0.
int32_t GfxNullEffect::GetTechniqueByName(const char* name) { return name && *name ? 0 : -1; }

GfxResult GfxNullEffect::SetTechnique(int32_t t) {
    if (t != 0)
        return GfxResult::InvalidCall;
    technique = t;
    techniqueSets++;
    return GfxResult::Ok;
}

// Any name is accepted and gets its entry at the first request, so asking for a parameter cannot
// show whether the effect text has it. Later requests return the same handle.
GfxParam GfxNullEffect::GetParameterByName(const char* name) {
    if (!name)
        return {};
    const std::string_view key(name);
    auto found = named.find(key);
    if (found == named.end()) {
        // The index is the size before the new entry is added, which is where that entry lands:
        // the first name gets 0, the second 1. Both statements must stay together, or names and
        // entries no longer match.
        found = named.emplace(std::string(key), int32_t(params.size())).first;
        params.emplace_back().name = key;
    }
    return {found->second};
}

// Turns a handle into its entry, or null when the index is negative or past the end.
GfxNullEffect::Param* GfxNullEffect::Find(GfxParam param) {
    return param.index < 0 || size_t(param.index) >= params.size() ? nullptr : &params[size_t(param.index)];
}

// Frames set the same parameters again and again with values of the same size:
// those are written in place, and the vector is remade only when the size changes.
inline GfxResult GfxNullEffect::Store(GfxParam handle, const float* values, uint32_t count) {
    Param* param = Find(handle);
    // An unknown handle gives Failed, missing values give InvalidCall. Null with a count of 0 is
    // allowed and stores an empty array that still counts as set.
    if (!param)
        return GfxResult::Failed;
    if (!values && count > 0)
        return GfxResult::InvalidCall;
    if (param->floats.size() == count)
        std::copy_n(values, count, param->floats.begin());
    else
        param->floats.assign(values, values + count);
    param->hasFloats = true;
    return GfxResult::Ok;
}

GfxResult GfxNullEffect::SetFloat(GfxParam handle, float value) { return Store(handle, &value, 1); }

// Integers are kept beside the floats, so a parameter that was set both ways appears in both Ints
// and Floats.
GfxResult GfxNullEffect::SetInt(GfxParam handle, int32_t value) {
    Param* param = Find(handle);
    if (!param)
        return GfxResult::Failed;
    param->intValue = value;
    param->hasInt = true;
    return GfxResult::Ok;
}

GfxResult GfxNullEffect::SetFloatArray(GfxParam handle, const float* values, uint32_t count) {
    return Store(handle, values, count);
}

// Stores the sixteen numbers in the order given, without transposing.
GfxResult GfxNullEffect::SetMatrix(GfxParam handle, const float matrix[16]) { return Store(handle, matrix, 16); }

// A copy sorted by name, holding the parameters set since the last ForgetValues. Names cannot
// collide, because GetParameterByName makes one entry per name.
std::map<std::string, std::vector<float>> GfxNullEffect::Floats() const {
    std::map<std::string, std::vector<float>> out;
    for (const Param& param : params)
        if (param.hasFloats)
            out.emplace(param.name, param.floats);
    return out;
}

std::map<std::string, int32_t> GfxNullEffect::Ints() const {
    std::map<std::string, int32_t> out;
    for (const Param& param : params)
        if (param.hasInt)
            out.emplace(param.name, param.intValue);
    return out;
}

// Clears the marks but keeps entries and their float storage, so handles remain valid and the next
// value of the same size needs no allocation.
void GfxNullEffect::ForgetValues() {
    for (Param& param : params)
        param.hasFloats = param.hasInt = false;
}

// An effect cannot be begun twice without End in between. The answer is one pass, whatever the
// text says.
GfxResult GfxNullEffect::Begin(uint32_t* passes, uint32_t) {
    if (inEffect)
        return GfxResult::InvalidCall;
    inEffect = true;
    begins++;
    if (passes)
        *passes = 1;
    return GfxResult::Ok;
}

GfxResult GfxNullEffect::BeginPass(uint32_t pass) {
    // Needs a Begin before it and no open pass; 0 is the one valid pass number.
    if (!inEffect || inPass || pass != 0)
        return GfxResult::InvalidCall;
    inPass = true;
    passesBegun++;
    // The effect takes the place of both shaders. EndPass resets activePass alone, so the shaders
    // remain set until they are unbound or SetDefaults runs.
    device->activePass = this;
    device->pixelShader = this;
    device->vertexShader = this;
    return GfxResult::Ok;
}

GfxResult GfxNullEffect::EndPass() {
    if (!inPass)
        return GfxResult::InvalidCall;
    inPass = false;
    device->activePass = nullptr;
    return GfxResult::Ok;
}

GfxResult GfxNullEffect::End() {
    // An open pass must be closed first; a refused End leaves the effect begun.
    if (!inEffect || inPass)
        return GfxResult::InvalidCall;
    inEffect = false;
    return GfxResult::Ok;
}

// ---- device

GfxNullDevice::GfxNullDevice(const GfxPresentParams& p) : params(p), backBuffer(GfxSurfaceDesc()) {
    SetDefaults();
}

GfxNullDevice::~GfxNullDevice() = default;

// Shared by the constructor and Reset, both of which store the parameters before calling it.
void GfxNullDevice::SetDefaults() {
    GfxSurfaceDesc desc;
    desc.format = params.backBufferFormat;
    desc.usage = kGfxUsageRenderTarget;
    // Width and height fall back separately: 1024 by 0 gives a back buffer of 1024x600.
    desc.width = params.backBufferWidth ? params.backBufferWidth : 800;
    desc.height = params.backBufferHeight ? params.backBufferHeight : 600;
    // The description is replaced inside the same object, so pointers to the back buffer survive a
    // reset.
    backBuffer.desc = desc;
    renderTarget = &backBuffer;

    ResetStates(params.enableAutoDepthStencil);
    fvf = 0;
    stream = nullptr;
    streamStride = 0;
    pixelShader = nullptr;
    vertexShader = nullptr;
}

// When the list is full, new calls are dropped and the earliest ones kept. maxDrawRecords limits
// each of the three record lists on its own.
void GfxNullDevice::LogState(GfxNullStateCall::Kind kind, uint32_t index, uint32_t state, uint32_t value) {
    const GfxNullSettings& config = GfxNullConfig();
    if (config.keepRecords && stateCalls.size() < config.maxDrawRecords)
        stateCalls.push_back({kind, index, state, value});
}

// Lose(false) makes Reset fail with DeviceLost until Lose(true) is called; after that,
// TestCooperativeLevel answers DeviceNotReset and Reset may succeed.
void GfxNullDevice::Lose(bool canReset) {
    lost = true;
    resettable = canReset;
}

// Empties the lists but leaves counters such as presents and primitives running.
void GfxNullDevice::ClearRecords() {
    draws.clear();
    stateCalls.clear();
    presentsAtScene.clear();
}

GfxResult GfxNullDevice::TestCooperativeLevel() {
    if (!lost)
        return GfxResult::Ok;
    return resettable ? GfxResult::DeviceNotReset : GfxResult::DeviceLost;
}

// A device that is not lost may be reset too, for instance to change its size.
GfxResult GfxNullDevice::Reset(const GfxPresentParams& p) {
    if (lost && !resettable)
        return GfxResult::DeviceLost;
    // Checked before the planned failures, so a call refused here or above does not use one up.
    if (liveDefaultResources > 0)
        return GfxResult::InvalidCall;
    if (resetFailures > 0) {
        resetFailures--;
        return GfxResult::Failed;
    }
    params = p;
    lost = false;
    resettable = false;
    resets++;
    SetDefaults();
    return GfxResult::Ok;
}

GfxResult GfxNullDevice::Present() {
    // The wait comes before the counting, so presents does not rise until the delay is over.
    if (GfxNullConfig().presentDelayMs)
        OsSleep(GfxNullConfig().presentDelayMs);
    presenter = std::this_thread::get_id();
    presents++;
    // A present on a lost device is counted as well, though it reports the loss.
    return lost ? GfxResult::DeviceLost : GfxResult::Ok;
}

bool GfxNullDevice::PresentsOnDrawingThread() const { return !GfxNullConfig().presentThread; }

GfxResult GfxNullDevice::Clear(uint32_t, uint32_t, float) {
    clears++;
    return GfxResult::Ok;
}

GfxResult GfxNullDevice::BeginScene() {
    if (inScene)
        return GfxResult::InvalidCall;
    inScene = true;
    scenes++;
    // Stores how many presents had happened when each scene began: 0, 0, 1 means that two scenes
    // started before the first present.
    if (GfxNullConfig().keepRecords && presentsAtScene.size() < GfxNullConfig().maxDrawRecords)
        presentsAtScene.push_back(presents.load());
    return GfxResult::Ok;
}

GfxResult GfxNullDevice::EndScene() {
    if (!inScene)
        return GfxResult::InvalidCall;
    inScene = false;
    return GfxResult::Ok;
}

GfxResult GfxNullDevice::CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t vertexFormat, GfxPool pool,
                                            GfxVertexBuffer** buffer) {
    *buffer = nullptr;
    if (length == 0)
        return GfxResult::InvalidCall;
    // The countdown comes after the length check and before the check for a lost device, so a zero
    // length does not use up a planned failure, but a call on a lost device does.
    if (GfxNullConfig().vertexBufferFailures > 0) {
        GfxNullConfig().vertexBufferFailures--;
        return GfxResult::OutOfMemory;
    }
    // Losing the device blocks new resources in the default pool; other pools still work.
    if (lost && pool == GfxPool::Default)
        return GfxResult::DeviceLost;
    *buffer = new GfxNullVertexBuffer(this, {length, usage, vertexFormat, pool});
    return GfxResult::Ok;
}

GfxResult GfxNullDevice::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                       GfxFormat format, GfxPool pool, GfxTexture** texture) {
    *texture = nullptr;
    if (width == 0 || height == 0)
        return GfxResult::InvalidCall;
    // Render targets must be in the default pool, so they count among the resources to be released
    // before a reset.
    if ((usage & kGfxUsageRenderTarget) && pool != GfxPool::Default)
        return GfxResult::InvalidCall;
    if (GfxNullConfig().textureFailures > 0) {
        GfxNullConfig().textureFailures--;
        return GfxResult::OutOfMemory;
    }
    if (lost && pool == GfxPool::Default)
        return GfxResult::DeviceLost;
    *texture = new GfxNullTexture(this, width, height, levels, usage, format, pool);
    return GfxResult::Ok;
}

GfxResult GfxNullDevice::CreateEffect(const void* bytes, size_t size, GfxEffect** effect, std::string* errors) {
    *effect = nullptr;
    if (errors)
        errors->clear();
    // A configured message makes each load fail with that text. effectLoadFails, like missing or
    // empty input, fails with errors left empty.
    if (!GfxNullConfig().effectErrors.empty()) {
        if (errors)
            *errors = GfxNullConfig().effectErrors;
        return GfxResult::Failed;
    }
    if (GfxNullConfig().effectLoadFails || !bytes || size == 0)
        return GfxResult::Failed;
    *effect = new GfxNullEffect(this, std::string(static_cast<const char*>(bytes), size));
    return GfxResult::Ok;
}

GfxSurface* GfxNullDevice::GetRenderTarget(uint32_t index) { return index == 0 ? renderTarget : nullptr; }

// Null brings back the back buffer, so renderTarget is not null after this call.
GfxResult GfxNullDevice::SetRenderTarget(uint32_t index, GfxSurface* surface) {
    if (index != 0)
        return GfxResult::InvalidCall;
    renderTarget = surface ? surface : &backBuffer;
    return GfxResult::Ok;
}

void GfxNullDevice::SetRenderState(GfxRenderState state, uint32_t value) {
    // An unknown state is ignored without a record, as the value would index past the array.
    if (uint32_t(state) >= uint32_t(GfxRenderState::Count))
        return;
    renderStates[uint32_t(state)] = value;
    // Logged even when the value is unchanged, so repeated settings can be found in the record.
    LogState(GfxNullStateCall::Render, 0, uint32_t(state), value);
}

void GfxNullDevice::SetSamplerState(uint32_t sampler, GfxSamplerState state, uint32_t value) {
    if (sampler >= kGfxMaxStages || uint32_t(state) >= uint32_t(GfxSamplerState::Count))
        return;
    samplerStates[sampler][uint32_t(state)] = value;
    LogState(GfxNullStateCall::Sampler, sampler, uint32_t(state), value);
}

void GfxNullDevice::SetTextureStageState(uint32_t stage, GfxTextureStageState state, uint32_t value) {
    if (stage >= kGfxMaxStages || uint32_t(state) >= uint32_t(GfxTextureStageState::Count))
        return;
    stageStates[stage][uint32_t(state)] = value;
    LogState(GfxNullStateCall::Stage, stage, uint32_t(state), value);
}

void GfxNullDevice::SetTexture(uint32_t stage, GfxTexture* texture) {
    if (stage >= kGfxMaxStages)
        return;
    textures[stage] = texture;
    // The record says whether a texture was set, not which one; the draw record keeps the pointer
    // for stage 0.
    LogState(GfxNullStateCall::Texture, stage, 0, texture ? 1 : 0);
}

void GfxNullDevice::SetTransform(GfxTransform transform, const float matrix[16]) {
    if (uint32_t(transform) >= uint32_t(GfxTransform::Count))
        return;
    std::memcpy(transforms[uint32_t(transform)], matrix, sizeof(float) * 16);
    // The matrix itself is not logged; draw records copy world, view and projection.
    LogState(GfxNullStateCall::Transform, 0, uint32_t(transform), 0);
}

void GfxNullDevice::SetLight(uint32_t index, const GfxLight& light) {
    if (index >= kGfxMaxLights)
        return;
    lights[index] = light;
    LogState(GfxNullStateCall::Light, index, 0, 0);
}

// Independent of SetLight: a light can be switched on before it is described and keeps its values
// while off.
void GfxNullDevice::LightEnable(uint32_t index, bool enable) {
    if (index >= kGfxMaxLights)
        return;
    lightEnabled[index] = enable;
    LogState(GfxNullStateCall::LightEnable, index, 0, enable ? 1 : 0);
}

void GfxNullDevice::SetMaterial(const GfxMaterial& m) {
    material = m;
    LogState(GfxNullStateCall::Material, 0, 0, 0);
}

void GfxNullDevice::SetFVF(uint32_t vertexFormat) {
    fvf = vertexFormat;
    LogState(GfxNullStateCall::Fvf, 0, 0, vertexFormat);
}

void GfxNullDevice::SetStreamSource(uint32_t index, GfxVertexBuffer* buffer, uint32_t, uint32_t stride) {
    if (index != 0)
        return;
    // Not owned; the buffer's destructor clears it if it is still set here.
    stream = buffer;
    streamStride = stride;
    LogState(GfxNullStateCall::Stream, index, 0, stride);
}

void GfxNullDevice::UnbindPixelShader() { pixelShader = nullptr; }

void GfxNullDevice::UnbindVertexShader() { vertexShader = nullptr; }

GfxResult GfxNullDevice::DrawPrimitive(GfxPrimitive, uint32_t startVertex, uint32_t count) {
    // Drawing on a lost device succeeds without effect and is not counted, as in Direct3D 9; the
    // loss shows in Present and TestCooperativeLevel.
    if (lost)
        return GfxResult::Ok;
    if (!inScene || !stream || fvf == 0)
        return GfxResult::InvalidCall;
    // Each primitive takes three vertices of its own. Start 6, count 2 and stride 32 end at (6 + 2
    // * 3) * 32 = 384, so a buffer of 384 bytes is just long enough. A count of 1500000000 times 3
    // would wrap in 32 bits, hence the wider type.
    const uint64_t end = (uint64_t(startVertex) + uint64_t(count) * 3) * streamStride;
    if (end > stream->GetDesc().length)
        return GfxResult::InvalidCall;
    drawCalls++;
    primitives += count;
    // The counters above rise for every accepted draw, even when records are off or full.
    if (GfxNullConfig().keepRecords && draws.size() < GfxNullConfig().maxDrawRecords) {
        GfxNullDrawRecord record;
        record.fvf = fvf;
        record.stride = streamStride;
        record.startVertex = startVertex;
        record.primitiveCount = count;
        // The record holds plain pointers that are not cleared when a buffer, texture or effect is
        // deleted. They tell which object was used and can be followed only while it lives.
        record.buffer = stream;
        record.texture = textures[0];
        record.effectPass = activePass;
        record.pixelShader = pixelShader;
        record.target = renderTarget;
        // Matrices and render states are copied by value, so later changes do not alter an earlier
        // record.
        std::memcpy(record.world, transforms[uint32_t(GfxTransform::World)], sizeof record.world);
        std::memcpy(record.view, transforms[uint32_t(GfxTransform::View)], sizeof record.view);
        std::memcpy(record.projection, transforms[uint32_t(GfxTransform::Projection)], sizeof record.projection);
        std::memcpy(record.renderStates, renderStates, sizeof record.renderStates);
        draws.push_back(record);
    }
    return GfxResult::Ok;
}
