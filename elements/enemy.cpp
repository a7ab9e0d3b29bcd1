#include "elements/enemy.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "elements/body_segment.h"
#include "elements/element_ability.h"
#include "elements/element_types.h"
#include "elements/labels.h"
#include "elements/level_geometry.h"
#include "elements/preset.h"
#include "elements/sensor.h"
#include "elements/spawner.h"
#include "engine/core/crc32.h"
#include "engine/core/random.h"
#include "engine/maths/angle.h"
#include "engine/maths/transcendental.h"
#include "files/game_values.h"
#include "game/edit_mode.h"
#include "game/game.h"
#include "game/glow_animator.h"
#include "game/levelstate.h"
#include "game/particle_manager.h"
#include "game/playstate.h"
#include "script/game/script_renderer.h"
#include "script/script_engine.h"
#include "script/script_math.h"
#include "script/token.h"

namespace {

constexpr float kQuarterPi = 0.7853982f;

// Body settings of an element's graphic.
constexpr int32_t kElementBodyType = 502;
constexpr float kElementMass = 3.5f;
constexpr float kElementBounceLoss = 0.75f;
constexpr float kElementMaxSpeed = 500.0f;

constexpr int32_t kPartsGrowStep = 64;
constexpr int32_t kLastPaletteIndex = 97;
constexpr float kNearestSearchLimit = 10240.0f;
constexpr float kMovingSpeed = 0.01f;

// The head of a body graphic that makes no body.
constexpr int32_t kDefaultHeadGraphic = 3;

// A leg set is edited with 1 to 50 chains; more from a stranger's file would
// only eat memory.
constexpr int32_t kMaxLegChains = 50;
constexpr int32_t kFirstPartGraphic = 3;
constexpr int32_t kLastPartGraphic = 13;
constexpr float kPartSizeScale = 1.0f / 15.0f;
constexpr float kPercent = 0.01f;

// Debris: a shed copy drifts off at up to 0.4 per axis and spins by up to
// 0.1 more; scattered segments leave at 1 + 5 / distance plus up to 0.5.
constexpr float kShedDrift = 0.8f;
constexpr float kShedSpin = 0.2f;
constexpr float kScatterNearest = 10.0f;
constexpr float kScatterJitter = 1.0f;

// The editor's mark of an element whose preset is a mutation.
constexpr float kMutationMarkColour[4] = {0.878f, 0.203f, 0.203f, 1.0f};
constexpr float kMutationMarkSize = 15.0f;
constexpr uint32_t kCentred = 1;
constexpr uint32_t kInTheWorld = 0;

// "setVariable" names together may not grow beyond a script value.
constexpr size_t kMaxScriptVariablesLength = kMaxScriptValueLength;

// Angles beyond this many turns are brought back in one step instead of one
// turn at a time, so a stray value from a script or a file cannot stall the frame.
constexpr float kWrapLoopLimit = 64.0f * kTwoPi;

float WrapAngle(float value) {
    if (!std::isfinite(value))
        return 0.0f;
    if (value > kWrapLoopLimit || value < -kWrapLoopLimit)
        value = std::fmod(value, kTwoPi);
    while (value > kTwoPi)
        value -= kTwoPi;
    while (value < 0.0f)
        value += kTwoPi;
    return value;
}

float Distance2D(const Vec3& a, const Vec3& b) {
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

// An argument as written, or its content when quoted.
std::string ArgumentText(const std::string& argument) {
    return IsQuoted(argument) ? Unquote(argument) : argument;
}

const std::string& Arg(const NX_CPtrArray& arguments, int32_t index) { return ScriptArgument(arguments, index); }

// "true" and "false" count only as written, without quotes.
bool ReadTruth(const std::string& argument, bool& value) {
    if (argument == "true")
        value = true;
    else if (argument == "false")
        value = false;
    else
        return false;
    return true;
}

bool ReadNumber(const std::string& argument, float& value) {
    if (!IsNumber(argument))
        return false;
    value = ToNumber(argument);
    return true;
}

const char* TruthText(bool value) { return value ? "true" : "false"; }

bool HasVariableEntry(const std::string& list, const std::string& entry) {
    for (size_t at = list.find(entry); at != std::string::npos; at = list.find(entry, at + 1))
        if (at == 0 || list[at - 1] == ';')
            return true;
    return false;
}

void RemoveVariableEntry(std::string& list, const std::string& entry) {
    size_t at = 0;
    while ((at = list.find(entry, at)) != std::string::npos) {
        if (at == 0 || list[at - 1] == ';')
            list.erase(at, entry.size());
        else
            ++at;
    }
}


// Hands the view a debris copy of a segment that leaves play; the segment's
// own record goes back to play's pool now, not when this peer's view is done
// with the debris.
void LetLoose(const CBodySegment& segment) {
    if (!g_Game || !g_Game->particleManager)
        return;
    CBodySegment* debris = CopyAsDebris(segment);
    if (!debris)
        return;
    debris->owner = nullptr;
    debris->parent = nullptr;
    g_Game->particleManager->AddLooseSegment(debris);
}

}  // namespace

BodyPartStyle DefaultPartStyle(int32_t colourIndex) {
    return BodyPartStyle{0, 7, colourIndex, 10.0f, 0.0f, 25.0f, kTwoPi};
}

BodyLegSet DefaultLegSet() {
    BodyLegSet leg{};
    leg.count = 1;
    leg.angle = kQuarterPi;
    leg.radius = 1.0f;
    leg.spread = 2.6179938f;
    std::memcpy(leg.partSequence, "AAAAA", 5);
    leg.swingSpeed = 5.0f;
    leg.swingRange = kQuarterPi;
    return leg;
}

std::unique_ptr<BodyDescription> MakeDefaultBodyDescription(int32_t colourIndex) {
    auto description = std::make_unique<BodyDescription>();
    for (BodyPartStyle& style : description->partStyles)
        style = DefaultPartStyle(colourIndex);
    for (BodyLegSet& leg : description->legSets)
        leg = DefaultLegSet();
    return description;
}

CEnemy::CEnemy(NX_CScriptEngine* engine, uint32_t id, const Vec3& position, std::string name, const Vec3* direction,
               uint32_t composite, CEnemy* parentRoot, uint32_t noSpawnAnimation, uint32_t presetHolder)
    // An element asked for no name has none: the factory's naming relies on it,
    // and a made-up name would reach the editor and the level file.
    : NX_CScriptObject(engine, "Enemy", std::move(name), ScriptEmptyName::kUnnamed),
      elementId(id),
      graphic(new CGraphicObject()),
      flags(kEnemyFlagRespawnsAtCheckpoint | kEnemyFlagConstructed),
      parent(parentRoot) {
    if (composite || parent)
        flags |= kEnemyFlagComposite;
    if (noSpawnAnimation)
        flags |= kEnemyFlagNoSpawnAnimation;
    if (presetHolder)
        flags |= kEnemyFlagPresetHolder;

    graphic->typeId = kElementBodyType;
    graphic->userData = reinterpret_cast<uintptr_t>(this);
    graphic->mass = kElementMass;
    graphic->bounceLoss = kElementBounceLoss;
    graphic->maxSpeed = kElementMaxSpeed;
    graphic->position = position;
    if (direction) {
        Vec3 forward{direction->x, direction->y, 0.0f};
        if (Vec3Length(forward) > 0.0f) {
            Vec3Normalize(forward);
            graphic->axisX = forward;
            graphic->axisY = {-forward.y, forward.x, 0.0f};
            graphic->axisZ = {0.0f, 0.0f, 1.0f};
        }
    }

    const bool root = IsCompositeRoot();
    if (root)
        parts = new NX_CPtrArray(kPartsGrowStep);
    if (!g_EditMode && !root)
        graphic->EnablePhysics();
    if (root && !g_EditMode) {
        graphic->DisablePhysics();
        spawned = kSpawnedCompositeRoot;
    } else {
        flags |= kEnemyFlagVisible;
    }
    if (parent) {
        if (!parent->parts)
            parent->parts = new NX_CPtrArray(kPartsGrowStep);
        parent->parts->Add(this);
        if (parent->moveTarget)
            moveTarget = std::make_unique<Vec3>(*parent->moveTarget);
    }
}

CEnemy::~CEnemy() {
    ++s_deletions;
    ClearSegments();
    if (parts) {
        for (int32_t i = 0; i < parts->GetCount(); ++i) {
            CEnemy* part = parts->Get<CEnemy>(i);
            part->flags &= ~kEnemyFlagComposite;
            part->parent = nullptr;
        }
    }
    if (parent)
        parent->RemovePart(this);
    delete parts;
    delete graphic;
    delete spawnAnimation;
    delete shieldGlow;
}

void CEnemy::RotateBy(float delta) {
    if (flags & kEnemyFlagRotatable)
        SetRotation(angle + delta);
}

void CEnemy::SetRotation(float value) {
    if (!(flags & kEnemyFlagRotatable))
        return;
    angle = WrapAngle(value);
    if (g_EditMode)
        graphic->SetTransform(0.0f, 0.0f, kHalfPi - angle);
}

void CEnemy::BeginChange(int32_t) { editing = 1; }

void CEnemy::EndChange() { editing = 0; }

void CEnemy::MakePresetHolder() {
    graphic->visible = 0;
    graphic->DisablePhysics();
    flags |= kEnemyFlagPresetHolder;
    if ((flags & kEnemyFlagHasBody) && !bodyDescription) {
        ownBodyDescription = MakeDefaultBodyDescription(colourIndex);
        bodyDescription = ownBodyDescription.get();
    }
}

void CEnemy::ApplyPreset(CPreset* preset) {
    if (!preset || !preset->holder || preset->elementType != elementType)
        return;
    presetId = uint32_t(preset->id);
    OnPresetApplied(preset);
    ApplyPropertyList(*preset->holder, kPropertyListPreset, 0);
    if (IsCompositeRoot() && !g_EditMode && parts)
        for (int32_t i = 0; i < parts->GetCount(); ++i)
            parts->Get<CEnemy>(i)->ApplyPreset(preset);
}

void CEnemy::ApplyPresetById(int32_t id) {
    if (g_CurrentLevelstate)
        ApplyPreset(g_CurrentLevelstate->FindPresetById(id));
}

void CEnemy::Update() {
    if (IsCompositeRoot())
        return;
    if (targetSize != -1.0f) {
        const float size = graphic->scale.x;
        float eased = (4.0f * size + targetSize) / 5.0f;
        // Rounding can hold the eased size one step short of the target for ever.
        if (eased == size)
            eased = targetSize;
        graphic->scale.x = eased;
        graphic->scale.y = eased;
        if (eased == targetSize)
            targetSize = -1.0f;
    }
    if (spawned)
        UpdateSegmentList();
    invincibleNow = 0;
    UpdateClass();
    if (!g_EditMode) {
        if (!invincibleNow)
            invincibleNow = invincibilityTimer >= 1 || scriptInvincibility != 0 || oneFrameInvincibility ? 1 : 0;
        oneFrameInvincibility = 0;
        if (invincibilityTimer > 0)
            --invincibilityTimer;
        if (scriptInvincibility > 0)
            --scriptInvincibility;
        if (shieldGlow) {
            if (invincibleNow && (spawned || (spawnAnimation && spawnAnimation->IsFinished())))
                shieldGlow->Start();
            else
                shieldGlow->Stop();
            shieldGlow->Step();
        }
    }
    if (Root()->aiOn) {
        std::unique_ptr<Vec3>* target = CurrentMoveTarget();
        if (target && HasArrived())
            target->reset();
    }
    if (g_Playstate && (activity[0] || activity[1]))
        ++g_Playstate->activeHostiles;
}

void CEnemy::UpdateSegments() {
    if (IsCompositeRoot() || !g_Playstate)
        return;
    if (classState != kLeaveQuietly)
        ScatterSegments();
    LateUpdate();
}

void CEnemy::Draw() {
    PlaceSegments();
    DrawClass();
    if (!g_EditMode) {
        if (spawnAnimation)
            spawnAnimation->Draw();
        if (shieldGlow)
            shieldGlow->Draw();
        return;
    }
    // The editor is the current level state while it runs.
    if (!IsVisible(0) || !g_CurrentLevelstate || g_CurrentLevelstate->IsPaused() || g_EditMode->HasOpenPreset())
        return;
    const CPreset* preset = g_CurrentLevelstate->FindPresetById(int32_t(presetId));
    if (!preset || !preset->IsMutation())
        return;
    const float size = GetSize();
    const Vec3 at{graphic->position.x + size, graphic->position.y + size, graphic->position.z};
    PrintOnGameList("!", kCentred, at, kInTheWorld, kMutationMarkSize, kMutationMarkColour);
}

void CEnemy::Die() {
    flags |= kEnemyFlagKilledByHit;
    dead = 1;
    classState = kLeaveKilled;
}

uint32_t CEnemy::Hit() {
    if (dead || (flags & kEnemyFlagIgnoresHits) || invincibleNow)
        return 0;
    uint32_t dies = 0;
    const uint32_t answer = OnHit(dies);
    if (dies)
        Die();
    return answer;
}

uint32_t CEnemy::KillUnlessInvincible() {
    if (invincibleNow)
        return 0;
    Die();
    return 1;
}

void CEnemy::Kill() {
    if (!(flags & kEnemyFlagScriptKillable))
        return;
    dead = 1;
    classState = kLeaveKilled;
    if (IsCompositeRoot() && parts) {
        for (int32_t i = 0; i < parts->GetCount(); ++i) {
            CEnemy* part = parts->Get<CEnemy>(i);
            part->dead = 1;
            part->classState = kLeaveKilled;
        }
    }
}

void CEnemy::RemovePart(CEnemy* part) {
    if (!parts)
        return;
    for (int32_t i = 0; i < parts->GetCount(); ++i) {
        if (parts->Get<CEnemy>(i) != part)
            continue;
        parts->RemoveAt(i);
        // A part out of the list must not reach back to a root that may go first.
        part->parent = nullptr;
        part->flags &= ~kEnemyFlagComposite;
        if (parts->GetCount() == 0) {
            dead = 1;
            classState = kLeaveKilled;
        }
        return;
    }
}

void CEnemy::SetSpawnerId(uint32_t id) {
    if (g_Playstate)
        if (CEnSpawner* previous = g_Playstate->FindSpawnerById(spawnerId))
            previous->CountSpawnedDown();
    spawnerId = id;
}

void CEnemy::SetInputId(uint32_t id) {
    inputId = id;
    inputLink.SetId(int32_t(id));
}

void CEnemy::SetInputSensor(CSensor* sensor) {
    inputId = sensor ? uint32_t(sensor->id) : 0;
    inputLink.SetTarget(sensor);
}

void CEnemy::ClearInputId(uint32_t id) {
    if (inputId == id)
        SetInputId(0);
}

Vec3 CEnemy::GetCompositeCentre() const {
    if (!IsCompositeRoot() || !parts)
        return graphic->position;
    Vec3 sum;
    int32_t counted = 0;
    for (int32_t i = 0; i < parts->GetCount(); ++i) {
        const CEnemy* part = parts->Get<CEnemy>(i);
        if (!(part->flags & kEnemyFlagScriptMovable))
            continue;
        sum = Vec3Add(sum, part->graphic->position);
        ++counted;
    }
    // A root without movable parts has no centre of its own but its position.
    if (counted == 0)
        return graphic->position;
    return Vec3Div(sum, float(counted));
}

CEnemy* CEnemy::FindNearestOfPreset(int32_t preset, const Vec3& position, uint32_t excludeSelf) {
    if (!g_CurrentLevelstate)
        return nullptr;
    const NX_CPtrArray& elements = g_CurrentLevelstate->elements;
    CEnemy* nearest = nullptr;
    float best = kNearestSearchLimit;
    for (int32_t i = 0; i < elements.GetCount(); ++i) {
        CEnemy* element = elements.Get<CEnemy>(i);
        if (element->presetId != uint32_t(preset) || (excludeSelf && element == this))
            continue;
        const float distance = Distance2D(element->graphic->position, position);
        if (distance < best) {
            best = distance;
            nearest = element;
        }
    }
    return nearest;
}

void CEnemy::SetVisibility(uint32_t visible) {
    visible = visible ? 1 : 0;
    if (visible)
        flags |= kEnemyFlagVisible;
    else
        flags &= ~kEnemyFlagVisible;
    // While the spawn animation runs it holds the body hidden and applies
    // the visibility at its end.
    if (spawned || !spawnAnimation || spawnAnimation->IsFinished()) {
        for (int32_t i = 0; i < segments.GetCount(); ++i)
            segments.Get<CBodySegment>(i)->visible = visible;
    } else {
        spawnAnimation->pendingVisibility = visible;
    }
    OnVisibilityChanged(visible);
    if (flags & kEnemyFlagVisibilityOnGraphic)
        graphic->visible = visible;
}

uint32_t CEnemy::IsVisible(uint32_t pending) const {
    if (flags & kEnemyFlagVisible)
        return 1;
    if (pending && !spawned && spawnAnimation && !spawnAnimation->IsFinished())
        return spawnAnimation->pendingVisibility ? 1 : 0;
    return 0;
}

void CEnemy::SetColourIndex(int32_t index) {
    colourIndex = std::clamp(index, 0, kLastPaletteIndex);
    colour = GetTeamColor(colourIndex);
    for (int32_t i = 0; i < segments.GetCount(); ++i)
        segments.Get<CBodySegment>(i)->colour = colour;
    OnColourChanged(colour);
}

void CEnemy::SetHeadGraphic(int32_t headGraphic, float size) {
    if (!IsBodyGraphic(headGraphic))
        headGraphic = kDefaultHeadGraphic;
    headSegmentKind = uint32_t(GraphicToSegmentKind(headGraphic));
    if (!headSegment)
        CreateHeadSegment();
    else
        headSegment->frame = headSegmentKind;
    if (size > 0.0f) {
        graphic->scale.x = size;
        graphic->scale.y = size;
    }
}

void CEnemy::EnableAI() { Root()->aiOn = 1; }

void CEnemy::DisableAI() {
    CEnemy* root = Root();
    root->aiOn = 0;
    root->moveTarget.reset();
}

void CEnemy::SetMoveTarget(const Vec3& target) {
    float x = target.x;
    float y = target.y;
    ClampToWorld(&x, &y);
    Root()->moveTarget = std::make_unique<Vec3>(Vec3{x, y, 0.0f});
}

std::unique_ptr<Vec3>* CEnemy::CurrentMoveTarget() {
    if (moveTarget)
        return &moveTarget;
    if (parent && parent->moveTarget)
        return &parent->moveTarget;
    return nullptr;
}

const Vec3* CEnemy::CurrentMoveTarget() const {
    if (moveTarget)
        return moveTarget.get();
    if (parent && parent->moveTarget)
        return parent->moveTarget.get();
    return nullptr;
}

uint32_t CEnemy::HasArrived() const {
    if (!Root()->aiOn || !(flags & kEnemyFlagScriptMovable))
        return 0;
    const Vec3* target = CurrentMoveTarget();
    if (!target)
        return 1;
    return Distance2D(graphic->position, *target) < arrivalRadius ? 1 : 0;
}

uint32_t CEnemy::NextWaypoint(Vec3& out, const Vec3& target) {
    out = target;
    return 0;
}

float CEnemy::GetHeading() const {
    float heading = ArcTangent2(graphic->axisX.y, graphic->axisX.x);
    if (heading < 0.0f)
        heading += kTwoPi;
    return heading;
}

void CEnemy::ClearSegments() {
    for (int32_t i = 0; i < segments.GetCount(); ++i)
        FreeBodySegment(segments.Get<CBodySegment>(i));
    segments.RemoveAll();
    headSegment = nullptr;
}

void CEnemy::RebuildBody(uint32_t checksum) {
    ClearSegments();
    if (IsCompositeRoot() && g_Playstate)
        return;
    CreateHeadSegment();
    if (bodyDescription)
        BuildSegments(*bodyDescription);
    if (g_Playstate)
        bodyChecksum = checksum;
}

void CEnemy::StoreBodyChecksum() {
    if (!(flags & kEnemyFlagPresetHolder) || g_EditMode || !bodyDescription)
        return;
    CCrc32 crc;
    crc.Update(bodyDescription, sizeof(BodyDescription));
    bodyChecksum = crc.GetValue();
}

void CEnemy::CreateHeadSegment() {
    if (headSegmentKind == kNoSegmentKind || headSegment)
        return;
    SegmentDescription description;
    description.kind = kSegmentFixed;
    description.colour = colour;
    description.owner = this;
    description.size = 1.0f;
    description.followStiffness = 1.0f;
    description.frame = headSegmentKind;
    CBodySegment* head = NewBodySegment(description);
    if (!head)
        return;
    if (!segments.InsertAt(head, 0)) {
        FreeBodySegment(head);
        return;
    }
    head->angle = -GetHeading();
    headSegment = head;
}

void CEnemy::BuildSegments(const BodyDescription& description) {
    for (const BodyLegSet& leg : description.legSets) {
        if (!leg.used)
            continue;
        const int32_t chains = std::clamp(leg.count, 0, kMaxLegChains);
        const size_t letters = strnlen(leg.partSequence, sizeof leg.partSequence);
        for (int32_t side = 0; side < (leg.mirroring ? 2 : 1); ++side) {
            const bool mirrored = side == 1;
            for (int32_t chain = 0; chain < chains; ++chain) {
                float chainAngle;
                if (leg.spread >= kTwoPi)
                    chainAngle = leg.angle + kHalfPi + float(chain) * kTwoPi / float(chains);
                else if (chains == 1)
                    chainAngle = leg.angle + kHalfPi;
                else
                    chainAngle = leg.angle + kHalfPi - leg.spread * 0.5f + float(chain) * leg.spread / float(chains - 1);
                if (mirrored)
                    chainAngle = -chainAngle;
                CBodySegment* previous = nullptr;
                for (size_t letter = 0; letter < letters; ++letter) {
                    const int32_t styleIndex = leg.partSequence[letter] - 'A';
                    if (styleIndex < 0 || styleIndex >= kBodyPartStyleCount)
                        continue;
                    const BodyPartStyle& style = description.partStyles[styleIndex];
                    if (!style.used || style.graphic < kFirstPartGraphic || style.graphic > kLastPartGraphic)
                        continue;
                    SegmentDescription part;
                    part.kind = leg.swingSpeed != 0.0f ? kSegmentWaving : kSegmentTrailing;
                    part.colour = GetTeamColor(style.colour);
                    part.parent = previous;
                    part.owner = this;
                    part.attachDistance = previous ? 0.0f : leg.radius;
                    part.angleOffset = previous ? 0.0f : chainAngle;
                    part.size = style.size * kPartSizeScale;
                    part.fixedAngle = mirrored ? -style.orientation : style.orientation;
                    part.angleRange = style.jointRange;
                    part.followStiffness = style.jointStiffness * kPercent;
                    part.waveAmplitude = leg.swingRange;
                    part.waveSpeed = leg.swingSpeed * kPercent;
                    part.mirrored = mirrored ? 1 : 0;
                    part.frame = uint32_t(style.graphic);
                    CBodySegment* segment = NewBodySegment(part);
                    // An exhausted pool ends the body where it is.
                    if (!segment)
                        return;
                    if (!segments.Add(segment)) {
                        FreeBodySegment(segment);
                        return;
                    }
                    previous = segment;
                }
            }
        }
    }
}

void CEnemy::UpdateSegmentList() {
    if (g_EditMode)
        return;
    const int32_t count = segments.GetCount();
    for (int32_t i = count - 1; i >= 0; --i)
        segments.Get<CBodySegment>(i)->Grow();
    // A segment leaves with everything hanging from it, so none that stays
    // refers to a loose one; parents come before their children in the list.
    for (int32_t i = 0; i < count; ++i) {
        CBodySegment* segment = segments.Get<CBodySegment>(i);
        if (segment->parent && segment->parent->finished)
            segment->finished = 1;
    }
    for (int32_t i = count - 1; i >= 0; --i) {
        CBodySegment* segment = segments.Get<CBodySegment>(i);
        if (segment->finished) {
            segments.RemoveAt(i);
            if (segment == headSegment)
                headSegment = nullptr;
            LetLoose(*segment);
            FreeBodySegment(segment);
            continue;
        }
        if (!segment->shed)
            continue;
        // Drawn whether or not the view has room for the debris: play's draws
        // never depend on what this peer draws.
        CBodySegment shedCopy = *segment;
        shedCopy.shed = 0;
        shedCopy.velocity.x = RandomFloatCentered(kShedDrift);
        shedCopy.velocity.y = RandomFloatCentered(kShedDrift);
        shedCopy.angularVelocity += RandomFloatCentered(kShedSpin);
        LetLoose(shedCopy);
    }
}

void CEnemy::ScatterSegments() {
    const int32_t first = headSegment ? 1 : 0;
    for (int32_t i = segments.GetCount() - 1; i >= first; --i) {
        CBodySegment* segment = segments.Get<CBodySegment>(i);
        const float dx = segment->position.x - graphic->position.x;
        const float dy = segment->position.y - graphic->position.y;
        const float length = std::sqrt(dx * dx + dy * dy);
        const float speed = 1.0f + 5.0f / std::max(length, kScatterNearest);
        const float ux = length > 0.0f ? dx / length : 0.0f;
        const float uy = length > 0.0f ? dy / length : 0.0f;
        segment->velocity.x = ux * speed + RandomFloatCentered(kScatterJitter);
        segment->velocity.y = uy * speed + RandomFloatCentered(kScatterJitter);
        segments.RemoveAt(i);
        LetLoose(*segment);
        FreeBodySegment(segment);
    }
}

void CEnemy::PlaceSegments() {
    if (headSegment) {
        headSegment->position = graphic->position;
        headSegment->angle = -GetHeading();
    }
    for (int32_t i = 0; i < segments.GetCount(); ++i)
        segments.Get<CBodySegment>(i)->Draw();
}

std::string CEnemy::Execute(const std::string& method, const NX_CPtrArray& arguments) {
    if (flags & kEnemyFlagPresetHolder)
        return "error";
    int32_t count = arguments.GetCount();
    bool wait = false;
    if (count > 0 && ArgumentText(Arg(arguments, count - 1)) == "wait") {
        wait = true;
        --count;
    }
    return ExecuteCommand(method, arguments, count, wait);
}

std::string CEnemy::ExecuteCommand(const std::string& method, const NX_CPtrArray& arguments, int32_t count,
                                   bool wait) {
    const bool enemyCategory = GetElementCategory(elementType) == 0;
    const bool movable = (flags & kEnemyFlagScriptMovable) != 0;

    if (method == "assignToSpawner") {
        if (count != 1 || !g_CurrentLevelstate || !IsHostileType(elementType) || !scriptEngine)
            return "error";
        CEnSpawner* spawner =
            dynamic_cast<CEnSpawner*>(scriptEngine->FindObject(ArgumentText(Arg(arguments, 0)), 0));
        if (!spawner || spawner->elementType != kElementSpawner)
            return "error";
        // Through SetSpawnerId, so that a spawner it belonged to before counts it no longer.
        SetSpawnerId(spawner->elementId);
        spawner->OnSpawnAssigned();
        return "ok";
    }
    if (method == "getPos") {
        if (!enemyCategory && elementType != kElementScriptPosition)
            return "error";
        float dx = 0.0f;
        float dy = 0.0f;
        if (count == 2) {
            if (!ReadNumber(Arg(arguments, 0), dx) || !ReadNumber(Arg(arguments, 1), dy))
                return "error";
        } else if (count != 0) {
            return "error";
        }
        const Vec3 centre = GetCompositeCentre();
        return FormatHundredthsPair(centre.x + dx, centre.y + dy);
    }
    if (method == "isMoving") {
        if (!movable || count != 0)
            return "error";
        if (Root()->aiOn && CurrentMoveTarget())
            return TruthText(!HasArrived());
        if (IsCompositeRoot()) {
            for (int32_t i = 0; parts && i < parts->GetCount(); ++i) {
                const Vec3& velocity = parts->Get<CEnemy>(i)->graphic->velocity;
                if (std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y) > kMovingSpeed)
                    return "true";
            }
            return "false";
        }
        const Vec3& velocity = graphic->velocity;
        return TruthText(std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y) > kMovingSpeed);
    }
    if (method == "isSpawning") {
        if (!enemyCategory || count != 0)
            return "error";
        return TruthText(spawned == 0);
    }
    if (method == "kill") {
        if (!(flags & kEnemyFlagScriptKillable) || count != 0)
            return "error";
        Kill();
        return "ok";
    }
    if (method == "moveTo") {
        float x;
        float y;
        if (!movable || count != 2 || !ReadNumber(Arg(arguments, 0), x) || !ReadNumber(Arg(arguments, 1), y))
            return "error";
        EnableAI();
        SetMoveTarget({x, y, 0.0f});
        if (wait && scriptEngine)
            scriptEngine->QueueStatements("wait(" + scriptName + ".isMoving())");
        return "ok";
    }
    if (method == "setAI") {
        bool on;
        if (!enemyCategory || count != 1 || !ReadTruth(Arg(arguments, 0), on))
            return "error";
        if (on)
            EnableAI();
        else
            DisableAI();
        return "ok";
    }
    if (method == "setInvincibility") {
        if (!enemyCategory || count != 1)
            return "error";
        const std::string& value = Arg(arguments, 0);
        bool forever;
        float frames;
        if (ReadTruth(value, forever))
            scriptInvincibility = forever ? -1 : 0;
        else if (ReadNumber(value, frames))
            scriptInvincibility = std::max(TruncateToInt(frames), 0);
        else
            return "error";
        return "ok";
    }
    if (method == "setPos") {
        float x;
        float y;
        if ((!movable && elementType != kElementScriptPosition) || IsCompositeRoot() || count != 2 ||
            !ReadNumber(Arg(arguments, 0), x) || !ReadNumber(Arg(arguments, 1), y))
            return "error";
        ClampToWorld(&x, &y);
        if (!(flags & kEnemyFlagPlacedAnywhere) && !IsPointInCurrentLevel(x, y))
            return "error";
        graphic->position.x = x;
        graphic->position.y = y;
        if (g_CurrentLevelstate)
            g_CurrentLevelstate->areaIndex.Invalidate();
        return "ok";
    }
    if (method == "setVariable") {
        bool on;
        if (elementType != 33 || count != 2 || !IsQuoted(Arg(arguments, 0)) || !ReadTruth(Arg(arguments, 1), on))
            return "error";
        const std::string name = Unquote(Arg(arguments, 0));
        // The separator inside a name would split it into two entries.
        if (name.find(';') != std::string::npos)
            return "error";
        const std::string entry = name + ";";
        if (!on) {
            RemoveVariableEntry(scriptVariables, entry);
        } else if (!HasVariableEntry(scriptVariables, entry)) {
            if (scriptVariables.size() + entry.size() > kMaxScriptVariablesLength)
                return "error";
            scriptVariables.insert(0, entry);
        }
        return "ok";
    }
    if (method == "setVisibility") {
        bool visible;
        if (!enemyCategory || count != 1 || !ReadTruth(Arg(arguments, 0), visible))
            return "error";
        SetVisibility(visible ? 1 : 0);
        return "ok";
    }
    return "error";
}

void RemoveDeadElements(CLevelstate& level) {
    for (int32_t i = level.elements.GetCount() - 1; i >= 0; --i) {
        CEnemy* element = level.elements.Get<CEnemy>(i);
        if (!element->dead)
            continue;
        element->UpdateSegments();
        level.ReleaseFromSpawner(element);
        // The last entry fills the hole: it was walked already, and every peer
        // moves the same one.
        level.elements.RemoveAtUnordered(i);
        delete element;
    }
}
