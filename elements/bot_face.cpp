/*
 * Gives a bot its expression: a row of the emotion table becomes target values, each tick eases
 * the shown values toward them, and the result is drawn as eyes into two textures. Setting an
 * emotion refills the animators; the tick then runs blinks, glances and the gaze, and writes the
 * shown values into the face object's parameter block. Drawing uses the same shown values plus the
 * mouth value held in that block. The animators' glance list must exist before an emotion is
 * applied or a tick runs.
 */
#include <cstring>

#include "elements/bot.h"
#include "engine/core/random.h"
#include "engine/maths/picking.h"
#include "engine/render/effect.h"
#include "engine/render/graphic_object.h"
#include "engine/render/render_mesh.h"
#include "engine/render/render_target.h"
#include "engine/render/renderer.h"
#include "game/game.h"
#include "game/particle_manager.h"

// A row's place is its emotion index. ApplyEmotion copies only the rows before kBotEmotionNone, so
// a new mood belongs before the empty row, and the index constants must move with it. The glance
// count must match the pairs given, six at most.
const BotEmotion kBotEmotions[kBotEmotionCount] = {
    {"neutral", 0.180f, 0.115f, 0.474f, 0.658f, 264, 488, 0.0f, 60, 0.5f, 0, {}},
    {"angry", 0.237f, 0.113f, 0.416f, 0.522f, 593, 70, 0.01f, 90, 0.5f, 2, {{0, 0.3f}, {0, -0.3f}}},
    {"scared", 0.188f, 0.113f, 0.302f, 0.627f, 271, 16, 0.01f, 60, 0.5f, 2, {{-1, 0}, {1, 0}}},
    {"excited", 0.214f, 0.115f, 0.280f, 0.541f, 100, 50, 0.02f, 50, 0.6f, 4,
     {{0.3f, 0.1f}, {-0.3f, 0.1f}, {0.3f, -0.1f}, {-0.3f, -0.1f}}},
    {"happy", 0.214f, 0.115f, 0.280f, 0.541f, 264, 488, 0.0f, 60, 0.5f, 0, {}},
    {"crazy", 0.214f, 0.097f, 0.280f, 0.541f, 50, 25, 0.03f, 30, 0.6f, 6,
     {{-1, 0}, {1, 0}, {-1, -0.7f}, {1, 0.7f}, {1, -0.7f}, {-1, 0.7f}}},
    {"sleepy", 0.189f, 0.088f, 0.526f, 0.608f, 439, 586, 0.005f, 120, 0.15f, 1, {{0, -0.3f}}},
    {"skeptic", 0.225f, 0.111f, 0.322f, 0.520f, 811, 83, 0.0f, 60, 0.5f, 0, {}},
    {"surprised", 0.205f, 0.063f, 0.291f, 0.674f, 520, 449, 0.0f, 60, 0.5f, 0, {}},
    {"bored", 0.206f, 0.053f, 0.480f, 0.627f, 819, 497, 0.006f, 120, 0.2f, 2, {{-0.5f, 0}, {0.5f, 0}}},
    {"", 0, 0, 0, 0, 0, 0, 0.0f, 60, 0.5f, 0, {}},
    {"random", 0, 0, 0, 0, 0, 0, 0.0f, 60, 0.5f, 0, {}},
};

namespace {

constexpr int32_t kGlanceCooldown = 20;
constexpr float kSparkleMinSpeed = 0.11f;
constexpr float kColourRate = 0.2f;

// Answers -1 for a null, empty or unknown name. The table's empty row is skipped, so index 10 can
// be set only by number, while "random" is found like a mood.
int32_t FindEmotion(const char* name) {
    if (!name || !name[0])
        return -1;
    for (int32_t i = 0; i < kBotEmotionCount; ++i)
        if (kBotEmotions[i].name[0] && std::strcmp(kBotEmotions[i].name, name) == 0)
            return i;
    return -1;
}

float ClampToUnit(float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; }

// A tenth of the interval is fixed and the rest is drawn, so two events never follow at once: 264
// gives 26 to 263 ticks.
int32_t NextInterval(int32_t interval) {
    return int32_t(0.9f * float(TableRandomInt(interval)) + 0.1f * float(interval));
}

// Weight 0 gives a and 1 gives b. A blend of two unit vectors is generally shorter than one, so
// the caller normalises it again.
Vec3 Blend(const Vec3& a, const Vec3& b, float f) { return Vec3Add(Vec3Scale(a, 1.0f - f), Vec3Scale(b, f)); }

// Needs at least one glance point. The point is copied, and the hold lasts between half and the
// whole duration: 60 gives 30 to 60 ticks. The same point may be drawn twice running.
void TakeGlance(BotAnimators& a) {
    const int32_t count = a.glancePoints->GetCount();
    a.glanceIndex = TableRandomInt(count);
    a.glancePoint = *a.glancePoints->Get<Vec3>(a.glanceIndex);
    a.glanceTimer = int32_t(float(a.glanceDuration) * (0.5f + TableRandomFloat(0.5f)));
}

// The block is cleared first because the copy below writes no terminator; the zeros left behind
// end each name. Callers must keep the list within the block's capacity.
void SetPass(RenderPassBlock& block, CEffect* effect, std::initializer_list<std::pair<const char*, float>> values) {
    std::memset(&block, 0, sizeof block);
    block.effect = effect;
    for (const auto& [name, value] : values) {
        // Cut to the field and ended, as a print of it would be.
        char* field = block.names[block.count];
        for (size_t k = 0; k + 1 < sizeof block.names[0] && name[k] != '\0'; ++k)
            field[k] = name[k];
        block.values[block.count++] = value;
    }
}

}  // namespace

uint32_t IsEmotionName(const char* name) { return FindEmotion(name) >= 0 ? 1 : 0; }

void CBot::SetEmotion(const char* name) {
    const int32_t index = FindEmotion(name);
    if (index < 0)
        return;
    emotion = index;
    ApplyEmotion();
}

// Unlike a name, an index can also choose the empty row; anything outside the table leaves the
// current emotion alone.
void CBot::SetEmotionIndex(int32_t index) {
    if (index < 0 || index >= kBotEmotionCount)
        return;
    emotion = index;
    ApplyEmotion();
}

void CBot::ApplyEmotion() {
    BotAnimators& a = animators;
    // The list owns its points, so they are deleted before the array forgets them.
    for (int32_t i = 0; i < a.glancePoints->GetCount(); ++i)
        delete a.glancePoints->Get<Vec3>(i);
    a.glancePoints->RemoveAll();
    a.glanceChance = 0.0f;
    a.glanceDuration = 60;
    a.speed = 0.5f;
    a.glanceCooldown = kGlanceCooldown;
    // A glance in progress ends here, since its index belonged to the old list.
    a.glanceIndex = -1;
    // The empty emotion matches neither branch: lids, pupils and blink rate stay, but its glances
    // are gone and the speed is back at 0.5.
    if (emotion < kBotEmotionNone) {
        const BotEmotion& e = kBotEmotions[emotion];
        a.eyeball = e.eyeball;
        a.pupil = e.pupil;
        a.upperlid = e.upperlid;
        a.lowerlid = e.lowerlid;
        a.blinkInterval = e.blinkInterval;
        a.eyeSwitchInterval = e.eyeSwitchInterval;
        a.glanceChance = e.glanceChance;
        a.glanceDuration = e.glanceDuration;
        a.speed = e.speed;
        for (int32_t i = 0; i < e.glanceCount; ++i)
            a.glancePoints->Add(new Vec3{e.glances[i][0], e.glances[i][1], 1.0f});
    } else if (emotion == kBotEmotionRandom && previousEmotion != kBotEmotionRandom) {
        a.blinkInterval = TableRandomInt(480) + 60;
        a.eyeSwitchInterval = TableRandomInt(480) + 60;
        a.eyeball = 0.22f + TableRandomFloatCentered(0.1f);
        // Derived from the eyeball so that the pupil stays at least 0.02 smaller, whatever was
        // drawn.
        a.pupil = a.eyeball - 0.02f - TableRandomFloat(0.15f);
        a.lowerlid = 0.6f + TableRandomFloatCentered(0.2f);
        a.upperlid = 0.4f + TableRandomFloatCentered(0.2f);
    }
    // A second "random" in a row keeps its face; the next one may draw anew.
    previousEmotion = emotion;
}

void CBot::UpdateAnimators() {
    BotAnimators& a = animators;
    // The wobble moves only the drawn face: the chase point is read by scripts.
    wobble = {wobble.x + TableRandomFloatCentered(0.01f), wobble.y + TableRandomFloatCentered(0.01f),
              wobble.z + TableRandomFloatCentered(0.01f)};
    // Losing a seventh each tick keeps the random steps hovering around zero instead of drifting
    // away.
    wobble = Vec3Scale(wobble, 1.0f - 1.0f / 7.0f);
    a.shownEyeball = (9.0f * a.shownEyeball + a.eyeball) / 10.0f;
    a.shownPupil = (9.0f * a.shownPupil + a.pupil) / 10.0f;

    // A speed of 0.5 moves the lids a quarter of the remaining way per tick.
    const float f = a.speed * 0.5f;
    a.shownUpperlid = (1.0f - f) * a.shownUpperlid + f * a.upperlid;
    a.shownLowerlid = (1.0f - f) * a.shownLowerlid + f * a.lowerlid;

    if (a.blinkTimer <= 0) {
        // A blink shuts both lids in one tick, meeting near the lower one: neutral gives 0.85 *
        // 0.658 + 0.15 * 0.474 = 0.630. The smoothing above then opens them over the following
        // ticks.
        a.shownUpperlid = a.shownLowerlid = 0.85f * a.lowerlid + 0.15f * a.upperlid;
        a.blinkTimer = NextInterval(a.blinkInterval);
    } else {
        a.blinkTimer--;
    }

    const int32_t glances = a.glancePoints->GetCount();
    // Without a glance the eyes fixate one side of the camera and change sides on the timer, which
    // stands still during a glance.
    if (a.glanceIndex < 0) {
        if (--a.switchTimer <= 0) {
            a.switchFlag ^= 1;
            a.switchTimer = NextInterval(a.eyeSwitchInterval);
        }
        if (a.cooldownLeft > 0)
            a.cooldownLeft--;
        else if (!a.glanceLock && TableRandomFloat(1.0f) < a.glanceChance && glances > 0)
            TakeGlance(a);
    } else if (a.glanceTimer > 0) {
        a.glanceTimer--;
    } else if (TableRandomFloat(1.0f) >= a.glanceChance || glances < 2) {
        a.glanceIndex = -1;
        a.cooldownLeft = a.glanceCooldown;
    } else if (!a.glanceLock) {
        TakeGlance(a);
    }

    const Vec3 camera = CameraEye();
    // A set look-at point, or travel through the world, keeps the look point it already has.
    if (!lookAtFlag && !(moving && worldMode)) {
        Vec3 right, up, forward;
        BuildLookBasis(right, up, forward, facePosition, camera);
        if (a.glanceIndex < 0) {
            lookPoint = Vec3Add(camera, Vec3Scale(right, a.switchFlag ? 2.5f : -2.5f));
        } else {
            Vec3 direction = Vec3Add(Vec3Add(Vec3Scale(right, -a.glancePoint.x), Vec3Scale(up, a.glancePoint.y)),
                                     Vec3Scale(forward, a.glancePoint.z));
            Vec3Normalize(direction);
            lookPoint = Vec3Add(facePosition, Vec3Scale(direction, 100.0f));
        }
    }
    const float g = customLookSpeed ? lookSpeed : f;
    // An anchored bot's gaze point is carried along by the camera's step, so the last camera
    // position may be replaced only after this.
    if (anchored)
        gazePoint = Vec3Add(gazePoint, Vec3Sub(camera, lastCameraPosition));
    lastCameraPosition = camera;
    Vec3 toGaze = Vec3Sub(gazePoint, facePosition);
    Vec3 toLook = Vec3Sub(lookPoint, facePosition);
    const float gazeLength = Vec3Length(toGaze);
    const float lookLength = Vec3Length(toLook);
    Vec3Normalize(toGaze);
    Vec3Normalize(toLook);
    // Direction and distance are blended apart, so the gaze swings around the face rather than
    // cutting through it. Distances 100 and 200 with g at 0.25 give 125.
    Vec3 direction = Blend(toGaze, toLook, g);
    Vec3Normalize(direction);
    gazePoint = Vec3Add(facePosition, Vec3Scale(direction, (1.0f - g) * gazeLength + g * lookLength));

    // Face effect values: mouth, unused, lower lid, eyeball, pupil, upper lid.
    float* face = faceObject->paramBlock->values;
    face[2] = a.shownLowerlid;
    face[3] = a.shownEyeball;
    face[4] = a.shownPupil;
    face[5] = a.shownUpperlid;

    // Sparkles come only while the speed holds or rises, so a braking bot leaves none.
    if (sparkles && speed >= previousSpeed && speed > kSparkleMinSpeed && !anchored) {
        // Truncation decides the number: a speed of 15 gives 7 sparkles, anything under 2 gives
        // none.
        const int32_t count = int32_t(speed * 0.5f);
        const float colour[4] = {primary.r, primary.g, primary.b, 1.0f};
        for (int32_t i = 0; i < count; ++i) {
            const float vx = TableRandomFloatCentered(0.2f) * speed * 0.25f;
            const float vy = TableRandomFloatCentered(0.2f) * speed * 0.25f;
            const float size = 0.5f + TableRandomFloat(2.0f);
            if (!g_Game || !g_Game->particleManager)
                continue;
            ParticleRecord* record = NewParticleRecord();
            if (!record)
                continue;
            InitParticle(record, faceObject->position.x, faceObject->position.y, faceObject->position.z, vx, vy,
                         colour, 60, size, 0.97f);
            g_Game->particleManager->AddParticle(record);
        }
    }

    // Each tick covers a fifth of what is left: from 0 toward 1 the colour passes 0.2, 0.36 and
    // 0.488.
    auto approach = [](BotColour& current, const BotColour& to) {
        current.r = (1.0f - kColourRate) * current.r + kColourRate * to.r;
        current.g = (1.0f - kColourRate) * current.g + kColourRate * to.g;
        current.b = (1.0f - kColourRate) * current.b + kColourRate * to.b;
    };
    approach(primary, primaryTarget);
    approach(secondary, secondaryTarget);

    pulse[2] -= speed * 0.025f;
    pulse[0] -= 0.2f;
    if (pulse[0] < -1.0f) {
        // Adding to the countdown keeps its overshoot. From -1.2 it restarts between 2.05 and
        // 22.05, about 16 to 116 ticks until the next pulse.
        pulse[0] = pulse[0] + 3.25f + TableRandomFloat(20.0f);
        pulse[1] = 0.2f + TableRandomFloat(0.3f);
    }
    // Sphere effect values: pulse countdown, strength, phase, then the body
    // colour; its effect is sent the colour values, the body colour.
    float* body = sphereObject->paramBlock->values;
    const float values[6] = {pulse[0], pulse[1], pulse[2], secondary.r, secondary.g, secondary.b};
    std::memcpy(body, values, sizeof values);
    SetSphereColour();
}

// Uses the eased colour, not the target, so it must run after the tick's colour step.
void CBot::SetSphereColour() {
    sphereObject->colorRed = secondary.r;
    sphereObject->colorGreen = secondary.g;
    sphereObject->colorBlue = secondary.b;
}

// Only the target changes; UpdateAnimators brings the shown colour there.
void CBot::SetColor(float r, float g, float b) { primaryTarget = {ClampToUnit(r), ClampToUnit(g), ClampToUnit(b)}; }

void CBot::SetSecondaryColor(float r, float g, float b) { secondaryTarget = {ClampToUnit(r), ClampToUnit(g), ClampToUnit(b)}; }

void CBot::RenderEyes() {
    CRenderer* renderer = GetRenderer();
    if (!renderer || !eyeTarget || !glowTarget)
        return;
    const BotAnimators& a = animators;
    // The tick never writes this value, so the mouth is read back from the block.
    const float mouth = faceObject->paramBlock->values[0];
    RenderPassBlock block;
    auto eyePass = [&](CEffect* effect) {
        SetPass(block, effect,
                {{"dia_out", a.shownEyeball}, {"dia_in", a.shownPupil}, {"lid_upper", a.shownUpperlid},
                 {"lid_lower", a.shownLowerlid}, {"speaker", mouth}, {"cRed", primary.r}, {"cGreen", primary.g},
                 {"cBlue", primary.b}});
    };
    CEffect* blur = renderer->GetEffect("shader\\blur.fx", kEffectIdBlur);
    eyePass(renderer->GetEffect("shader\\pupil.fx", kEffectIdPupil));
    eyeTarget->ApplyPass(&block);
    SetPass(block, blur, {{"blurx", 0.001f}, {"blury", 0.002f}});
    eyeTarget->ApplyPass(&block);
    eyeMesh->texture = eyeTarget->displayTexture;

    eyePass(renderer->GetEffect("shader\\pupilglow.fx", kEffectIdPupilGlow));
    glowTarget->ApplyPass(&block);
    SetPass(block, blur, {{"blurx", 0.005f}, {"blury", 0.01f}});
    // The same blur block is applied five times, which spreads the glow much wider than the eye's
    // single pass.
    for (int32_t i = 0; i < 5; ++i)
        glowTarget->ApplyPass(&block);
    glowMesh->texture = glowTarget->displayTexture;
}
