/*
 * Carries a graphic object from construction to drawing. Each constructor runs SetDefaults, which
 * counts the object and files it in the engine's object list; the destructor undoes both and takes
 * the body out of the physics. Draw builds the world matrix, hands it to the installed renderer
 * and then ticks the animation. The shared state is g_Engine and the renderer pointer, and either
 * may be null.
 */
#include "engine/render/graphic_object.h"

#include <cstring>
#include <new>

#include "engine/core/engine.h"
#include "engine/core/ptr_array.h"
#include "engine/physics/physics_engine.h"

int32_t g_GraphicObjectCount = 0;

namespace {

// Borrowed: nothing here deletes it, so whoever installs a renderer must replace it or set null
// before destroying it.
IGraphicObjectRenderer* s_renderer = nullptr;

NX_IPhysicsEngine* EnginePhysics() {
    return g_Engine ? g_Engine->physics : nullptr;
}

// Graphic objects the engine's pool holds at most (about 20 MB); more come from the heap.
constexpr size_t kPooledGraphicObjects = 65536;

// A stretch factor up to this draws unstretched, so a factor that has decayed
// to about 1 costs no matrix work.
constexpr float kStretchThreshold = 1.01f;

}  // namespace

void SetGraphicObjectRenderer(IGraphicObjectRenderer* renderer) {
    s_renderer = renderer;
}

IGraphicObjectRenderer* GetGraphicObjectRenderer() {
    return s_renderer;
}

void CEngine::AddGraphicObject(CGraphicObject* object) {
    if (!objectList)
        return;
    // Read before Add, because the new entry lands at the end: with 7 objects listed, the next one
    // gets slot 7.
    const int32_t index = objectList->GetCount();
    if (!objectList->Add(object))
        return;  // the list could not grow: the object stays unlisted (index -1)
    object->listIndex = index;
}

void CEngine::RemoveGraphicObject(CGraphicObject* object) {
    // The level may file a body whose physics flag is off; the physics holds
    // it during its step all the same, so it hears of that one leaving too.
    if (physics && (object->physicsEnabled == 1 || object->collisionMode != 0))
        physics->RemoveBody(object);
    if (!objectList)
        return;
    const int32_t index = object->listIndex;
    // An unlisted object (-1), or an index whose slot holds another object, leaves the list
    // untouched.
    if (index < 0 || index >= objectList->GetCount() || objectList->GetAt(index) != object)
        return;
    const int32_t last = objectList->GetCount() - 1;
    // RemoveAtUnordered fills the hole with the last entry, so that entry learns its new slot
    // first. With 5 objects and index 1, the object in slot 4 gets listIndex 1 and moves there.
    objectList->Get<CGraphicObject>(last)->listIndex = index;
    objectList->RemoveAtUnordered(index);
    // Must follow the line that renumbers the last entry: when this object is itself the last,
    // that line has just written its old index back.
    object->listIndex = -1;
}

void DeleteGraphicObject(CGraphicObject* object) {
    delete object;
}

// The pool is made at the first allocation that finds an engine. An ordinary operator new may not
// return null, so failure becomes bad_alloc and no constructor runs.
void* CGraphicObject::operator new(size_t bytes) {
    CObjectPool* pool = nullptr;
    if (g_Engine) {
        if (!g_Engine->graphicObjectPool)
            g_Engine->graphicObjectPool = std::make_unique<CObjectPool>(sizeof(CGraphicObject), kPooledGraphicObjects);
        pool = g_Engine->graphicObjectPool.get();
    }
    void* object = CObjectPool::Allocate(pool, bytes);
    if (!object)
        throw std::bad_alloc();
    return object;
}

// Only the pointer is passed on, so an object can be released whether or not g_Engine is still
// set.
void CGraphicObject::operator delete(void* object) {
    CObjectPool::Release(object);
}

CGraphicObject::CGraphicObject() {
    SetDefaults();
}

CGraphicObject::CGraphicObject(CRenderMesh* renderMesh) {
    SetDefaults();
    mesh = renderMesh;
    visible = renderMesh ? 1 : 0;
}

CGraphicObject::CGraphicObject(CAnimation* source) {
    SetDefaults();
    // Without a source or an installed renderer the object has no mesh and starts invisible. The
    // animation pointer is kept, but installing a renderer later does not fill in the mesh.
    if (source && s_renderer)
        mesh = s_renderer->GetAnimationMesh(source);
    visible = mesh ? 1 : 0;
    animation = source;
}

// Run exactly once per construction, since it also raises the live count and lists the object;
// calling it again to reset an object would list it twice.
void CGraphicObject::SetDefaults() {
    position = {0.0f, 0.0f, 0.0f};
    scale = {1.0f, 1.0f, 1.0f};
    axisX = {1.0f, 0.0f, 0.0f};
    axisY = {0.0f, 1.0f, 0.0f};
    axisZ = {0.0f, 0.0f, 1.0f};
    physicsEnabled = 0;
    collisionMode = 0;
    filterFlags = 0;
    isStatic = 0;
    group = 0;
    shape = 0;
    velocity = {};
    angularVelocity = {};
    scaleRate = {};
    angularDamping = 0.04f;
    linearDamping = 0.04f;
    scaleRateDamping = 0.04f;
    maxSpeed = -1.0f;
    mass = 1.0f;
    radius = 1.0f;
    bounceLoss = 0.0f;
    typeId = 9999999;
    userData = 0;

    g_GraphicObjectCount++;
    // The object is in the list from here on, before the calling constructor has set mesh and
    // visible and before any derived constructor has run.
    if (g_Engine)
        g_Engine->AddGraphicObject(this);
}

// Derived destructors have already finished when the object leaves the list, so the removal may
// rely only on members of this class and its base.
CGraphicObject::~CGraphicObject() {
    g_GraphicObjectCount--;
    delete paramBlock;
    paramBlock = nullptr;
    if (g_Engine)
        g_Engine->RemoveGraphicObject(this);
}

void CGraphicObject::SetTransform(float ax, float ay, float az) {
    // Most objects of the level plane turn about z only (every drone, every frame).
    if (ax == 0.0f && ay == 0.0f) {
        SetRotationZ(az);
        return;
    }
    // Rotate turns the axes as they stand, so they go back to identity first; otherwise each call
    // would add to the previous orientation.
    axisX = {1.0f, 0.0f, 0.0f};
    axisY = {0.0f, 1.0f, 0.0f};
    axisZ = {0.0f, 0.0f, 1.0f};
    Rotate(ax, ay, az);
}

// When the physics is already on, the descriptor is ignored too, so parameters of a live body have
// to be changed through its fields.
void CGraphicObject::EnablePhysics(const PhysicsBodyDesc* desc) {
    if (physicsEnabled == 1)
        return;
    physicsEnabled = 1;
    // AddBody sees the parameters the object had before the call; the descriptor's values are
    // copied only afterwards.
    if (NX_IPhysicsEngine* physics = EnginePhysics())
        physics->AddBody(this);
    if (!desc)
        return;
    shape = desc->shape;
    angularDamping = desc->angularDamping;
    linearDamping = desc->linearDamping;
    scaleRateDamping = desc->scaleRateDamping;
    maxSpeed = desc->maxSpeed;
    bounceLoss = desc->bounceLoss;
    collisionMode = desc->collisionMode;
    isStatic = desc->isStatic;
}

// The body parameters stay as they were. An object with a nonzero collisionMode therefore gets
// another RemoveBody call when it is destroyed.
void CGraphicObject::DisablePhysics() {
    if (physicsEnabled != 1)
        return;
    physicsEnabled = 0;
    if (NX_IPhysicsEngine* physics = EnginePhysics())
        physics->RemoveBody(this);
}

void CGraphicObject::SetPhysics(uint32_t on) {
    if (on == physicsEnabled)
        return;
    if (on == 1) {
        physicsEnabled = 1;
        if (NX_IPhysicsEngine* physics = EnginePhysics())
            physics->AddBody(this);
    } else if (on == 0) {
        DisablePhysics();
    }
}

// Clearing sets count to 0, which drops every earlier name and value. If the allocation fails
// paramBlock stays null, so callers must test it before writing.
void CGraphicObject::EnsureParamBlock() {
    if (!paramBlock) {
        paramBlock = new (std::nothrow) EffectParamBlock;
        if (!paramBlock)
            return;
    }
    std::memset(paramBlock, 0, sizeof *paramBlock);
}

void CGraphicObject::AdvanceAnimation() {
    if (!animation || animationPaused || !s_renderer)
        return;
    frameTick++;
    // With 3 frames per image, the first two calls stop here with frameTick 1 and 2; the third
    // moves to the next image and restarts the count.
    if (frameTick < s_renderer->GetAnimationFramesPerImage(animation))
        return;
    frameIndex++;
    frameTick = 0;
    if (frameIndex >= s_renderer->GetAnimationFrameCount(animation))
        frameIndex = 0;
}

void CGraphicObject::ComputeWorldMatrix(Matrix4& out) const {
    Matrix4 rotation;
    GetRotationMatrix(rotation);
    // Matrix4Multiply(self, arg) is arg x self: this is scale, then rotation.
    Matrix4 world = Matrix4Multiply(rotation, MatrixScaling(scale));

    if (stretchMode != 0 && stretchFactor > kStretchThreshold) {
        const float f = stretchFactor;
        // Mode 1 narrows the body across the stretch as it lengthens: a factor of 2 gives 1 / (1 *
        // 0.15 + 1), about 0.87. Other nonzero modes keep the full width.
        const float cross = stretchMode == 1 ? 1.0f / ((f - 1.0f) * 0.15f + 1.0f) : 1.0f;
        const Matrix4 squash = MatrixScaling({f, cross, 1.0f});
        // For row vectors this turns the stretch direction (cos, sin) onto the x axis, where
        // squash applies its length factor.
        const Matrix4 turn{{stretchCos, -stretchSin, 0.0f, 0.0f,
                            stretchSin, stretchCos, 0.0f, 0.0f,
                            0.0f, 0.0f, 1.0f, 0.0f,
                            0.0f, 0.0f, 0.0f, 1.0f}};
        Matrix4 turnBack;
        // A zero stretch direction has no inverse and no axis to stretch along.
        if (MatrixInverse(&turnBack, nullptr, turn)) {
            // Reads as turn, squash, turn back. It is applied after scale and rotation, so the
            // stretch direction is fixed in the world and does not turn with the object.
            const Matrix4 stretch = Matrix4Multiply(turnBack, Matrix4Multiply(squash, turn));
            world = Matrix4Multiply(stretch, world);
        }
    }

    // Translation comes last, so neither the scale nor the stretch shifts the object's position.
    Matrix4 translation = MatrixIdentity();
    translation.m[12] = position.x;
    translation.m[13] = position.y;
    translation.m[14] = position.z;
    out = Matrix4Multiply(translation, world);
}

// The visible flag is not tested here, so a caller that honours it must check before calling.
void CGraphicObject::Draw() {
    if (!mesh || !s_renderer || s_renderer->GetTriangleCount(mesh) == 0)
        return;
    Matrix4 world;
    ComputeWorldMatrix(world);
    s_renderer->DrawObjectMesh(this, world);
    // Ticked after the submission, so a new object shows image 0 before its first tick. An object
    // that is not drawn does not advance.
    AdvanceAnimation();
}
