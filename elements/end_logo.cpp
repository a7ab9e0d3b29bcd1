#include "elements/end_logo.h"

#include "elements/element_types.h"
#include "engine/core/random.h"
#include "engine/core/state_hasher.h"
#include "engine/render/graphic_object.h"
#include "game/playstate.h"
#include "game/resource_manager.h"
#include "game/screen_overlay.h"
#include "game/sound_manager.h"

namespace {

constexpr int32_t kNoiseSound = 43;
constexpr float kNoiseVolume = 0.6f;
constexpr int32_t kLogoSound = 44;
constexpr float kLogoVolume = 0.75f;
constexpr float kScreenHeight = 1000.0f;
constexpr float kNoiseLayer = 50.0f;
constexpr float kLogoLayer = 55.0f;

// The noise's alpha at frames 1..14, in pairs; 0 hides it.
constexpr float kNoiseAlphas[kEndLogoNoiseFrames] = {0.7f, 0.7f, 0.0f, 0.0f, 0.3f, 0.3f, 0.0f,
                                                     0.0f, 0.9f, 0.9f, 0.0f, 0.0f, 0.4f, 0.4f};

CRenderMesh* Mesh(int32_t slot) { return g_ResourceManager ? g_ResourceManager->meshes[slot] : nullptr; }

}  // namespace

CEnEndLogo::CEnEndLogo(NX_CScriptEngine* engine, uint32_t id, const Vec3& position, std::string name,
                       const Vec3* direction, uint32_t noSpawnAnimation, uint32_t presetHolder)
    : CEnemy(engine, id, position, std::move(name), direction, 0, nullptr, noSpawnAnimation, presetHolder) {
    elementType = kElementEndLogo;
    const float w = GuiHalfWidth();
    noise = MakeScreenOverlay(kMeshNoise1, Vec3{}, Vec3{2.0f * w, kScreenHeight, 1.0f}, kNoiseLayer, true);
    logo = MakeScreenOverlay(kMeshProductLogo, Vec3{}, Vec3{1.0f, 1.0f, 1.0f}, kLogoLayer, true);
    // A picture on the screen, nothing in the level to touch.
    flags |= kEnemyFlagIgnoresHits | kEnemyFlagPlacedAnywhere;
    graphic->DisablePhysics();
}

CEnEndLogo::~CEnEndLogo() {
    delete noise;
    delete logo;
}

void CEnEndLogo::UpdateClass() {
    ++frame;
    if (frame == 1 && g_SoundManager)
        g_SoundManager->PlaySound(kNoiseSound, kNoiseVolume, nullptr, 0);
    const float noiseAlpha = frame >= 1 && frame <= kEndLogoNoiseFrames ? kNoiseAlphas[frame - 1] : 0.0f;
    noise->alpha = noiseAlpha;
    noise->visible = noiseAlpha != 0.0f ? 1 : 0;
    if (noise->visible)
        noise->mesh = Mesh(TableRandomInt(2) == 0 ? kMeshNoise1 : kMeshNoise2);

    if (frame == kEndLogoSoundFrame && g_SoundManager)
        g_SoundManager->PlaySound(kLogoSound, kLogoVolume, nullptr, 0);
    logo->alpha = frame >= kEndLogoFirstFrame && frame <= kEndLogoLastFrame ? 1.0f : 0.0f;
    logo->visible = logo->alpha != 0.0f ? 1 : 0;

    if (frame >= kEndLogoLevelEndFrame && g_Playstate && !dead) {
        // The closing sequence ends the level as won.
        g_Playstate->EndLevel(kEndWin, 0, nullptr);
        dead = 1;
    }
}

// The frame count ends the level. Leaves out the noise and logo pictures,
// which only draw (the noise's picks come from the table random).
void CEnEndLogo::HashOwnState(StateHasher& hasher) const { hasher.I32(frame); }
