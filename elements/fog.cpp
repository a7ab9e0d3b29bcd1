/*
 * Emits, ages and draws the drifting clouds of a fog element, which live in a fixed array whose
 * first count entries are in use. Each frame UpdateClass decides from the editor view or the input
 * sensor whether to emit, then UpdateClouds adds the clouds that are due, drops expired ones and
 * moves the rest; DrawClass afterwards turns age into size and opacity. Start empties the array
 * and may register the element with the fog renderer for a pre-tick. Property edits, the start of
 * the running phase and a checkpoint restore all go through Start, so clouds made under old
 * settings do not linger.
 */
#include "elements/fog.h"

#include "elements/element_types.h"
#include "elements/furniture.h"
#include "elements/property_kinds.h"
#include "elements/property_rows.h"
#include "engine/core/random.h"
#include "engine/maths/angle.h"
#include "engine/maths/transcendental.h"
#include "engine/maths/truncate.h"
#include "game/edit_mode.h"
#include "game/game.h"
#include "game/particle_manager.h"
#include "game/resource_manager.h"

namespace {
constexpr float kMarkerSize = 35.0f;
constexpr float kMarkerRadiusFactor = 0.425f;
constexpr float kFramesPerSecond = 60.0f;
constexpr float kLeastCloud = 10.0f;
constexpr int32_t kLeastLifetime = 10;
constexpr uint32_t kNoElement = 0xFFFFFFFFu;
constexpr int32_t kMostDraws = 64;  // rejection draws of a cloud's offset and direction
constexpr int32_t kPropertyCount = 17;
// Stored ids by property index; id 7 is not used.
constexpr int32_t kPropertyIds[kPropertyCount] = {17, 0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// Null when there is no game or no particle manager, so callers must test the result.
CFogRenderer* Renderer() {
    return g_Game && g_Game->particleManager ? &g_Game->particleManager->fogRenderer : nullptr;
}
}  // namespace

CFog::CFog(NX_CScriptEngine* engine, uint32_t id, const Vec3& position, std::string name, const Vec3* direction,
           uint32_t noSpawnAnimation, uint32_t presetHolder)
    : CEnemy(engine, id, position, std::move(name), direction, 0, nullptr, noSpawnAnimation, presetHolder) {
    elementType = kElementFogGenerator;
    colour = Rgba{1.0f, 0.0f, 0.0f, 1.0f};
    MakeEditorMarker(*this, kMeshIconFog, kMarkerSize, kMarkerRadiusFactor,
                     kEnemyFlagIgnoresHits | kEnemyFlagPlacedAnywhere | kEnemyFlagRotatable);
    graphic->scale.z = 1.0f;
    // At the default angle of a quarter turn this gives 0, so the box's width then runs along x.
    boxAngle = angle - kHalfPi;
}

// RegisterPretick hands the renderer a raw pointer to this element, so the element withdraws it
// before its memory goes.
CFog::~CFog() {
    if (CFogRenderer* renderer = Renderer())
        renderer->Unregister(this);
}

// Rows and stored ids are numbered separately: row 0 has id 17, rows 1 to 7 have ids 0 to 6, and
// from row 8 on the two agree. Moving a row means moving its id with it.
int32_t CFog::GetPropertyId(int32_t index) {
    return index >= 0 && index < kPropertyCount ? kPropertyIds[index] : -1;
}

uint32_t CFog::DescribeProperty(int32_t index, uint32_t labelWanted, int32_t) {
    // Rows of the barrel not chosen are still described with their values, but answer that they do
    // not apply.
    const uint32_t box = barrel == kFogBox ? kPropertyApplies : kPropertyNotApplicable;
    const uint32_t sphere = barrel == kFogSphere ? kPropertyApplies : kPropertyNotApplicable;
    const auto indented = [labelWanted](float value, float minimum, float maximum, const char* format) {
        DescribeValue(kPropertyNumber, 1, value, labelWanted, "", minimum, maximum);
        if (labelWanted)
            SetIndentedLabel(format);
    };
    switch (index) {
    case 0:
        DescribeValue(kPropertyPaletteColour, 1, float(colourIndex), labelWanted, "Color", 0.0f, 97.0f);
        return kPropertyApplies;
    case 1:
        DescribeValue(kPropertyNumber, 1, particlesPerSecond, labelWanted, "Particles Per Second", 1.0f, 60.0f);
        return kPropertyApplies;
    case 2:
        DescribeValue(kPropertyNumber, 1, z, labelWanted, "Z", -1000.0f, 1000.0f);
        return kPropertyApplies;
    case 3:
        DescribeValue(kPropertyCheckBox, 1, float(pretick), labelWanted, "Pretick");
        return kPropertyApplies;
    case 4:
        DescribeValue(kPropertyBarrel, 1, float(barrel), labelWanted, "Barrel", 0.0f, 1.0f);
        return kPropertyApplies;
    case 5: indented(width, 0.0f, 5000.0f, "%sWidth"); return box;
    case 6: indented(height, 0.0f, 5000.0f, "%sHeight"); return box;
    case 7: indented(depth, 0.0f, 1500.0f, "%sDepth"); return box;
    case 8: indented(radius, 0.0f, 5000.0f, "%sRadius"); return sphere;
    case 9: indented(zScale * 100.0f, 0.0f, 1500.0f, "%sZ Scale"); return sphere;
    case 10:
        DescribeValue(kPropertyNumber, 1, cloudRadius, labelWanted, "Cloud Radius", 1.0f, 500.0f);
        return kPropertyApplies;
    case 11: indented(radiusSpread, 0.0f, 500.0f, "%sSpread"); return kPropertyApplies;
    case 12:
        DescribeValue(kPropertyNumber, 1, float(cloudLifetime), labelWanted, "Cloud Lifetime", 5.0f, 1200.0f);
        return kPropertyApplies;
    case 13: indented(float(lifetimeSpread), 0.0f, 1200.0f, "%sSpread"); return kPropertyApplies;
    case 14:
        DescribeValue(kPropertyNumber, 1, cloudSpeed * 100.0f, labelWanted, "Cloud Speed", 0.0f, 100.0f);
        g_PropertyDescriptor.unitMark = '%';
        return kPropertyApplies;
    case 15:
        indented(speedSpread * 100.0f, 0.0f, 100.0f, "%sSpread");
        g_PropertyDescriptor.unitMark = '%';
        return kPropertyApplies;
    case 16:
        DescribeValue(kPropertyCheckBox, 0, float(showInRealisticView), labelWanted, "Show In Realistic View");
        return kPropertyApplies;
    default:
        return kPropertyAbsent;
    }
}

// Scales and speeds are shown in percent and stored as fractions, so an entered 20 becomes a cloud
// speed of 0.2; DescribeProperty multiplies by 100 on the way back. Numbers are stored without
// being held to the ranges given there, which is why the cloud code has limits of its own.
uint32_t CFog::SetProperty(int32_t index, const void* value, int32_t) {
    if (!value || index < 0 || index >= kPropertyCount)
        return 0;
    const float number = PropertyNumber(value);
    const int32_t whole = TruncateToInt(number);
    switch (index) {
    case 0: SetColourIndex(whole); break;
    case 1: particlesPerSecond = number; break;
    case 2: z = number; break;
    case 3: pretick = uint32_t(whole); break;
    case 4: barrel = uint32_t(whole); break;
    case 5: width = number; break;
    case 6: height = number; break;
    case 7: depth = number; break;
    case 8: radius = number; break;
    case 9: zScale = number / 100.0f; break;
    case 10: cloudRadius = number; break;
    case 11: radiusSpread = number; break;
    case 12: cloudLifetime = whole; break;
    case 13: lifetimeSpread = whole; break;
    case 14: cloudSpeed = number / 100.0f; break;
    case 15: speedSpread = number / 100.0f; break;
    // The range test above leaves only index 16 for this case.
    default: showInRealisticView = uint32_t(whole); break;
    }
    // Between BeginChange and EndChange the restart waits, so a group of edits restarts the fog
    // once, in EndChange.
    if (!editing)
        Start(1);
    return 1;
}

void CFog::EndChange() {
    CEnemy::EndChange();
    Start(1);
}

void CFog::SetRotation(float value) {
    CEnemy::SetRotation(value);
    boxAngle = angle - kHalfPi;
}

// Reads g_EditMode without a test, so call it only while the editor exists.
bool CFog::ShowsInEditor() const { return g_EditMode->IsRealisticView() && showInRealisticView; }

// Mode 0 never pre-ticks, mode 1 needs the pretick setting, and mode 2 passes without it.
// RestoreCheckpoint passes twice the saved emitting flag, hence 0 or 2. Whatever the mode, the
// editor view or the input must also allow it now.
bool CFog::MayPretick(uint32_t mode) {
    if (mode != 2 && (mode == 0 || !pretick))
        return false;
    if (g_EditMode)
        return ShowsInEditor();
    return elementId == kNoElement || IsInputHigh(0);
}

void CFog::Start(uint32_t mode) {
    ResetClouds();
    CFogRenderer* renderer = Renderer();
    if (renderer && MayPretick(mode))
        renderer->RegisterPretick(this);
}

void CFog::ResetClouds() {
    count = 0;
    accumulator = 0.0f;
}

void CFog::OnPhaseStart() { Start(1); }

void CFog::UpdateClass() {
    if (g_EditMode)
        emitting = ShowsInEditor() ? 1 : 0;
    else
        emitting = elementId != kNoElement && IsInputHigh(0) ? 1 : 0;
    // Runs even when not emitting, so clouds already in the air finish their lives after the input
    // goes low.
    UpdateClouds(emitting);
}

// Needs count below kFogMaxClouds; the caller checks this, not the function.
void CFog::AddCloud(const Vec3& origin) {
    FogCloud& cloud = clouds[count++];
    cloud.age = 0;
    // The spread is the full width of the draw, half to each side: 600 with a spread of 600 gives
    // about 300 to 900 frames. The lower limit also keeps DrawClass from dividing by zero.
    cloud.lifetime = std::max(TruncateToInt(float(cloudLifetime) + TableRandomFloatCentered(float(lifetimeSpread))),
                              kLeastLifetime);
    cloud.colour[0] = colour.r, cloud.colour[1] = colour.g, cloud.colour[2] = colour.b, cloud.colour[3] = colour.a;
    cloud.radius = std::max(cloudRadius + TableRandomFloatCentered(radiusSpread), kLeastCloud);
    cloud.rotation = TableRandomFloat(kTwoPi);
    Vec3 offset;
    if (barrel == kFogSphere) {
        // The table is finite: a run of draws outside the ball ends at the centre.
        offset = Vec3{};
        for (int32_t tries = 0; tries < kMostDraws; ++tries) {
            const Vec3 drawn{TableRandomFloatCentered(2.0f * radius), TableRandomFloatCentered(2.0f * radius),
                             TableRandomFloatCentered(2.0f * radius)};
            if (drawn.x * drawn.x + drawn.y * drawn.y + drawn.z * drawn.z <= radius * radius) {
                offset = drawn;
                break;
            }
        }
        // Flattened only after the ball test, so the shape becomes an ellipsoid: radius 100 with a
        // scale of 0.1 reaches 10 up and down.
        offset.z *= zScale;
    } else {
        const Vec3 box{TableRandomFloatCentered(width), TableRandomFloatCentered(height),
                       TableRandomFloatCentered(depth)};
        // Turns the box about the z axis only. With a boxAngle of a quarter turn, the offset (x,
        // y) becomes (-y, x) and the width runs along y.
        const float c = Cosine(boxAngle), s = Sine(boxAngle);
        offset = Vec3{box.x * c - box.y * s, box.x * s + box.y * c, box.z};
    }
    cloud.position = Vec3Add(origin, offset);
    Vec3 direction{1.0f, 0.0f, 0.0f};
    float length = 1.0f;
    for (int32_t tries = 0; tries < kMostDraws; ++tries) {
        const Vec3 drawn{TableRandomFloatCentered(2.0f), TableRandomFloatCentered(2.0f), TableRandomFloatCentered(2.0f)};
        const float drawnLength = Vec3Length(drawn);
        // A zero vector is refused because the length divides the speed below; if no draw fits,
        // the cloud heads along x.
        if (drawnLength > 0.0f && drawnLength <= 1.0f) {
            direction = drawn;
            length = drawnLength;
            break;
        }
    }
    const float speed = cloudSpeed + TableRandomFloatCentered(speedSpread);
    cloud.velocity = Vec3Scale(direction, speed / length);
    // Cleared after scaling, so a cloud whose drawn direction was steep drifts more slowly than
    // its drawn speed.
    cloud.velocity.z = 0.0f;
    cloud.culled = 0;
    cloud.result = 0;
    cloud.crowding = 0.0f;
    cloud.layer = -1;
}

void CFog::UpdateClouds(uint32_t emit) {
    if (emit) {
        const Vec3 origin{graphic->position.x, graphic->position.y, z};
        // Counted in sixtieths of a cloud: f32 sums of 1/60 drift, and one a
        // second would come every 61 frames.
        accumulator += particlesPerSecond;
        // A rate no range held (infinite, or so large that taking 60 away
        // changes nothing) would never end the loop: a frame makes at most
        // the clouds' room.
        if (!(accumulator < kFramesPerSecond * float(kFogMaxClouds + 1)))
            accumulator = kFramesPerSecond * float(kFogMaxClouds);
        while (accumulator >= kFramesPerSecond) {
            // Taken away even when the array is full, so no backlog builds up to burst out once
            // room appears.
            accumulator -= kFramesPerSecond;
            if (count < uint32_t(kFogMaxClouds))
                AddCloud(origin);
        }
    }
    // Walks backwards because a removal shifts the later entries down; those have already had
    // their step, so none is skipped or stepped twice, and the order of birth is kept. Clouds
    // added above are aged in this same frame.
    for (int32_t i = int32_t(count) - 1; i >= 0; --i) {
        FogCloud& cloud = clouds[i];
        if (++cloud.age >= cloud.lifetime) {
            std::copy(clouds + i + 1, clouds + count, clouds + i);
            --count;
            continue;
        }
        cloud.position = Vec3Add(cloud.position, cloud.velocity);
    }
}

void CFog::DrawClass() {
    CParticleManager* particles = g_Game ? g_Game->particleManager : nullptr;
    if (!particles)
        return;
    for (uint32_t i = 0; i < count; ++i) {
        const FogCloud& cloud = clouds[i];
        if (cloud.age <= 1)
            continue;
        // Half a sine wave over the lifetime: the cloud fades in, peaks halfway and fades out. At
        // age 100 of 600, f is 0.5, so a radius of 200 is drawn as 110 at half opacity. f takes
        // the place of the alpha stored at birth.
        const float f = Sine(float(cloud.age) / float(cloud.lifetime) * 3.1415927f);
        const float rgba[4] = {cloud.colour[0], cloud.colour[1], cloud.colour[2], f};
        particles->FillFogArea(cloud.position, (0.9f * f + 0.1f) * cloud.radius, cloud.rotation, rgba);
    }
}
