/*
 * An enemy whose behaviour comes from a preset: a body, shoot styles and a list of rules that pick
 * targets, shoot, shield, morph or explode. The preset's holder owns the body description and
 * shoot styles, which placed elements share by pointer, while each element keeps its own copy of
 * the rules. UpdateClass moves first, then runs the rules action by action; shooting and morphing
 * wait until the fly-in is over. A pending morph is applied in PostUpdate, which keeps heading,
 * size and colour continuous. Several loops stop at the first empty rule or style, so the lists
 * must have no gaps.
 */
#include "elements/chimera.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "elements/body_segment.h"
#include "elements/chimera_fields.h"
#include "elements/element_ability.h"
#include "elements/element_factory.h"
#include "elements/element_types.h"
#include "elements/labels.h"
#include "elements/level_geometry.h"
#include "elements/preset.h"
#include "elements/spawner.h"
#include "engine/core/crc32.h"
#include "engine/core/random.h"
#include "engine/core/state_hasher.h"
#include "engine/gui/menu_build.h"
#include "engine/gui/menu_item.h"
#include "engine/maths/angle.h"
#include "engine/maths/transcendental.h"
#include "files/game_values.h"
#include "files/nearest_unit.h"
#include "game/edit_mode.h"
#include "game/game.h"
#include "game/glow_animator.h"
#include "game/kelto_unit.h"
#include "game/levelstate.h"
#include "game/line_of_sight.h"
#include "game/playstate.h"
#include "game/projectile.h"
#include "game/particle_manager.h"
#include "game/sound_manager.h"

namespace {


constexpr float kCollisionRadiusFactor = 1.25f;
constexpr float kGlowRadiusFactor = 1.475f;
constexpr uint32_t kSpawnSound = 30;       // the fly-in's landing
constexpr float kTurnStep = 0.05f;
constexpr float kTurnRate = 0.0008f;
constexpr float kThrustFactor = 0.004f;
constexpr float kTurnDecay = 0.8f;
constexpr int32_t kWanderCandidates = 10;
constexpr int32_t kRemovalEffect = 1;
constexpr int32_t kRemovalSound = 49;
constexpr int32_t kBlueishColours = 32;
constexpr int32_t kShotSound = 42;
constexpr float kShotVolume = 0.55f;
constexpr float kShotJitter = kTwoPi / 1000.0f;
constexpr float kShotClearance = 5.0f;     // beyond the edge
constexpr float kShotBaseValue = 0.075f;   // start speed per percent of acceleration
constexpr int32_t kSilentInvincibility = 20;
constexpr float kSilentStartSize = 0.01f;
constexpr float kColourFadeShare = 0.1f;
constexpr int32_t kColourChoices = 3;

float WrapTurn(float angle) {
    // An infinite angle would never leave the loops below, so anything not finite becomes 0.
    // Otherwise 7.0 comes out as about 0.717 and -0.5 as about 5.783.
    if (!std::isfinite(angle))
        return 0.0f;
    angle = FoldFarAngle(angle);
    while (angle >= kTwoPi)
        angle -= kTwoPi;
    while (angle < 0.0f)
        angle += kTwoPi;
    return angle;
}

Vec3 Ahead(const Vec3& from, float direction, float distance) {
    return {from.x + Cosine(direction) * distance, from.y + Sine(direction) * distance, from.z};
}

// arcsin through the engine's arc tangent; x is clamped to -1..1.
float ArcSine(float x) {
    // A ratio rounded to just above 1 would otherwise put a negative number under the root and
    // give NaN.
    const double v = std::clamp(double(x), -1.0, 1.0);
    return float(ArcTangent2(v, std::sqrt(1.0 - v * v)));
}

}  // namespace

CPreset* FindFieldPreset(const char* field, size_t size) {
    if (!g_CurrentLevelstate)
        return nullptr;
    // The field may fill all its bytes without a terminator, so it is copied into a zeroed buffer
    // one byte longer.
    char terminated[kPresetNameSize + 1] = {};
    std::memcpy(terminated, field, std::min(size, sizeof terminated - 1));
    return g_CurrentLevelstate->FindPresetByName(terminated);
}

const char* LevelFirstPresetName() {
    if (!g_CurrentLevelstate || g_CurrentLevelstate->presets.GetCount() == 0)
        return "";
    return g_CurrentLevelstate->presets.Get<CPreset>(0)->name;
}

// A full circle of five projectiles, 72 degrees apart, laid out from the element's heading. The
// preset name has no effect until the kind is changed to spawning.
CShootStyle DefaultShootStyle() {
    CShootStyle style{};
    style.kind = kShotKindProjectile;
    std::strncpy(style.preset, LevelFirstPresetName(), sizeof style.preset);
    style.spawnSilently = 1;
    style.baseDirection = 1;
    style.spread = kTwoPi;
    style.count = 5;
    style.lifetime = 180;
    style.size = 3.0f;
    style.acceleration = 25.0f;
    style.turnSpeed = 15.0f;
    return style;
}

float FastAtan(float x) {
    // An approximation: 1 gives 1 / 1.28 = 0.781, where the exact value is 0.785. Beyond 1 the
    // same formula is applied to 1/x and taken from a quarter turn, so 2 gives 1.571 - 2 / 4.28 =
    // 1.104.
    if (std::fabs(x) <= 1.0f)
        return x / (1.0f + 0.28f * x * x);
    if (x > 1.0f)
        return kHalfPi - x / (x * x + 0.28f);
    return -kHalfPi - x / (x * x + 0.28f);
}

float FastAtan2(float y, float x) {
    if (x > 0.0f)
        return FastAtan(y / x);
    if (x < 0.0f)
        return y >= 0.0f ? FastAtan(y / x) + kPi : FastAtan(y / x) - kPi;
    return y > 0.0f ? kHalfPi : -kHalfPi;
}

CEnChimera::CEnChimera(NX_CScriptEngine* engine, uint32_t id, const Vec3& position, std::string name,
                       const Vec3* direction, uint32_t noSpawnAnimation, uint32_t presetHolder)
    : CEnemy(engine, id, position, std::move(name), direction, 0, nullptr, noSpawnAnimation, presetHolder),
      target(position),
      rawTarget(position),
      lastPosition(position) {
    graphic->scale = Vec3{9.0f, 9.0f, graphic->scale.z};
    pointValue = 10;
    multiplierCount = 1;
    colour = Rgba{1.0f, 0.0f, 0.0f, 1.0f};
    headSegmentKind = uint32_t(GraphicToSegmentKind(6));
    arrivalRadius = 20.0f;
    elementType = kElementEnemy;
    flags |= 0x30a8;
    // Every enemy has a body description, so that the property walk reaches
    // the rules: a placed one takes its preset's when the preset comes.
    ownBodyDescription = MakeDefaultBodyDescription(colourIndex);
    bodyDescription = ownBodyDescription.get();
    if (presetHolder)
        MakePresetHolder();
    if (IsCompositeRoot())
        return;
    graphic->SetTransform(0.0f, 0.0f, kHalfPi - heading);
    if (g_EditMode) {
        spawned = 1;
        return;
    }
    // Solid, so that walls stop it, drones destroy it and it reaches the units.
    if (!(flags & kEnemyFlagPresetHolder))
        graphic->collisionMode = 1;
    // Without an animation UpdateClass treats the fly-in as ended on its first tick.
    if (!noSpawnAnimation && !(flags & kEnemyFlagPresetHolder))
        spawnAnimation = new CEaSpawnAnimation(this, kSpawnFlyIn, kSpawnSound, 0.0f, 0);
    spawnPosition = graphic->position;
    shieldGlow = new CGlowAnimator(this, graphic->scale.x * kGlowRadiusFactor);
}

CEnChimera::~CEnChimera() {
    // Rules belong to each element and go with it. The shoot styles are freed with the holder's
    // ownShootStyles, so elements that borrow them must not delete them.
    delete aura;
    DeleteRules();
}

void CEnChimera::MakePresetHolder() {
    // A holder made as a plain element first never flies in: its size is the
    // preset's, which spawns read.
    if (spawnAnimation) {
        graphic->scale.x = spawnAnimation->endValue;
        graphic->scale.y = spawnAnimation->endValue;
        delete spawnAnimation;
        spawnAnimation = nullptr;
    }
    CEnemy::MakePresetHolder();
    graphic->collisionMode = 0;
    // Made once; a second call keeps the styles already there. The pointers lead into this one
    // array, which is what lets placed elements share it.
    if (!ownShootStyles) {
        ownShootStyles = std::make_unique<CShootStyle[]>(kShootStyleCount);
        for (int32_t k = 0; k < kShootStyleCount; ++k)
            shootStyles[k] = &ownShootStyles[size_t(k)];
    }
    if (g_EditMode && !rules[0]) {
        rules[0] = new CChimeraRule(this);
        rules[0]->SetCondition(kConditionAlways);
        rules[0]->SetAction(kActionTarget);
    }
}

void CEnChimera::DeleteRules() {
    // Entries are set to null because loops over the list take null as its end.
    for (CChimeraRule*& rule : rules) {
        delete rule;
        rule = nullptr;
    }
}

int32_t CEnChimera::CountRules() const {
    int32_t count = 0;
    while (count < kRuleCount && rules[count])
        ++count;
    return count;
}

int32_t CEnChimera::CountShootStyles() const {
    int32_t count = 0;
    while (count < kShootStyleCount && shootStyles[count] && shootStyles[count]->kind != kShotKindNone)
        ++count;
    return count;
}

void CEnChimera::OnPresetApplied(CPreset* preset) {
    if ((flags & kEnemyFlagPresetHolder) || !preset || preset->elementType != elementType)
        return;
    auto* holder = dynamic_cast<CEnChimera*>(preset->holder);
    if (!holder)
        return;
    // Body description and shoot styles are shared, so an edit of the holder is seen here at once
    // and the holder has to outlive this element.
    bodyDescription = holder->bodyDescription;
    for (int32_t k = 0; k < kShootStyleCount; ++k)
        shootStyles[k] = holder->shootStyles[k];
    // Rules are copied because each is bound to the element it was made for. Those the holder
    // lacks are deleted; existing ones are reused and overwritten.
    for (int32_t k = 0; k < kRuleCount; ++k) {
        if (!holder->rules[k]) {
            delete rules[k];
            rules[k] = nullptr;
            continue;
        }
        if (!rules[k])
            rules[k] = new CChimeraRule(this);
        rules[k]->CopyFrom(*holder->rules[k]);
    }
}

void CEnChimera::BeginChange(int32_t group) {
    CEnemy::BeginChange(group);
    // Placed elements borrow or copy these values, so only the holder clears them. Group 0 stands
    // for everything; 2, 4 and 5 are appearance, shoot slots and action management, as in
    // GetGroupName.
    if (!(flags & kEnemyFlagPresetHolder))
        return;
    if ((group == 0 || group == 2) && bodyDescription) {
        for (BodyPartStyle& style : bodyDescription->partStyles)
            style.used = 0;
        for (BodyLegSet& leg : bodyDescription->legSets)
            leg.used = 0;
    }
    if (group == 0 || group == 4)
        for (CShootStyle* style : shootStyles)
            if (style)
                style->kind = kShotKindNone;
    if (group == 0 || group == 5)
        DeleteRules();
}

void CEnChimera::EndChange() {
    CEnemy::EndChange();
    const bool holder = flags & kEnemyFlagPresetHolder;
    if (holder) {
        RebuildBody(0);
        StoreBodyChecksum();
    }
    // The starting direction comes from the target rules, so it is worked out only after the
    // preset's values are in. In the editor nothing is turned.
    if (!g_EditMode)
        ApplyHeading(InitialHeading());
    ApplyMainGraphic();
    if (!holder)
        RebuildOwnBody();
    // Follows the size after each change: a size of 9 gives a collision radius of 11.25 and a glow
    // radius of 13.275.
    graphic->radius = graphic->scale.x * kCollisionRadiusFactor;
    if (shieldGlow)
        shieldGlow->radius = graphic->scale.x * kGlowRadiusFactor;
}

void CEnChimera::ApplyHeading(float value) {
    // TurnTowardTarget later moves only heading, so angle keeps the starting direction, which
    // RunTargetAction reads when first is set.
    heading = value;
    angle = value;
    graphic->SetTransform(0.0f, 0.0f, kHalfPi - heading);
}

void CEnChimera::ApplyMainGraphic() {
    SetHeadGraphic((movementFlags & kChimeraFirstGraphic) ? firstGraphic : secondGraphic, 0.0f);
}

void CEnChimera::RebuildOwnBody() {
    uint32_t checksum = 0;
    if (bodyDescription) {
        CCrc32 crc;
        crc.Update(bodyDescription, sizeof(BodyDescription));
        checksum = crc.GetValue();
    }
    // A body already built from this description stays.
    if (bodyChecksum && *bodyChecksum == checksum && segments.GetCount() > 0)
        return;
    RebuildBody(checksum);
}

uint32_t CEnChimera::UsesPreset(const CPreset* preset) {
    if (!preset)
        return 0;
    // Only spawning styles count: a projectile style can still hold a preset name, as
    // DefaultShootStyle's does, but doesn't use it.
    for (const CShootStyle* style : shootStyles)
        if (style && style->kind == kShotKindSpawn &&
            FieldText(style->preset, sizeof style->preset) == FieldText(preset->name, sizeof preset->name))
            return 1;
    for (const CChimeraRule* rule : rules)
        if (rule && rule->RefersToPreset(preset->name))
            return 1;
    return 0;
}

const char* CEnChimera::GetMissingPresetName(int32_t n) {
    // The list can be walked by raising n from 0 until null comes back. The count runs on from
    // styles to rules, and a name missing in two places is reported twice.
    int32_t found = 0;
    for (const CShootStyle* style : shootStyles) {
        if (!style || style->kind == kShotKindNone)
            break;
        if (style->kind != kShotKindSpawn || style->preset[0] == 0 ||
            FindFieldPreset(style->preset, sizeof style->preset))
            continue;
        if (found++ == n)
            return style->preset;
    }
    for (const CChimeraRule* rule : rules) {
        if (!rule)
            continue;
        for (int32_t r = 0; const char* name = rule->GetPresetReference(r); ++r) {
            if (name[0] == 0 || FindFieldPreset(name, kRuleNameSize))
                continue;
            if (found++ == n)
                return name;
        }
    }
    return nullptr;
}

uint32_t CEnChimera::GetGroupName(int32_t group, char* text, size_t size) {
    static constexpr const char* kGroups[] = {"Score", "Appearance", "Movement", "Shoot Slots", "Action Management"};
    if (group < 1 || group > 5 || !text || size == 0)
        return 0;
    std::snprintf(text, size, "%s", kGroups[group - 1]);
    return 1;
}

void CEnChimera::RenamePresetReference(const char* oldName, const char* newName) {
    if (!oldName || !newName)
        return;
    // The styles are the holder's own memory, so one write there reaches the elements that share
    // them. Rules are separate copies, and each element renames its own.
    if (flags & kEnemyFlagPresetHolder)
        for (CShootStyle* style : shootStyles)
            if (style && FieldTextEquals(style->preset, sizeof style->preset, oldName))
                StoreFieldText(style->preset, sizeof style->preset, FieldText(newName, sizeof style->preset));
    for (CChimeraRule* rule : rules)
        if (rule)
            rule->RenamePresetReference(oldName, newName);
}

void CEnChimera::RemoveShootStyle(int32_t k) {
    if (k < 0 || k >= kShootStyleCount || !shootStyles[0])
        return;
    // Values are moved, not pointers, since placed elements point at these slots. Removing slot 1
    // copies slot 2 into 1, 3 into 2 and so on.
    for (int32_t i = k; i + 1 < kShootStyleCount; ++i)
        *shootStyles[i] = *shootStyles[i + 1];
    shootStyles[kShootStyleCount - 1]->kind = kShotKindNone;
    // Rules refer to styles by slot, so they have to follow the shift.
    for (CChimeraRule* rule : rules)
        if (rule)
            rule->RemoveShootStyle(k);
}

float CEnChimera::GetColourChoice() const {
    if (extraRecords.empty())
        return 0.0f;
    // The choice is a float kept as raw bits in the record's first word, hence the copy instead of
    // a conversion. 0 is blue-ish, and so is an element without records.
    float value;
    std::memcpy(&value, &extraRecords.front().words[0], sizeof value);
    return value;
}

void CEnChimera::ClearExtraRecords() { CPresetableElement::ClearExtraRecords(); }

void CEnChimera::AddEditorMenuItems(CMenuPanel* panel, int32_t firstAction, float) {
    if (!panel)
        return;
    AddMenuItem(panel, GetColourChoice() == 0.0f ? "Color: Blue-ish" : "Color: Red-ish", kItemTextLine, 0, 0, 0, "");
    AddMenuItem(panel, "Get Color!", kItemButton, 0, firstAction + 2, 0, "");
}

CMenuItem* CEnChimera::AddEditorMenuItem(int32_t entry, CMenuPanel* panel, int32_t action, float) {
    if (entry != 0 || !panel)
        return nullptr;
    CMenuItem* choice = AddMenuItem(panel, "Red-ish", kItemOption, 0, action, 1, "");
    AddMenuItem(panel, "Blue-ish", kItemOption, 0, action, 0, "");
    return choice;
}

uint32_t CEnChimera::OnEditorMenuItem(int32_t item, float value) {
    if (item == 1) {
        if (!extraRecords.empty())
            std::memcpy(&extraRecords.front().words[0], &value, sizeof value);
        return 1;
    }
    if (item == 2) {
        SetColourIndex(GetColourChoice() == 0.0f ? RandomInt(kColourChoices) + kBlueishColours
                                                 : RandomInt(kColourChoices));
        return 1;
    }
    return 0;
}

// Per tick.

void CEnChimera::PreUpdate() { StepAura(); }

// Applied only now because ApplyPreset rewrites and may delete rules, which mustn't happen while
// RunRules is going through them.
void CEnChimera::PostUpdate() { ApplyPendingMorph(); }

void CEnChimera::DrawClass() {
    if (aura)
        aura->Draw();
}

void CEnChimera::StepAura() {
    if (aura)
        aura->Update();
}

void CEnChimera::SetAura(float radius, int32_t frames) {
    if (aura) {
        aura->radius = radius;
        aura->framesLeft = uint32_t(frames);
        return;
    }
    aura = new CEaShieldAura(this, radius, uint32_t(frames));
}

void CEnChimera::ApplyPendingMorph() {
    // Cleared before anything else, so a morph is tried once even if the preset turns out to be of
    // another type.
    CPreset* preset = pendingMorph;
    pendingMorph = nullptr;
    if (!preset || preset->elementType != elementType)
        return;
    // ApplyPreset overwrites these three. They are put back afterwards, and the new size and
    // colour become goals to move towards.
    const float keptHeading = heading;
    const Rgba keptColour = colour;
    const float keptSize = graphic->scale.x;
    const auto* holder = dynamic_cast<const CEnChimera*>(preset->holder);
    // A head with the wrong graphic is taken out of the segment list before it is freed, or the
    // list would keep a dangling pointer.
    if (headSegment && holder && holder->firstGraphic != firstGraphic) {
        // Made again of the new graphic when the preset's values come in.
        for (int32_t i = 0; i < segments.GetCount(); ++i)
            if (segments.Get<CBodySegment>(i) == headSegment) {
                segments.RemoveAt(i);
                break;
            }
        FreeBodySegment(headSegment);
        headSegment = nullptr;
    }
    // The body follows the holder's checksum in EndChange.
    ApplyPreset(preset);
    heading = keptHeading;
    graphic->SetTransform(0.0f, 0.0f, kHalfPi - heading);
    const float newSize = graphic->scale.x;
    // Morphing from size 9 to 15 leaves the scale at 9 with a targetSize of 15; -1 means there is
    // no size to reach.
    if (newSize != keptSize) {
        targetSize = newSize;
        graphic->scale.x = keptSize;
        graphic->scale.y = keptSize;
    } else {
        targetSize = -1.0f;
    }
    if (!(colour == keptColour)) {
        colourTarget = colour;
        fadingColour = 1;
        colour = keptColour;
        if (headSegment)
            headSegment->colour = keptColour;
    }
    // With no duration Move doesn't switch the phases, so acceleration has to be turned on here.
    if (duration == 0)
        accelerating = 1;
    shieldTicks = 0;
}

void CEnChimera::FadeColour() {
    if (!fadingColour)
        return;
    // A tenth of the way a tick; once a step no longer moves a component in
    // float, it lands on the target, or the fade would never end.
    const auto step = [](float now, float goal) {
        // From 0 towards 1 the steps give 0.1, 0.19, 0.271 and so on.
        const float next = (9.0f * now + goal) * kColourFadeShare;
        return next == now ? goal : next;
    };
    colour = {step(colour.r, colourTarget.r), step(colour.g, colourTarget.g), step(colour.b, colourTarget.b),
              step(colour.a, colourTarget.a)};
    if (headSegment)
        headSegment->colour = colour;
    if (colour == colourTarget)
        fadingColour = 0;
}

void CEnChimera::FireShootStyle(int32_t index, uint32_t shotMode) {
    if (spawned != 2 || index < 0 || index >= kShootStyleCount || !shootStyles[index])
        return;
    const CShootStyle& style = *shootStyles[index];
    if (style.kind == kShotKindNone || style.count < 1)
        return;
    const Vec3 position = graphic->position;
    uint32_t fired = 0;
    if (style.location == 0) {
        float base = heading;
        // Base direction 0 aims at the nearest unit; if there is none the heading stays in use.
        if (style.baseDirection == 0)
            if (const CKeltoUnit* unit = FindNearestUnit(&position, nullptr, true))
                base = Angle2D(unit->body->position.x - position.x, unit->body->position.y - position.y);
        base += style.angle;
        const int32_t n = style.count;
        // A single shot goes straight along the base. It needs its own case, since the fan below
        // divides by n - 1.
        if (n == 1) {
            fired += FireShot(style, base, shotMode);
        } else if (style.spread == kTwoPi) {
            // A full circle divides by n, because with n - 1 the first and last shot would share a
            // direction. Four shots leave at 0, -90, -180 and -270 degrees from the base.
            for (int32_t i = 0; i < n; ++i)
                fired += FireShot(style, base - float(i) * (kTwoPi / float(n)), shotMode);
        } else {
            // A fan reaches from half the spread on one side to half on the other: three shots
            // over 90 degrees go to +45, 0 and -45.
            for (int32_t i = 0; i < n; ++i)
                fired += FireShot(style, base + style.spread * 0.5f - float(i) * (style.spread / float(n - 1)),
                                  shotMode);
        }
    } else if (style.kind == kShotKindSpawn) {
        // Away from the element only spawning works: each new element appears right at the nearest
        // unit's position, provided that lies inside the level.
        const CKeltoUnit* unit = FindNearestUnit(&position, nullptr, true);
        const CPreset* preset = FindFieldPreset(style.preset, sizeof style.preset);
        if (unit && preset)
            for (int32_t i = 0; i < style.count; ++i)
                if (IsPointInCurrentLevel(unit->body->position.x, unit->body->position.y))
                    fired += Spawn(style, *preset, unit->body->position, heading, shotMode);
    }
    // One sound for the whole volley, and none if no shot came out.
    if (style.kind == kShotKindProjectile && fired && g_SoundManager)
        g_SoundManager->PlaySound(kShotSound, kShotVolume, &graphic->position, 0);
}

uint32_t CEnChimera::FireShot(const CShootStyle& style, float a, uint32_t shotMode) {
    a += RandomFloatCentered(kShotJitter);
    CLevelstate* level = g_CurrentLevelstate;
    if (!level)
        return 0;
    const Vec3 position = graphic->position;
    const float size = graphic->scale.x;
    if (style.kind == kShotKindProjectile) {
        // The shot starts at the element's edge, so a wall closer than 5 units beyond that edge
        // would leave it no room; it is then not fired.
        if (!CNavMap::IsLineClear(level, position, Ahead(position, a, size + kShotClearance), 1))
            return 0;
        const Rgba tint = GetTeamColor(style.colour);
        const float rgba[4] = {tint.r, tint.g, tint.b, tint.a};
        // An acceleration of 25 gives a speed of 25 * 0.075 = 1.875.
        const float speed = style.acceleration * kShotBaseValue;
        const Vec3 velocity{Cosine(a) * speed, Sine(a) * speed, 0.0f};
        auto* shot = new CProjectile(this, rgba, style.size, Ahead(position, a, size), velocity,
                                     style.seeksPlayer ? style.turnSpeed : 0.0f, style.lifetime, scriptName, presetId);
        shot->kind = style.projectileKind == 0 ? 3 : style.projectileKind == 1 ? 4 : 18;
        if (!level->AddProjectile(shot, 1)) {
            delete shot;
            return 0;
        }
        return 1;
    }
    if (style.kind != kShotKindSpawn)
        return 0;
    const CPreset* preset = FindFieldPreset(style.preset, sizeof style.preset);
    if (!preset)
        return 0;
    const auto* holder = dynamic_cast<const CEnemy*>(preset->holder);
    // With an own size of 9 and a spawned size of 6 the new element is placed 15 away, edge to
    // edge. If a wall is between, it starts at the element's own centre.
    const float spawnedSize = holder ? holder->GetSize() : 0.0f;
    const Vec3 beside = Ahead(position, a, spawnedSize + size);
    const Vec3 at = CNavMap::IsLineClear(level, position, beside, 1) ? beside : position;
    return Spawn(style, *preset, at, a, shotMode);
}

uint32_t CEnChimera::Spawn(const CShootStyle& style, const CPreset& preset, const Vec3& at, float a,
                           uint32_t shotMode) {
    // Not null here: FireShot has checked the level, and FireShootStyle comes with a preset, which
    // is only found when there is a level.
    CLevelstate* level = g_CurrentLevelstate;
    CEnemy* element = CreateElement(uint32_t(preset.elementType), level->NextElementId(), at, nullptr, "",
                                    style.spawnSilently, 0);
    if (!element)
        return 0;
    // Set before ApplyPreset, because EndChange falls back on angle when no target gives a
    // direction.
    element->angle = WrapTurn(a);
    element->ApplyPreset(const_cast<CPreset*>(&preset));
    if (shotMode || !style.awardPoints) {
        element->pointValue = 0;
        element->multiplierCount = 0;
    }
    element->SetSpawnerId(spawnerId);
    if (g_Playstate)
        if (CEnSpawner* spawner = g_Playstate->FindSpawnerById(spawnerId))
            spawner->OnSpawnAssigned();
    // Grows from 0.01 to the size the preset gave, which is why the scale is read before it is
    // overwritten.
    if (style.spawnSilently) {
        element->invincibilityTimer = kSilentInvincibility;
        element->targetSize = element->graphic->scale.x;
        element->graphic->scale.x = kSilentStartSize;
        element->graphic->scale.y = kSilentStartSize;
    }
    if (!level->AddElement(element, 1)) {
        // Its spawner counted it above.
        level->ReleaseFromSpawner(element);
        delete element;
        return 0;
    }
    return 1;
}

void CEnChimera::OnWallContact() {
    movementFlags |= kChimeraWallContact;
    // -1 makes WanderPoint draw a new point instead of pressing on into the wall.
    wanderCountdown = -1;
}

bool CEnChimera::ScriptDestination(Vec3& out) {
    // The element's own move target comes before the root's, but whether scripts steer at all also
    // depends on the root's aiOn. When false is returned, out is untouched.
    const CEnemy* root = parent ? parent : this;
    if (!root->aiOn || !(flags & kEnemyFlagScriptMovable))
        return false;
    const Vec3* destination = moveTarget ? moveTarget.get() : root->moveTarget.get();
    if (!destination)
        return false;
    NextWaypoint(out, *destination);
    return true;
}

void CEnChimera::UpdateClass() {
    if (g_EditMode)
        return;
    for (size_t start = 0; start < usedVariables.size();) {
        const size_t end = usedVariables.find(';', start);
        if (end == std::string::npos)
            break;
        const std::string_view entry(usedVariables.data() + start, end + 1 - start);
        // A match must begin at the start or after a ';'. For "x;" in "ax;x;" the hit at 1 is
        // passed over and the one at 3 erased, leaving "ax;".
        for (size_t at = scriptVariables.find(entry); at != std::string::npos;
             at = scriptVariables.find(entry, at + 1))
            if (at == 0 || scriptVariables[at - 1] == ';') {
                scriptVariables.erase(at, entry.size());
                break;
            }
        start = end + 1;
    }
    usedVariables.clear();

    Move();
    RunTrailRules();
    UpdateShield();
    UpdateAura();
    RunEventRules();
    // The tick in which the fly-in ends only sets spawned to 2; moving, shooting and morphing
    // begin with the next one.
    if (spawned == 0) {
        // Stepped to its end, not only its landing: the end shows the body again.
        if (!spawnAnimation || spawnAnimation->Step()) {
            spawned = 2;
            delete spawnAnimation;
            spawnAnimation = nullptr;
            if (duration == 0)
                accelerating = 1;
        }
    } else if (spawned == 2) {
        Vec3 destination;
        if (!ScriptDestination(destination))
            RunShootRules();
        RunRules(kActionMorph);
        FadeColour();
        RunRules(kActionExplode);
    }
    lastPosition = graphic->position;
    // Cleared only after the rules have run, so they can still see a wall contact reported since
    // the last tick.
    movementFlags &= ~kChimeraWallContact;
    activity[0] = spawned == 2 ? 1 : 0;
}

uint32_t CEnChimera::RunTrailRules() { return RunRules(kActionTrail); }

uint32_t CEnChimera::UpdateShield() {
    // Counting down comes before the rules, so a shield rule can raise a new shield in the tick
    // the old one ends. A negative count doesn't run down and keeps the element invincible.
    if (shieldTicks > 0 && --shieldTicks == 0)
        flags &= ~kEnemyFlagKillsDronesShielded;
    const uint32_t sum = RunRules(kActionShield);
    if (shieldTicks != 0)
        invincibleNow = 1;
    return sum;
}

uint32_t CEnChimera::UpdateAura() {
    const uint32_t sum = RunRules(kActionAura);
    // Checked after the rules, so a rule can renew an aura in the tick it runs out.
    if (aura && aura->framesLeft == 0) {
        delete aura;
        aura = nullptr;
    }
    return sum;
}

uint32_t CEnChimera::RunEventRules() { return RunRules(kActionEvent); }

uint32_t CEnChimera::RunShootRules() { return RunRules(kActionShoot); }

uint32_t CEnChimera::RunRules(int32_t actionType) {
    uint32_t sum = 0;
    for (CChimeraRule* rule : rules) {
        if (!rule)
            break;
        if (rule->action == actionType && rule->condition != kConditionDefeated)
            sum += rule->Execute(0);
    }
    return sum;
}

void CEnChimera::Move() {
    if (spawned != 2)
        return;
    movementFlags &= ~kChimeraMoving;
    blockAcceleration = 0;
    if (!SelectTarget(0)) {
        turnVelocity *= kTurnDecay;
        return;
    }
    target.z = 0.0f;
    const uint32_t facing = TurnTowardTarget();
    if (acceleration == 0.0f || blockAcceleration)
        return;
    // A burst already under way runs on when the element stops facing its target; without bursts
    // the thrust stops at once. Returning during a pause also holds the countdown.
    if ((movementFlags & kChimeraOnlyWhenFacing) && !facing) {
        if (duration == 0 || (pause != 0 && !accelerating))
            return;
    }
    if (duration > 0) {
        if (phaseCountdown > 0)
            --phaseCountdown;
        // With duration 60 and pause 30 it accelerates for 60 ticks, rests for 30 and starts again
        // once facing. With pause 0 it doesn't rest.
        if (phaseCountdown == 0) {
            if (accelerating && pause > 0) {
                accelerating = 0;
                phaseCountdown = uint32_t(pause);
            } else if (facing) {
                accelerating = 1;
                phaseCountdown = uint32_t(duration);
            }
        }
    }
    if (!accelerating)
        return;
    const float thrust = acceleration * kThrustFactor;
    Vec3 direction;
    if (movementFlags & kChimeraOnlyForward) {
        direction = {Cosine(heading), Sine(heading), 0.0f};
    } else {
        const float dx = target.x - graphic->position.x;
        const float dy = target.y - graphic->position.y;
        const float length = std::sqrt(dx * dx + dy * dy);
        direction = length > 0.0f ? Vec3{dx / length, dy / length, 0.0f} : Vec3{};
    }
    graphic->velocity.x += direction.x * thrust;
    graphic->velocity.y += direction.y * thrust;
    movementFlags |= kChimeraMoving;
}

uint32_t CEnChimera::TurnTowardTarget() {
    const float toward = Angle2D(target.x - graphic->position.x, target.y - graphic->position.y);
    const float d = AngleDifference(heading, toward);
    // The tolerance is the full width, so 0.5 means up to 0.25 to either side. The answer is from
    // before this tick's turn.
    const uint32_t facing = std::fabs(d) <= angleTolerance * 0.5f ? 1 : 0;
    if (turnSpeed == 0.0f)
        return facing;
    // The turn builds up: from rest it takes 20 ticks to reach full speed, and it has to be braked
    // in the same way after a change of side.
    turnVelocity = std::clamp(turnVelocity + (d > 0.0f ? kTurnStep : -kTurnStep), -1.0f, 1.0f);
    float step = turnVelocity * turnSpeed * kTurnRate;
    // Landing exactly on the target direction instead of passing it.
    if (d == 0.0f || ((step > 0.0f) == (d > 0.0f) && std::fabs(step) >= std::fabs(d))) {
        step = d;
        // Set to the speed that matches the shortened step, so that the next turn starts from
        // there and not from the old momentum.
        turnVelocity = d / (kTurnRate * turnSpeed);
    }
    heading = WrapTurn(heading + step);
    graphic->SetTransform(0.0f, 0.0f, kHalfPi - heading);
    return facing;
}

float CEnChimera::InitialHeading() {
    if (!SelectTarget(1))
        return angle;
    const float dx = target.x - graphic->position.x;
    const float dy = target.y - graphic->position.y;
    if (dx == 0.0f && dy == 0.0f)
        return angle;
    return Angle2D(dx, dy);
}

uint32_t CEnChimera::SelectTarget(uint32_t first) {
    Vec3 destination;
    if (ScriptDestination(destination)) {
        target = destination;
        // Makes a later wander draw a new point, since the script has led the element elsewhere.
        wanderCountdown = -1;
        return 1;
    }
    const CEnemy* root = parent ? parent : this;
    // A script in control without a destination gives no target at all: the target rules aren't
    // asked.
    if (root->aiOn && (flags & kEnemyFlagScriptMovable))
        return 0;
    return TryTargetRules(first);
}

uint32_t CEnChimera::TryTargetRules(uint32_t first) {
    // Start value for the upper limit; a target rule with a priority above kRuleCount would not be
    // picked.
    int64_t last = int64_t(kRuleCount) + 1;
    for (;;) {
        bool any = false;
        int32_t best = 0;
        // Each pass finds the highest priority below the last one. With priorities 5, 3, 5 the
        // first and third rule are tried in list order, then the second; the limit falls each
        // time, so the loop ends.
        for (const CChimeraRule* rule : rules) {
            if (!rule)
                break;
            const int32_t priority = rule->GetTargetPriority();
            if (rule->action == kActionTarget && priority < last && (!any || priority > best)) {
                best = priority;
                any = true;
            }
        }
        if (!any)
            return 0;
        for (CChimeraRule* rule : rules) {
            if (!rule)
                break;
            if (rule->action == kActionTarget && rule->GetTargetPriority() == best && rule->Execute(first))
                return 1;
        }
        last = best;
    }
}

uint32_t CEnChimera::RunTargetAction(const ChimeraTargetAction& action, uint32_t first) {
    // Every return of 0 comes before target and rawTarget are written, so a failed action leaves
    // them as they were.
    const Vec3 position = graphic->position;
    Vec3 point = position;
    bool wandered = false;
    switch (action.kind) {
        case kTargetNone:
            point = Ahead(position, heading, 1.0f);
            break;
        case kTargetPlayer: {
            const CKeltoUnit* unit = FindNearestUnit(&position, nullptr, true);
            if (!unit)
                return 0;
            point = unit->body->position;
            break;
        }
        case kTargetPreset: {
            const CPreset* preset = FindFieldPreset(action.preset, kRuleNameSize);
            const CEnemy* element = preset ? FindNearestOfPreset(preset->id, position, 1) : nullptr;
            if (!element)
                return 0;
            point = element->graphic->position;
            break;
        }
        case kTargetTurnLeft:
        case kTargetTurnRight:
        case kTargetForward: {
            float direction = action.kind == kTargetTurnLeft    ? heading + kHalfPi
                              : action.kind == kTargetTurnRight ? heading - kHalfPi
                                                                : heading;
            // For the starting direction heading isn't settled yet, so angle is used, with no
            // quarter turn added.
            if (first)
                direction = angle;
            // The point is one unit away and is set anew from the current heading, so left and
            // right keep the element turning for as long as the action is chosen.
            point = Ahead(position, direction, 1.0f);
            break;
        }
        case kTargetArea: {
            Vec3 centre;
            if (action.around == kAroundPlayer) {
                const CKeltoUnit* unit = FindNearestUnit(&position, nullptr, true);
                if (!unit)
                    return 0;
                centre = unit->body->position;
            } else if (action.around == kAroundPresetElement) {
                const CPreset* preset = FindFieldPreset(action.preset, kRuleNameSize);
                const CEnemy* element = preset ? FindNearestOfPreset(preset->id, position, 1) : nullptr;
                if (!element)
                    return 0;
                centre = element->graphic->position;
            } else if (action.around == kAroundSelf) {
                centre = position;
            } else if (action.around == kAroundSpawnLocation) {
                centre = spawnPosition;
            } else {
                return 0;
            }
            if (action.around == kAroundPlayer || action.around == kAroundPresetElement) {
                const float away = DistanceInPlane(position, centre);
                // With radii 50 and 200: at a distance of 30 the target is the point mirrored away
                // from the centre, at 300 the centre itself, and in between a wander point.
                if (away < action.minimumRadius) {
                    point = {position.x + (position.x - centre.x), position.y + (position.y - centre.y), position.z};
                } else if (away > action.maximumRadius) {
                    point = centre;
                } else {
                    point = WanderPoint(centre, action.minimumRadius, action.maximumRadius, action.maximumTicks);
                    wandered = true;
                }
            } else {
                point = WanderPoint(centre, 0.0f, action.maximumRadius, action.maximumTicks);
                wandered = true;
            }
            break;
        }
        default:
            return 0;
    }
    // Kept before the clamp because WanderPoint measures against it and hands it back on the next
    // tick.
    rawTarget = point;
    if (action.kind == kTargetPlayer || action.kind == kTargetPreset || action.kind == kTargetArea)
        ClampToWorld(&point.x, &point.y);
    target = point;
    if (action.blockAcceleration && spawned == 2)
        blockAcceleration = 1;
    // Any other target ends the wander, so a later one starts with a fresh point.
    if (!wandered)
        wanderCountdown = -1;
    return 1;
}

Vec3 CEnChimera::WanderPoint(const Vec3& centre, float minimumRadius, float maximumRadius, int32_t maximumTicks) {
    const Vec3 position = graphic->position;
    // -1 asks for a new point; 0 does so only with a time limit, since maximumTicks 0 means none.
    bool draw = wanderCountdown == -1 || (wanderCountdown == 0 && maximumTicks != 0);
    if (!draw) {
        if (wanderCountdown > 0)
            --wanderCountdown;
        if (DistanceInPlane(position, rawTarget) > arrivalRadius)
            return rawTarget;
    }
    const CLevelGeometry* geometry = g_CurrentLevelstate ? g_CurrentLevelstate->levelGeometry : nullptr;
    const float toCentre = DistanceInPlane(position, centre);
    for (int32_t i = 0; i < kWanderCandidates; ++i) {
        const float radius = minimumRadius + RandomFloat(maximumRadius - minimumRadius);
        const float direction = RandomFloat(kTwoPi);
        const Vec3 candidate = Ahead(centre, direction, radius);
        // Drops points whose straight path could cut through the inner circle. The circle fills
        // asin(minimumRadius / toCentre) to each side: with 50 and 100 that is 30 degrees, so
        // directions closer than that to the centre are refused.
        if (minimumRadius != 0.0f && toCentre > 0.0f) {
            float towardCentre = FastAtan2(centre.y - position.y, centre.x - position.x);
            float towardCandidate = FastAtan2(candidate.y - position.y, candidate.x - position.x);
            if (towardCentre < 0.0f)
                towardCentre += kTwoPi;
            if (towardCandidate < 0.0f)
                towardCandidate += kTwoPi;
            if (std::fabs(AngleDifference(towardCentre, towardCandidate)) < ArcSine(minimumRadius / toCentre))
                continue;
        }
        if (geometry && !geometry->IsPointInLevel(candidate))
            continue;
        wanderCountdown = maximumTicks;
        return candidate;
    }
    // No candidate fitted, so the element's own place becomes the target and the countdown stays
    // as it is.
    return position;
}

void CEnChimera::LateUpdate() {
    // Rules for being defeated run only for a kill by a hit, not when the element leaves in
    // another way.
    if (flags & kEnemyFlagKilledByHit)
        for (CChimeraRule* rule : rules)
            if (rule && rule->condition == kConditionDefeated)
                rule->Execute(0);
    const float size = graphic->scale.x;
    if (classState != kLeaveQuietly && g_Game && g_Game->particleManager) {
        const float tint[4] = {colour.r, colour.g, colour.b, colour.a};
        g_Game->particleManager->SpawnEffect(graphic, kRemovalEffect, tint, size);
    }
    // Bigger elements are louder: size 3 gives a volume of 0.7 and size 20 gives 1.0.
    if (classState == kLeaveKilled && g_SoundManager)
        g_SoundManager->PlaySound(kRemovalSound, 0.7f + 0.3f * (size - 3.0f) / 17.0f, &graphic->position, 0);
}

// The preset is in every element's entry. Leaves out the two head
// graphics, which only draw, and the shoot styles and rule settings, which
// the preset fixes.
void CEnChimera::HashOwnState(StateHasher& hasher) const {
    // The order and number of these calls shape the hash, so hashes can be compared only if both
    // were made by the same sequence. A new field that steers the element belongs here too.
    hasher.U32(movementFlags);
    hasher.F32(heading);
    hasher.F32(turnVelocity);
    hasher.U32(accelerating);
    hasher.U32(phaseCountdown);
    hasher.I32(wanderCountdown);
    hasher.U32(blockAcceleration);
    hasher.V3(target);
    hasher.V3(rawTarget);
    hasher.V3(lastPosition);
    hasher.V3(spawnPosition);
    hasher.I32(shieldTicks);
    hasher.F32(acceleration);
    hasher.I32(duration);
    hasher.I32(pause);
    hasher.F32(angleTolerance);
    hasher.F32(turnSpeed);
    hasher.Text(usedVariables);
    hasher.U32(aura ? 1u : 0u);
    if (aura) {
        hasher.F32(aura->radius);
        hasher.U32(aura->framesLeft);
    }
    // The id and not the pointer, whose value can differ from run to run.
    hasher.U32(pendingMorph ? uint32_t(pendingMorph->id) : 0u);
    hasher.U32(fadingColour);
    if (fadingColour) {
        hasher.F32(colour.r);
        hasher.F32(colour.g);
        hasher.F32(colour.b);
        hasher.F32(colour.a);
        hasher.F32(colourTarget.r);
        hasher.F32(colourTarget.g);
        hasher.F32(colourTarget.b);
        hasher.F32(colourTarget.a);
    }
    for (const CChimeraRule* rule : rules) {
        if (!rule)
            break;
        rule->Hash(hasher);
    }
}
