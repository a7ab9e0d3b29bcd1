#pragma once
#include <cstdint>

#include "platform/gfx/device.h"

class CEffect;
class CGraphicObject;
class CRenderMesh;
class CRenderer;
class CTexture;

// What one render-target pass applies: the effect and up to 16 named values
// for it. This is the object's parameter block (EffectParamBlock) as a pass
// reads it, with the effect in the place of the block's unused first word;
// that word is too small for a pointer here, so the pass has a record of its
// own. Callers clear the whole record before filling it.
struct RenderPassBlock {
    CEffect* effect;      // the effect the pass draws with; null = a plain copy
    float values[16];     // value of each pair
    char names[16][20];   // effect parameter name of each value
    int32_t count;        // valid pairs, 0..16; more refuses the pass
};

// A pair of off-screen textures that game code draws into (between Begin and
// End), and that can run a full-target effect pass from one texture of the
// pair into the other (the bots' eyes are drawn so). After each End the
// textures swap: the front texture holds what was just drawn, and the
// display texture record, which the display mesh shows, wraps it. Every
// target is in the renderer's render-target list from construction to
// destruction; targets are drawn before the frame's scene begins.
class CRenderTarget {
public:
    // Registers the target and makes its display mesh, texture record, both
    // textures (width x height, A8R8G8B8) and the invisible display object.
    CRenderTarget(uint32_t width, uint32_t height);
    ~CRenderTarget();
    CRenderTarget(const CRenderTarget&) = delete;
    CRenderTarget& operator=(const CRenderTarget&) = delete;

    // Directs drawing into the back texture and clears it to transparent
    // black. keepMatrices 0 sets an identity view and an orthographic box of
    // width x height centred on the origin (near -100, far 100), put back by End.
    void Begin(uint32_t keepMatrices, float width, float height);
    // Back to the previous target; the textures swap.
    void End();
    // One full-target pass from the front texture into the back one, through
    // the block's effect with its values (the first six also become the
    // display object's red, green, blue, alpha, brightness and desaturate);
    // without a block, a plain copy.
    void ApplyPass(const RenderPassBlock* block);
    // Device loss: both textures go. Reset: they are made again and the
    // display record wraps the new front texture.
    void ReleaseDevice();
    void RestoreDevice();

    CRenderMesh* displayMesh = nullptr;       // kind 0 unit quad, owned; its texture is the display record
    uint32_t restoreMatrices = 0;             // 1 when End must put the renderer's view and projection back
    uint32_t width = 0;                       // pixels
    uint32_t height = 0;
    GfxTexture* front = nullptr;              // owned; what was last drawn; null when it could not be made
    GfxTexture* back = nullptr;               // owned; drawn into next
    CTexture* displayTexture = nullptr;       // owned record wrapping the front texture
    GfxSurface* savedTarget = nullptr;        // the render target before Begin; null outside Begin..End
    GfxSurface* targetSurface = nullptr;      // level 0 of the back texture while drawing
    CGraphicObject* displayObject = nullptr;  // owned, invisible except during a pass

private:
    void CreateTextures();
    void DeleteTextures();

    CRenderer* renderer;  // the engine's renderer at construction; null = none (nothing is made)
    bool drawing = false; // between a Begin that reached the device and its End
};
