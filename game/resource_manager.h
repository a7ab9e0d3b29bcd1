#pragma once
#include <cstdint>
#include <vector>

#include "engine/gui/font_menu_media.h"
#include "game/sound_table.h"

class CAnimation;
class CFont;
class CRenderMesh;
class CSound;

// Animation slots: "textures\animations\<name>#.tga" frame animations at 30
// images per second.
enum ResourceAnimation : int32_t {
    kAnimationPlayerCore,  // the unit's core, 20 images
    kAnimationSpark,       // 10 images
    kAnimationLoading,     // the loading screen, 10 images
    kAnimationFlash,       // 20 images
    kAnimationSlotCount
};

// Sphere slots: radius 0.5, untextured.
enum ResourceSphere : int32_t {
    kSphereCoarse,  // four subdivisions
    kSphereFine,    // five subdivisions
    kSphereSlotCount
};

// Textured mesh slots (a sprite quad of a texture or a sprite description), in
// the order kResourceMeshFiles names their files.
enum ResourceMesh : int32_t {
    kMeshCursor,
    kMeshSky,
    kMeshCursorSprite,
    kMeshMenuBox,
    kMeshMenuBox2,
    kMeshMenuBoxEditor,
    kMeshMenuArrow,
    kMeshMenuScrollbar,
    kMeshMakerLogo,
    kMeshProductLogo,  // refilled as 5 x 5 tiles after loading
    kMeshSkip,
    kMeshNoise1,
    kMeshNoise2,
    kMeshDrone,
    kMeshPolyNode,
    kMeshDoorBeam,
    kMeshFog,
    kMeshBotHair,
    kMeshIconDoor,
    kMeshIconTimer,
    kMeshIconExit,
    kMeshIconAnd,
    kMeshIconOr,
    kMeshIconNot,
    kMeshIconChangeBoth,
    kMeshIconChangeUp,
    kMeshIconChangeDown,
    kMeshIconDelay,
    kMeshIconExtender,
    kMeshIconSwitchOn,
    kMeshIconSwitchOff,
    kMeshIconScript,
    kMeshIconSpawner,
    kMeshIconPositionMarker,
    kMeshIconScriptOutput,
    kMeshIconSpawnTracker,
    kMeshIconPlayerStart,
    kMeshItemPowerLevel,
    kMeshItemSpeedBoost,
    kMeshItemDroneRage,
    kMeshItemRechargeBoost,
    kMeshIconFog,
    kMeshIconCheckpoint,
    kMeshIconMusic,
    kMeshIconPing,
    kMeshIconPlacing,      // the editor panel's icons: the placement row's mark
    kMeshIconToggleCheck,  // and the three highlight toggles' "on"
    kMeshIconToggleEye,
    kMeshIconToggleBox,
    kMeshBlack,
    kMeshWhite,
    kMeshInvisible,
    kMeshBodyParts,
    kMeshBodyPartsOutline,
    kMeshAura0,          // aura0 .. aura6
    kMeshAura10 = kMeshAura0 + 7,  // aura10 .. aura13: the textures of teams 0 .. 3
    kMeshTeam0 = kMeshAura10,
    kMeshMarker0 = kMeshAura10 + 4,
    kMeshMarker1,
    kMeshSlotCount
};

extern const char* const kResourceAnimationFiles[kAnimationSlotCount];
extern const int32_t kResourceAnimationImages[kAnimationSlotCount];
extern const char* const kResourceMeshFiles[kMeshSlotCount];
constexpr const char* kResourceFontTexture = "menufont.tga";
constexpr const char* kResourceFontDefinition = "menufont.fnt";

// One vertex of the product-logo tiles: position, normal, colour, texture
// coordinates (vertex format 338, 36 bytes).
struct LogoTileVertex {
    float x, y, z;
    float nx, ny, nz;
    uint32_t colour;  // ARGB
    float u, v;
};
static_assert(sizeof(LogoTileVertex) == 36);
constexpr int32_t kLogoTilesPerSide = 5;
constexpr int32_t kLogoTileVertexCount = kLogoTilesPerSide * kLogoTilesPerSide * 6;  // 150: 50 triangles
constexpr float kLogoWidth = 450.0f;   // world units
constexpr float kLogoHeight = 225.0f;

// The product logo as 5 x 5 tiles of two triangles each, tile (i, j)
// covering u i/5..(i+1)/5 and v j/5..(j+1)/5, so that it can be drawn apart.
std::vector<LogoTileVertex> MakeLogoTileVertices();

// The shared assets that more than one part draws or plays, loaded once when
// the game object starts and read from their fixed slots; nothing is loaded
// later and nothing unloaded before the game object goes. A slot whose object
// cannot be made stays null (every mesh without a renderer, every sound
// without a sound output).
class CResourceManager {
public:
    // Loads every slot in order, rebuilds the product logo as tiles, then
    // publishes g_ResourceManager and logs "RM initialized".
    CResourceManager();
    ~CResourceManager();
    CResourceManager(const CResourceManager&) = delete;
    CResourceManager& operator=(const CResourceManager&) = delete;

    // Deletes every slot's object and withdraws g_ResourceManager.
    void Release();
    // Refills the product-logo mesh with MakeLogoTileVertices.
    void BuildLogoTiles();

    CAnimation* animations[kAnimationSlotCount] = {};
    CRenderMesh* spheres[kSphereSlotCount] = {};
    CRenderMesh* meshes[kMeshSlotCount] = {};
    CSound* sounds[kSoundSlotCount] = {};  // the files of kSoundSlotFiles; the sound manager maps ids onto them
    CFont* font = nullptr;  // the bitmap font of every GUI and HUD text

    // The menus measure and draw their texts with the font through this.
    CFontMenuFont menuFont{nullptr};
};

// The resource manager once all its slots are loaded; null before and after.
extern CResourceManager* g_ResourceManager;

// A slot of g_ResourceManager; null while there is none.
CRenderMesh* GetResourceMesh(ResourceMesh slot);
// The mesh of the slot whose file is named so (as kResourceMeshFiles names
// it, e.g. "textures\\editor\\and.tga"); null for a name of no slot.
CRenderMesh* FindResourceMesh(const char* file);
CAnimation* GetResourceAnimation(ResourceAnimation slot);
