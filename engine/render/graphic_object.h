#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/maths/matrix.h"
#include "engine/maths/transform.h"

class CAnimation;
class CEffect;
class CGraphicObject;
class CRenderMesh;

// Free-form effect parameters of one object, for effects with an id of 10000
// or more; copied whole into render-target display objects.
struct EffectParamBlock {
    uint32_t unused;      // kept for the record's layout
    float values[16];     // value of each pair
    char names[16][20];   // effect parameter name of each value
    int32_t count;        // valid pairs, 0..16
};

// Optional body parameters handed to CGraphicObject::EnablePhysics.
struct PhysicsBodyDesc {
    uint32_t shape;          // 0 circle, 2 segment
    float angularDamping;    // fractions removed per frame
    float linearDamping;
    float scaleRateDamping;
    float maxSpeed;          // world units per frame; 0 or less = none
    float unused;            // kept for the record's layout
    float bounceLoss;
    uint8_t collisionMode;   // 0 none, 1 solid, 2 report only
    uint8_t isStatic;        // 1: never moved by contacts
};

// What drawing needs of the renderer: the mesh's triangle count, the
// animation's meshes and timing, and the submission itself. The renderer
// installs its implementation with SetGraphicObjectRenderer; while none is
// installed (headless tests) nothing is drawn and no animation ticks.
class IGraphicObjectRenderer {
public:
    virtual ~IGraphicObjectRenderer() = default;
    virtual uint32_t GetTriangleCount(const CRenderMesh* mesh) = 0;
    // The mesh made from the animation's first image; null when it has none.
    virtual CRenderMesh* GetAnimationMesh(const CAnimation* animation) = 0;
    virtual int32_t GetAnimationFrameCount(const CAnimation* animation) = 0;
    // Engine frames each image is shown.
    virtual int32_t GetAnimationFramesPerImage(const CAnimation* animation) = 0;
    // Makes world the renderer's current world matrix and the device's world
    // transform, makes object the current object and draws its mesh (through
    // the object's effect when it has one).
    virtual void DrawObjectMesh(CGraphicObject* object, const Matrix4& world) = 0;
};
void SetGraphicObjectRenderer(IGraphicObjectRenderer* renderer);
IGraphicObjectRenderer* GetGraphicObjectRenderer();

// Live graphic objects: raised by every constructor, lowered by the destructor.
extern int32_t g_GraphicObjectCount;

// Everything drawn on screen: a transform with a mesh or an animation, drawing
// options and, when asked, a body of the contact physics. Constructing one
// lists it in the engine's object list (CEngine::AddGraphicObject);
// destroying it takes it out. Its owner creates and deletes it. Without a
// running engine (no g_Engine or no object list) objects are not listed, and
// the physics switch only changes the flag.
class CGraphicObject : public CTransform {
public:
    // No mesh: listed and counted, never drawn.
    CGraphicObject();
    // visible := 1 when a mesh is given, 0 when it is null. The mesh is not owned.
    explicit CGraphicObject(CRenderMesh* mesh);
    // The animation's first-image mesh, and the animation at frame 0.
    explicit CGraphicObject(CAnimation* animation);
    virtual ~CGraphicObject();
    CGraphicObject(const CGraphicObject&) = delete;
    CGraphicObject& operator=(const CGraphicObject&) = delete;

    // Owners write new and delete as ever; the objects come from the
    // engine's pool of graphic objects (the heap without an engine, or when
    // the pool is full), so that bodies made one after another lie together
    // whatever the game allocates between them, and the physics step's
    // passes over them read memory in a row.
    static void* operator new(size_t bytes);
    static void operator delete(void* object);
    // Made again in place (a flash reused): the record stays where it lies.
    static void* operator new(size_t, void* place) noexcept { return place; }
    static void operator delete(void*, void*) noexcept {}

    // Axes := identity turned by the three angles (x, then y, then z);
    // position and scale stay.
    void SetTransform(float ax, float ay, float az);

    // Turns the physics on once: AddBody, then the descriptor's fields when
    // one is given. Nothing when it is already on.
    void EnablePhysics(const PhysicsBodyDesc* desc = nullptr);
    // Turns it off with RemoveBody; nothing when it is off.
    void DisablePhysics();
    // 1 turns on, 0 turns off; the current value and any other value change nothing.
    void SetPhysics(uint32_t on);

    // Makes the zero-filled parameter block, or clears the existing one.
    void EnsureParamBlock();
    // One animation tick: the next image every frames-per-image ticks,
    // wrapping to the first; nothing without an animation or while paused.
    void AdvanceAnimation();

    // W = scale x rotation [x stretch] x translation, for row vectors.
    void ComputeWorldMatrix(Matrix4& out) const;
    // Draws now: hands W and the mesh to the renderer, then ticks the
    // animation. Nothing (not even the tick) without a mesh with triangles.
    void Draw();

    int32_t listIndex = -1;              // slot in the engine's object list; -1 when not listed
    uint32_t visible = 0;                // 1 drawn
    CRenderMesh* mesh = nullptr;         // not owned; null draws nothing
    CEffect* effect = nullptr;           // not owned; null draws with the fixed pipeline
    int32_t effectMode = 0;              // sent as the effect integer "mode" or "corner"
    float brightness = 0.0f;             // added to the colour's value by colorize
    float desaturate = 0.0f;             // taken from the colour's saturation by colorize
    float alpha = 1.0f;                  // 0..1
    float colorRed = 1.0f;               // 0..1
    float colorGreen = 1.0f;
    float colorBlue = 1.0f;
    EffectParamBlock* paramBlock = nullptr;  // owned; null until EnsureParamBlock
    CAnimation* animation = nullptr;     // not owned; null = the mesh's own texture
    int32_t frameIndex = 0;              // current animation image
    int32_t frameTick = 0;               // ticks since the image last changed
    uint32_t animationPaused = 0;        // 1 freezes the image
    uint32_t stretchMode = 0;            // 0 none, 1 stretch with squash, other values stretch only
    float stretchFactor = 1.0f;          // length factor along the stretch direction
    float stretchCos = 1.0f;             // stretch direction (cos, sin)
    float stretchSin = 0.0f;
    float sortKey = 0.0f;                // written by the renderer every frame
    uint32_t distanceCull = 1;           // 1: skipped beyond 1200 units from the camera in the level plane
    uint32_t overlay = 0;                // 1: drawn in the screen-space overlay pass
    float layer = 0.0f;                  // order in the overlay pass and the layer sorts

private:
    void SetDefaults();
};
