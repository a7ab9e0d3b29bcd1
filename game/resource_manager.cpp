/*
 * Loads the shared animations, meshes, sounds and fonts once and hands them out by slot number.
 * The constructor fills the slots, rebuilds the logo mesh as a grid of tiles and publishes the
 * object in g_ResourceManager as its last step before logging. The lookup functions go through
 * that pointer, so they answer null before that point and again once Release has begun. A slot is
 * tied to its file only by its index in the tables here, so tables and slot enums must keep the
 * same order.
 */
#include "game/resource_manager.h"

#include <cmath>
#include <cstring>

#include "engine/core/log.h"
#include "engine/render/animation.h"
#include "engine/render/font.h"
#include "engine/render/render_mesh.h"
#include "engine/render/renderer.h"
#include "engine/sound/sound.h"
#include "engine/sound/sound_device.h"

CResourceManager* g_ResourceManager = nullptr;

// The slot is not range-checked and must be below kMeshSlotCount. The answer can be null even with
// a manager, since meshes are made only when there is a renderer.
CRenderMesh* GetResourceMesh(ResourceMesh slot) { return g_ResourceManager ? g_ResourceManager->meshes[slot] : nullptr; }

// Linear search by exact text, so case and backslashes must match the table: "sprites/cursor.txt"
// finds nothing. A null file ends the loop at once, and a known file still gives null while no
// manager is published.
CRenderMesh* FindResourceMesh(const char* file) {
    for (int32_t slot = 0; file && slot < kMeshSlotCount; ++slot)
        if (std::strcmp(kResourceMeshFiles[slot], file) == 0)
            return GetResourceMesh(ResourceMesh(slot));
    return nullptr;
}

CAnimation* GetResourceAnimation(ResourceAnimation slot) {
    return g_ResourceManager ? g_ResourceManager->animations[slot] : nullptr;
}

// Each path is passed to DecodeAnimationPath with the number at the same index of
// kResourceAnimationImages, so an entry added to one table needs its partner in the other.
const char* const kResourceAnimationFiles[kAnimationSlotCount] = {
    "textures\\animations\\player\\core_#.tga",
    "textures\\animations\\spark\\spark#.tga",
    "textures\\animations\\loading\\loading_#.tga",
    "textures\\animations\\flash\\flash_#.tga",
};
const int32_t kResourceAnimationImages[kAnimationSlotCount] = {20, 10, 10, 20};

// The compiler refuses too many entries but not too few: a missing one leaves a null pointer at
// the end, which FindResourceMesh would hand to strcmp. Inserting in the middle shifts every later
// slot.
const char* const kResourceMeshFiles[kMeshSlotCount] = {
    "textures\\GUI\\cursor.tga",
    "textures\\background\\sky1.tga",
    "sprites\\cursor.txt",
    "sprites\\menubox.txt",
    "sprites\\menubox2.txt",
    "sprites\\menuboxEditor.txt",
    "sprites\\menuarrow.txt",
    "sprites\\menuscrollbar.txt",
    "textures\\GUI\\MakerLogo.tga",
    "textures\\GUI\\KPLogo.tga",
    "textures\\GUI\\skip.tga",
    "textures\\GUI\\noise1.tga",
    "textures\\GUI\\noise2.tga",
    "textures\\drone.tga",
    "textures\\editor\\polyNode.tga",
    "textures\\effects\\door.tga",
    "textures\\effects\\fog_alphafixed.tga",
    "textures\\effects\\botHair.tga",
    "textures\\editor\\door.tga",
    "textures\\editor\\timer.tga",
    "textures\\editor\\exit.tga",
    "textures\\editor\\and.tga",
    "textures\\editor\\or.tga",
    "textures\\editor\\not.tga",
    "textures\\editor\\changeDetectorBoth.tga",
    "textures\\editor\\changeDetectorUp.tga",
    "textures\\editor\\changeDetectorDown.tga",
    "textures\\editor\\delay.tga",
    "textures\\editor\\extender.tga",
    "textures\\editor\\switchOn.tga",
    "textures\\editor\\switchOff.tga",
    "textures\\editor\\scriptElement.tga",
    "textures\\editor\\spawner.tga",
    "textures\\editor\\posMarker.tga",
    "textures\\editor\\scriptOutput.tga",
    "textures\\editor\\spawnTracker.tga",
    "textures\\animations\\player\\core_8.tga",
    "textures\\items\\powerLevel.tga",
    "textures\\items\\speedBoost.tga",
    "textures\\items\\droneRage.tga",
    "textures\\items\\rechargeBoost.tga",
    "textures\\editor\\fog.tga",
    "textures\\editor\\checkpoint.tga",
    "textures\\editor\\music.tga",
    "textures\\editor\\ping.tga",
    "textures\\editor\\placing.tga",
    "textures\\editor\\toggleCheck.tga",
    "textures\\editor\\toggleEye.tga",
    "textures\\editor\\toggleBox.tga",
    "textures\\black.tga",
    "textures\\white.tga",
    "textures\\invisible.tga",
    "textures\\bodyparts.tga",
    "textures\\bodypartsOC.tga",
    "textures\\aura\\aura0.tga",
    "textures\\aura\\aura1.tga",
    "textures\\aura\\aura2.tga",
    "textures\\aura\\aura3.tga",
    "textures\\aura\\aura4.tga",
    "textures\\aura\\aura5.tga",
    "textures\\aura\\aura6.tga",
    "textures\\aura\\aura10.tga",
    "textures\\aura\\aura11.tga",
    "textures\\aura\\aura12.tga",
    "textures\\aura\\aura13.tga",
    "textures\\aura\\marker0.tga",
    "textures\\aura\\marker1.tga",
};

std::vector<LogoTileVertex> MakeLogoTileVertices() {
    std::vector<LogoTileVertex> vertices;
    vertices.reserve(kLogoTileVertexCount);
    const float step = 1.0f / float(kLogoTilesPerSide);
    // Texture v runs downwards while y runs upwards, hence 0.5 - v. The normals lean outwards from
    // the centre, so the flat logo can be lit as if slightly curved: the centre gets (0, 0, -1)
    // and the top left corner about (-0.41, 0.41, -0.82). The length is at least 1, so the
    // division cannot meet zero.
    auto vertex = [&vertices](float u, float v) {
        const float nx = u - 0.5f, ny = 0.5f - v, nz = -1.0f;
        const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
        vertices.push_back({(u - 0.5f) * kLogoWidth, (0.5f - v) * kLogoHeight, 0.0f, nx / length, ny / length,
                            nz / length, 0xFFFFFFFFu, u, v});
    };
    for (int32_t i = 0; i < kLogoTilesPerSide; i++) {
        for (int32_t j = 0; j < kLogoTilesPerSide; j++) {
            // Neighbouring tiles compute their common border from the same integer, so its
            // coordinates are identical and no gap can open between them.
            const float u0 = float(i) * step, u1 = float(i + 1) * step;
            const float v0 = float(j) * step, v1 = float(j + 1) * step;
            // The winding of the engine's sprite quads: bottom left, top left, top right.
            vertex(u0, v1);
            vertex(u0, v0);
            vertex(u1, v0);
            // The second triangle repeats the two corners of the diagonal and keeps the same
            // winding. Without an index list, each tile costs six vertices.
            vertex(u1, v0);
            vertex(u1, v1);
            vertex(u0, v1);
        }
    }
    return vertices;
}

CResourceManager::CResourceManager() {
    for (int32_t i = 0; i < kAnimationSlotCount; i++)
        animations[i] = DecodeAnimationPath(kResourceAnimationFiles[i], 0, kResourceAnimationImages[i], 30);
    // Meshes live in the renderer's lists: without one none can be made.
    const bool canMakeMeshes = GetRenderer() != nullptr;
    // Without a renderer the mesh and sphere slots are left untouched, as are the sound slots
    // without an audio device. They must therefore start as null: BuildLogoTiles tests for that,
    // and Release deletes whatever pointer it finds.
    if (canMakeMeshes) {
        spheres[kSphereCoarse] = CRenderMesh::BuildSphere(0.5f, 4, nullptr, MeshKind::Static);
        spheres[kSphereFine] = CRenderMesh::BuildSphere(0.5f, 5, nullptr, MeshKind::Static);
        for (int32_t i = 0; i < kMeshSlotCount; i++)
            meshes[i] = new CRenderMesh(kResourceMeshFiles[i]);
    }
    // A sound keeps its buffers on the output: without one none can be made.
    if (EngineAudioDevice())
        for (int32_t i = 0; i < kSoundSlotCount; i++)
            sounds[i] = new CSound(kSoundSlotFiles[i]);
    font = new CFont;
    font->Load(kResourceFontTexture, kResourceFontDefinition);
    // Built from the font pointer, which is why Release replaces menuFont before it deletes the
    // font.
    menuFont = CFontMenuFont(font);
    // Has to follow the mesh loop, because it reworks the logo mesh made there.
    BuildLogoTiles();
    g_ResourceManager = this;
    LogMessage("RM initialized");
}

CResourceManager::~CResourceManager() { Release(); }

// Can be called more than once: each pointer becomes null after its delete, so the destructor's
// later call finds nothing left to free.
void CResourceManager::Release() {
    // Unpublished before anything is deleted, so lookups answer null and not a dying object. The
    // comparison keeps another manager's registration intact if one has taken over the global.
    if (g_ResourceManager == this)
        g_ResourceManager = nullptr;
    // The loop variable is a reference to the pointer, so that the null is stored in the array and
    // not in a copy.
    for (CAnimation*& animation : animations) {
        delete animation;
        animation = nullptr;
    }
    for (CRenderMesh*& sphere : spheres) {
        delete sphere;
        sphere = nullptr;
    }
    for (CRenderMesh*& mesh : meshes) {
        delete mesh;
        mesh = nullptr;
    }
    for (CSound*& sound : sounds) {
        delete sound;
        sound = nullptr;
    }
    menuFont = CFontMenuFont(nullptr);
    delete font;
    font = nullptr;
}

// Replaces the logo's geometry with the tile grid and keeps its texture. Without a mesh or texture
// it returns before changing anything.
void CResourceManager::BuildLogoTiles() {
    CRenderMesh* logo = meshes[kMeshProductLogo];
    if (!logo || !logo->texture)
        return;
    const std::vector<LogoTileVertex> vertices = MakeLogoTileVertices();
    const uint32_t size = uint32_t(vertices.size() * sizeof(LogoTileVertex));
    // Format and stride describe the same vertex to the renderer, so a change to LogoTileVertex
    // needs a matching format here and in EnsureCapacity.
    logo->vertexFormat = kGfxFvfPosNormalDiffuseTex;
    logo->stride = sizeof(LogoTileVertex);
    // Zero until the upload is done: if EnsureCapacity fails, the mesh claims no triangles, where
    // the old count would no longer fit the new stride.
    logo->triangleCount = 0;
    if (!logo->EnsureCapacity(size, kGfxFvfPosNormalDiffuseTex))
        return;
    logo->Upload(vertices.data(), size, 1);
    // Three vertices make a triangle, so each tile of six counts as two.
    logo->triangleCount = uint32_t(vertices.size() / 3);
}
