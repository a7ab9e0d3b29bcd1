/*
 * Runs a bonus pick-up from its appearance to its end, one Update per frame. Update chooses the
 * phase from appearCounter and taken: Appear grows the item in, Wait lets it pulse, drift home and
 * look for a unit, and Vanish shrinks it out with rings and a popup. Wait saves the size and
 * opacity at the moment of taking, and Vanish fades from them. Finally finished is set, which
 * marks the item as done.
 */
#include "game/kelto_item.h"

#include <cstdio>

#include "elements/labels.h"
#include "elements/popup_text.h"
#include "engine/core/random.h"
#include "engine/maths/angle.h"
#include "engine/maths/transcendental.h"
#include "engine/render/effect.h"
#include "engine/render/graphic_object.h"
#include "files/game_colours.h"
#include "game/batch_object.h"
#include "game/game.h"
#include "game/kelto_unit.h"
#include "game/line_of_sight.h"
#include "game/particle_manager.h"
#include "game/playstate.h"
#include "game/resource_manager.h"
#include "game/sound_manager.h"

const float kBonusItemColour[4][4] = {
    {0.3f, 1.0f, 0.25f, 1.0f},
    {0.2f, 0.25f, 1.0f, 1.0f},
    {1.0f, 0.1f, 0.1f, 1.0f},
    {1.0f, 0.75f, 0.33f, 1.0f},
};

namespace {
// Equals kWaitScale * 1.0825, the peak of the pulse in Wait. The phase starts at kHalfPi, where
// the sine is 1, so the size passes from Appear to Wait without a visible jump. Changing one of
// these values means changing the others.
constexpr float kAppearScale = 33.01625f;
constexpr int32_t kAppearRingFrame = 12;
constexpr float kWaitScale = 30.5f;
constexpr float kPulseStep = 0.04f;
constexpr float kPulseFade = 0.99375f;
constexpr float kSparkleChance = 0.11f;
constexpr float kDriftHome = 0.085f;
constexpr float kAttractReach = 60.0f;
constexpr float kAttractPull = 25.0f;
constexpr float kTakeReach = 1.85f;  // in unit body radii
constexpr float kSoundVolume = 0.7f;
constexpr int32_t kVanishRingFrame = 6;
constexpr float kBounceLoss = 0.875f;
constexpr float kSpinRate = 0.02f;
// Pick-up sound by kind; Level Up has its own sound in the unit's level change.
constexpr int32_t kTakeSound[4] = {-1, 26, 27, 28};

// Guards the lookups in the colour, mesh and sound tables, which have entries for kinds 0 to 3
// only.
bool KnownKind(uint32_t kind) { return kind < 4; }

CParticleManager* Particles() { return g_Game ? g_Game->particleManager : nullptr; }

void Ring(const CGraphicObject* at, const Rgba& colour, float scale) {
    const float rgba[4] = {colour.r, colour.g, colour.b, colour.a};
    if (CParticleManager* particles = Particles())
        particles->SpawnEffect(at, kEffectShockRing, rgba, scale);
}
}  // namespace

// A null position puts the item's home at the origin. An unknown kind still makes an item, with a
// null mesh and in white.
CKeltoItem::CKeltoItem(CEnPowerUpSpawner* spawner, uint32_t bonusKind, const Vec3* position)
    : CPowerUp(spawner), kind(bonusKind), home(position ? *position : Vec3{}), phase(kHalfPi), secondPhase(kHalfPi) {
    CRenderMesh* texture =
        g_ResourceManager && KnownKind(kind) ? g_ResourceManager->meshes[kMeshItemPowerLevel + int32_t(kind)] : nullptr;
    graphic = new CGraphicObject(texture);
    graphic->position = home;
    // Only x and y are animated later, so z has to start at its final 1.
    graphic->scale = Vec3{0.0f, 0.0f, 1.0f};
    graphic->collisionMode = 0;
    graphic->EnablePhysics();
    graphic->visible = 1;
    graphic->bounceLoss = kBounceLoss;
    graphic->maxSpeed = 0.0f;
    // A spin rate, not a push: it keeps turning.
    graphic->angularVelocity.z = kSpinRate;
    graphic->angularDamping = 0.0f;
    ApplyObjectEffect(graphic, "shader\\colorize.fx", kEffectIdColorize);
    float colour[4];
    Colour(colour);
    graphic->colorRed = colour[0], graphic->colorGreen = colour[1], graphic->colorBlue = colour[2];
    graphic->alpha = 0.0f;
}

CKeltoItem::~CKeltoItem() { delete graphic; }

void CKeltoItem::Colour(float out[4]) const {
    for (int32_t i = 0; i < 4; ++i)
        out[i] = KnownKind(kind) ? kBonusItemColour[kind][i] : 1.0f;
}

void CKeltoItem::Update() {
    // Units are searched in Wait alone, so an item cannot be taken while it is still appearing.
    if (appearCounter < kItemAppearFrames)
        Appear();
    else if (!taken)
        Wait();
    else
        Vanish();
}

void CKeltoItem::Appear() {
    ++appearCounter;
    // A quarter of a sine wave: quick at first and flat at the end. Halfway through the frames t
    // is about 0.707, and on the last one it is 1.
    const float t = Sine(float(appearCounter) / float(kItemAppearFrames) * kHalfPi);
    graphic->alpha = t;
    graphic->scale.x = graphic->scale.y = t * kAppearScale;
    if (appearCounter == kAppearRingFrame) {
        float c[4];
        Colour(c);
        const Rgba lifted = ShiftColorValue(c[0], c[1], c[2], c[3], 0.125f);
        Ring(graphic, ShiftColorSaturation(lifted.r, lifted.g, lifted.b, lifted.a, 0.15f), 9.0f);
    }
}

void CKeltoItem::Wait() {
    if (finished || !g_Playstate)
        return;
    // The amplitude sets the speed of the pulse, not its size. At 1 the phase moves 0.04 per
    // frame, so a pulse lasts about 157 frames; at 2 it lasts half as long.
    phase += pulseAmplitude * kPulseStep;
    if (phase >= kTwoPi)
        phase -= kTwoPi;
    ++aliveCounter;
    // A faster pulse loses 0.625% per frame and settles at exactly 1; values below 1 are left
    // alone.
    if (pulseAmplitude > 1.0f) {
        pulseAmplitude *= kPulseFade;
        if (pulseAmplitude < 1.0f)
            pulseAmplitude = 1.0f;
    }
    // The scale swings between about 27.98 and 33.02, the alpha between 0.848 and 1.
    const float s = Sine(phase);
    graphic->scale.x = graphic->scale.y = (s * 0.0825f + 1.0f) * kWaitScale;
    graphic->alpha = s * 0.076f + 0.924f;
    Sparkle();

    Vec3& position = graphic->position;
    // Works like a spring: 8.5% of the offset is added to the velocity each frame, so an item 10
    // units from home gains 0.85.
    if (position.x != home.x || position.y != home.y || position.z != home.z)
        graphic->velocity = Vec3Add(graphic->velocity, Vec3Scale(Vec3Sub(home, position), kDriftHome));

    for (int32_t i = 0; i < g_Playstate->units.GetCount(); ++i) {
        CKeltoUnit* unit = g_Playstate->units.Get<CKeltoUnit>(i);
        if (!unit->body || !unit->CanTakePowerUp(int32_t(kind)))
            continue;
        const Vec3& at = unit->body->position;
        const float dx = at.x - position.x, dy = at.y - position.y;
        const float d = FastLength2D(dx, dy);
        const float reach = kTakeReach * unit->body->radius;
        if (d >= reach && d < kAttractReach) {
            // From the item to the unit: no pull through a wall.
            if (CNavMap::IsLineClear(g_Playstate, position, at, 0)) {
                // The pull weakens linearly to 0 at 60 units. At distance 30 it adds 0.5 * 25 =
                // 12.5 to the velocity, as dividing by d reduces the offset to a direction. In
                // this branch d is at least reach, which keeps it above zero for a body with a
                // positive radius.
                const float pull = (1.0f - d / kAttractReach) * kAttractPull / d;
                graphic->velocity.x += dx * pull;
                graphic->velocity.y += dy * pull;
            }
        } else if (d < reach && CNavMap::IsLineClear(g_Playstate, position, at, 0)) {
            // The unit can still refuse, and the search then goes on. The first unit that accepts
            // ends it, so list order decides between two units in reach.
            taken = unit->ApplyPowerUp(this);
            if (!taken)
                continue;
            const int32_t sound = KnownKind(kind) ? kTakeSound[kind] : -1;
            if (sound >= 0 && g_SoundManager)
                g_SoundManager->PlaySound(sound, kSoundVolume, &position, 0);
            // The item may be taken at any point of its pulse, so Vanish needs the current values
            // to start without a jump.
            savedScale = graphic->scale.x;
            savedOpacity = graphic->alpha;
            return;
        }
    }
}

void CKeltoItem::Sparkle() {
    // Lets a particle through on roughly one call in nine.
    if (TableRandomFloat(1.0f) >= kSparkleChance)
        return;
    const float a = TableRandomFloat(kTwoPi);
    // One angle serves both the starting point and the velocity, so the particle leaves the item
    // straight outwards.
    const float c = Cosine(a), s = Sine(a);
    const float out = 0.34f * graphic->scale.x;
    const float speed = 0.25f + TableRandomFloat(0.1f);
    float colour[4];
    Colour(colour);
    for (int32_t i = 0; i < 3; ++i)
        colour[i] += TableRandomFloatCentered(0.2f);
    const int32_t life = 50 + TableRandomInt(15);
    const float size = 1.5f + TableRandomFloat(2.0f);
    CParticleManager* particles = Particles();
    // A record is requested only when there is a manager to receive it, so none is left behind.
    ParticleRecord* record = particles ? NewParticleRecord() : nullptr;
    if (!record)
        return;
    const Vec3& p = graphic->position;
    InitParticle(record, p.x + out * c, p.y + out * s, p.z, speed * c, speed * s, colour, life, size, 0.97f);
    particles->AddParticle(record);
}

void CKeltoItem::Vanish() {
    ++vanishCounter;
    if (vanishCounter > kItemVanishFrames) {
        // Sets the flag only; the item does not delete itself.
        finished = 1;
        return;
    }
    if (vanishCounter < kItemVanishFrames) {
        // Falls quickly at first and flattens towards 0, the reverse of the curve in Appear.
        const float f = 1.0f - Sine(float(vanishCounter) / float(kItemVanishFrames) * kHalfPi);
        graphic->alpha = savedOpacity * f;
        graphic->scale.x = graphic->scale.y = savedScale * f;
    }
    float c[4];
    Colour(c);
    if (vanishCounter == kVanishRingFrame) {
        Ring(graphic, ShiftColorSaturation(c[0], c[1], c[2], c[3], 0.15f), 4.5f);
        Ring(graphic, ShiftColorValue(c[0], c[1], c[2], c[3], 0.15f), 10.0f);
    }
    // The counter is 1 on a single call, so one popup appears per item, ahead of the rings at
    // frame 6.
    if (vanishCounter != 1 || !g_Playstate)
        return;
    char text[kPopupTextSize];
    if (kind == uint32_t(kBonusDrones)) {
        // A value of 3 gives "+3 Drones", while 0 leaves the popup out.
        if (shownValue == 0)
            return;
        std::snprintf(text, sizeof text, "+%d Drones", int(shownValue));
    } else {
        std::snprintf(text, sizeof text, "%s", GetBonusName(int32_t(kind)).c_str());
    }
    auto* popup = new CPopupText(kPopupLong, text, c, graphic->position);
    // When the list does not accept the popup it still belongs to this method, and would leak
    // without the delete.
    if (!g_Playstate->popupTexts.Add(popup))
        delete popup;
}
