#pragma once
#include <cstdint>
#include <thread>

#include "engine/core/devices.h"
#include "engine/maths/matrix.h"
#include "engine/render/camera.h"
#include "engine/render/graphic_object.h"
#include "platform/gfx/device.h"

class CEngine;
class CEffect;
class CRenderGroups;
struct GeometryMaterial;
struct GeometryRecord;
class CTexture;
class NX_CPtrArray;
struct OsMutex;
struct OsSemaphore;
struct OsEvent;

// Draw lists: one buffer of three runs.
constexpr int32_t kDrawListCapacity = 20000;  // objects per list and frame; the rest are not drawn
constexpr int32_t kDrawListBufferSize = 3 * kDrawListCapacity;
// Objects farther than this from the camera in the level plane are culled.
constexpr float kCullDistance = 1200.0f;
constexpr int32_t kMaxDisplayModes = 26;
constexpr uint32_t kMaxLightSlots = 8;
// The vertex-format cache's value before the first draw and after a reset.
constexpr uint32_t kNoVertexFormat = 0xFFFFFFFF;

// Sort modes of the sorted list (CRenderer::sortMode).
constexpr uint32_t kSortByDistance = 0;     // key = squared distance to the eye, far first
constexpr uint32_t kSortByLayer = 1;        // key = -layer
constexpr uint32_t kSortByLayerOnly = 2;    // as 1, and every object is sorted and writes no depth
constexpr uint32_t kSortByDepth = 3;        // key = z, far first (the game's mode)

// What the renderer hands to its present thread, under "RenderThreadMutex".
struct PresentCommand {
    OsMutex* mutex = nullptr;          // "RenderThreadMutex"
    OsSemaphore* semaphore = nullptr;  // "RenderThreadSema": wakes the present thread
    OsEvent* idle = nullptr;           // set while the command is 0, so a drawer sleeps instead of spinning
    GfxDevice* device = nullptr;
    uint32_t command = 0;              // 0 idle, 1 present, 2 end the thread
};

// The present thread: presents a handed-over frame (command 1) and ends on command 2.
void PresentThread(PresentCommand* command);

// The engine's one renderer: the graphics device, the lists of everything that
// holds device resources, the camera and fog, and the frame render that sorts
// the engine's graphic objects into three draw lists and draws them. Engine
// start-up makes it; a non-zero error code means it could not start:
// 1 no graphics system, 2 desktop mode not read, 3 capabilities not read,
// 4 pixel shaders below 3.0, 5 textures below 1024 x 1024, 6 no device could
// be made, 7 draw-list buffer not allocated.
class CRenderer final : public NX_IRenderer, public IGraphicObjectRenderer {
public:
    // Creates the window, the device and the present thread (none when the
    // device presents on the drawing thread: the null device).
    explicit CRenderer(CEngine& engine);
    ~CRenderer() override;
    CRenderer(const CRenderer&) = delete;
    CRenderer& operator=(const CRenderer&) = delete;

    // Engine seam.
    uint32_t GetErrorCode() const override { return errorCode; }
    void AfterStartup() override {}
    // Sorts, draws and hands one frame to the present thread.
    void RenderFrame() override;
    // A frame not drawn: every object's animation ticks; with freeMeshes 1 the
    // release list is emptied after the present thread is idle.
    void SkipFrame(uint8_t freeMeshes) override;
    // The loading screen: draws the given objects (the loading thread calls it).
    void RenderObjects(CCamera* camera, NX_CPtrArray* objects, uint32_t clearTarget) override;

    // Graphic-object seam.
    uint32_t GetTriangleCount(const CRenderMesh* mesh) override;
    CRenderMesh* GetAnimationMesh(const CAnimation* animation) override;
    int32_t GetAnimationFrameCount(const CAnimation* animation) override;
    int32_t GetAnimationFramesPerImage(const CAnimation* animation) override;
    void DrawObjectMesh(CGraphicObject* object, const Matrix4& world) override;

    // 1 when the device can be drawn to; recovers a lost device when it can.
    uint32_t CheckDevice();
    // Returns once the present thread has presented the last handed-over frame.
    void WaitPresentIdle();

    void EnableFog() { fogEnabled = 1; }
    void DisableFog() { fogEnabled = 0; }
    void SetFogRange(float start, float end);
    void SetFogColor(uint8_t r, uint8_t g, uint8_t b);

    // Camera to device: left-handed perspective of the screen's aspect, and the look-at view.
    void SetProjection(const CCamera& camera);
    void UpdateViewMatrix(const CCamera& camera);

    // Picking through the renderer's camera, from a screen position in GUI
    // units (the overlay's: from the centre, y up, 500 to the top edge); out
    // is left unchanged without a camera or with a degenerate one. The point
    // at the given depth along the view direction under the position:
    void ScreenToWorldAtDepth(Vec3& out, const Vec3& screen, float depth) const;
    // Where the view ray under the position meets the level plane z = 0
    // (unchanged when it runs parallel to it):
    void PickWorldPoint(Vec3& out, const Vec3& screen) const;
    // Where a world point is drawn; false without a camera or behind it.
    bool WorldToScreen(Vec3& out, const Vec3& world) const;

    // The fixed render states of a draw, filtered through a four-value cache.
    void SetRenderStates(uint32_t blendMode, uint32_t lighting, uint32_t depthWrite, uint32_t culling);

    // The texture of that file name, loaded on first request; null when it cannot be loaded.
    CTexture* GetTexture(const char* fileName);
    // Binds the texture on stage 0, or none for null, through the texture cache.
    void ApplyTexture(CTexture* texture);
    // The next number of the texture count (texture ids).
    uint32_t TakeTextureNumber() { return textureCount++; }

    // Effects (their loader's part): the effect with the id, made from the file on first request.
    CEffect* GetEffect(const char* fileName, int32_t id);
    // Gives the object the effect and resets its effect fields.
    CEffect* ApplyEffect(CGraphicObject* object, const char* fileName, int32_t id);
    // Prepares the object's effect for a draw; true when the mesh is drawn through it.
    bool SetupEffect(CGraphicObject* object);
    // Makes a loaded effect current with its technique (unbinding the vertex
    // shader of the one before when this one has none).
    void SelectEffect(CEffect& effect);
    // Back to the fixed pipeline: the current effect's shaders are unbound.
    void UnbindEffect();
    // projection x view x world, for a vertex shader; multiplied again only
    // when one of the three changed since the last call.
    const Matrix4& WorldViewProjection();

    // Static level geometry in the render groups' cells (their owners tag
    // every triangle they add with one tag of NewBatchTag; tag 0 is none).
    // The next tag, from 1; tags are never reused within a run.
    uint32_t NewBatchTag();
    // Puts each triangle into the cell holding its centroid (made when there
    // is none) and there into the batch of its material.
    void AddToBatches(const GeometryRecord* records, int32_t count, const GeometryMaterial* material, uint32_t tag);
    // Takes the shown triangles of the tag out of every batch.
    void RemoveTagFromBatches(uint32_t tag);
    // show 0 takes the tag's triangles out of drawing, keeping them; show 1 shows them again.
    void HideTagInBatches(uint32_t tag, uint32_t show);
    // Every changed batch remakes its vertex buffer.
    void RebuildBatches();
    // Deletes batches without shown or hidden triangles, and cells left without batches.
    void DropEmptyGroups();
    // Every drawn frame: the visible cells' batches, and their drawing.
    void UpdateGroupVisibility();
    void DrawGroups();

    // A mesh whose deletion must wait until the present thread is done with
    // the frame that used it; deleted at the next drawn frame.
    void ReleaseMesh(CRenderMesh* mesh);

    GfxDevice* GetDevice() const { return device; }
    CCamera* GetCamera() const { return camera; }
    CEngine& GetEngine() const { return engine; }
    // The draw lists of the last frame built (tests and tools).
    CGraphicObject* const* GetOpaqueList() const { return opaqueList; }
    CGraphicObject* const* GetSortedList() const { return sortedList; }
    CGraphicObject* const* GetOverlayList() const { return overlayList; }
    int32_t GetOpaqueCount() const { return opaqueCount; }
    int32_t GetSortedCount() const { return sortedCount; }
    int32_t GetOverlayCount() const { return overlayCount; }
    // Builds and sorts the three draw lists of the objects as the frame render
    // does, culled and sorted from the eye (the camera's when none is given).
    void BuildDrawLists(NX_CPtrArray& objects);
    void BuildDrawLists(NX_CPtrArray& objects, const Vec3& eye);
    // Whether the whole sphere lies outside what the camera's view shows on
    // this screen (beside, behind, nearer than the near plane or beyond the
    // far one); false for a camera that looks nowhere.
    bool SphereOutOfView(const CCamera& view, const Vec3& centre, float radius) const;

    GfxSystem* system = nullptr;         // the graphics system (adapter); owned
    GfxDevice* device = nullptr;         // owned
    GfxPresentParams presentParams;      // used at creation and at every reset
    NX_CPtrArray* textures = nullptr;    // CTexture*, owned, in load order
    NX_CPtrArray* effects = nullptr;     // CEffect*, owned
    CGraphicObject** drawListBuffer = nullptr;  // kDrawListBufferSize pointers: opaque, sorted, overlay
    NX_CPtrArray* renderTargets = nullptr;  // CRenderTarget* (grow step 16); registered by the targets
    NX_CPtrArray* meshes = nullptr;         // every CRenderMesh* (grow step 64)
    // The keep-copy meshes whose copy changed since their buffer last took it
    // (grow step 64): a drawn frame syncs these, not every mesh.
    NX_CPtrArray* changedCopies = nullptr;
    NX_CPtrArray* releaseMeshes = nullptr;  // meshes to delete at the next drawn frame (grow step 64)
    NX_CPtrArray* lights = nullptr;         // NX_CLight* (grow step 8)
    NX_CPtrArray* vertexBatches = nullptr;  // CVertexBatch* (grow step 64)
    CGraphicObject* background = nullptr;   // the background quad; null = none
    uint32_t lightSlots[kMaxLightSlots] = {};  // 1 while a light holds the device index
    uint32_t sortMode = kSortByDistance;
    uint32_t errorCode = 0;                 // 0 = started
    uint32_t clearColour = 0xFF000000;      // ARGB, opaque black
    float fogStart = 0.0f;                  // world units
    float fogEnd = 0.0f;
    uint32_t fogEnabled = 0;
    uint32_t fogColour = 0;                 // ARGB
    uint32_t lightLimit = 0;                // device lights usable at once, at most 8
    GfxDisplayMode displayModes[kMaxDisplayModes] = {};  // 60 Hz modes of at least 640 x 480, adapter order
    uint32_t displayModeCount = 0;
    uint32_t desktopWidth = 0;              // pixels
    uint32_t desktopHeight = 0;
    uint32_t desktopRefreshRate = 0;        // Hz
    GfxFormat desktopFormat = GfxFormat::Unknown;
    uint32_t textureCount = 0;              // numbers handed out to texture records
    Matrix4 view;                           // as last set on the device
    Vec3 viewEye{};                         // the eye of the view last set on the device (overlays: the origin)
    Matrix4 projection;
    Matrix4 world;                          // of the object being drawn
    float effectColour[4] = {};             // colour vector of the colorize parameters
    int32_t currentEffectId = -1;           // -1 none
    uint32_t currentEffectVertexShader = 0; // the current effect's vertex-shader flag
    CGraphicObject* currentObject = nullptr;  // the object being drawn
    GfxTexture* currentTexture = nullptr;   // stage 0 cache; null = none
    int32_t blendCache = -1;                // -1 until set (and after a reset)
    int32_t lightingCache = -1;
    int32_t depthWriteCache = -1;
    int32_t cullingCache = -1;
    uint32_t currentVertexFormat = kNoVertexFormat;
    uint32_t screenWidth = 800;             // pixels
    uint32_t screenHeight = 600;
    uint32_t multiSample = 0;               // 0, 2 or 4
    uint32_t textureFilter = 1;             // 1 linear, 2 anisotropic, other values point
    CRenderGroups* renderGroups = nullptr;  // owned
    CCamera* camera = nullptr;              // owned
    uint32_t ready = 0;                     // 1 while the device can be drawn to
    OsMutex* presentMutex = nullptr;        // "RenderThreadMutex"
    OsSemaphore* presentSemaphore = nullptr;  // "RenderThreadSema"
    PresentCommand* presentCommand = nullptr; // owned
    OsEvent* presentIdle = nullptr;           // owned; see PresentCommand::idle
    // Called before anything else is drawn in a frame, while a level state
    // with bots runs: the bots draw their eyes into their render targets.
    void (*drawBotEyes)(void* context) = nullptr;
    void* drawBotEyesContext = nullptr;

private:
    Matrix4 productOf[3];                   // projection, view and world of worldViewProjection
    Matrix4 worldViewProjection;
    bool worldViewProjectionMade = false;

    void Initialise();
    bool CreateGameWindow(uint32_t displayMode);
    void DeleteReleasedMeshes();
    void SortDrawLists();
    void SetFogStates();
    void SetOverlayCamera();
    void HandOffFrame();
    // The three runs of drawListBuffer, their counts and the merge scratch.
    CGraphicObject** opaqueList = nullptr;
    CGraphicObject** sortedList = nullptr;
    CGraphicObject** overlayList = nullptr;
    int32_t opaqueCount = 0;
    int32_t sortedCount = 0;
    int32_t overlayCount = 0;
    CGraphicObject** sortScratch = nullptr;  // kDrawListCapacity pointers

    CEngine& engine;
    OsWindow* window = nullptr;             // the game window; null when none (headless)
    std::thread* presentThread = nullptr;
};

// The engine's renderer; null when the engine has none or its renderer is not a CRenderer.
CRenderer* GetRenderer();
