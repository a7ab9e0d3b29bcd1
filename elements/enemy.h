#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "elements/presetable_element.h"
#include "elements/sensor_link.h"
#include "engine/core/ptr_array.h"
#include "engine/maths/vector.h"
#include "engine/render/graphic_object.h"
#include "files/game_colours.h"
#include "script/script_object.h"

class CBodySegment;
class CEaSpawnAnimation;
class CGlowAnimator;
class CLevelstate;
class CSensor;
class NX_CScriptEngine;
class StateHasher;

// Element flags.
constexpr uint32_t kEnemyFlagKilledByHit = 0x1;
constexpr uint32_t kEnemyFlagIgnoresHits = 0x2;
// Hostile: deleted when a checkpoint is restored and spawned again from the
// level's records. Set at construction; the non-hostile classes clear it.
constexpr uint32_t kEnemyFlagRespawnsAtCheckpoint = 0x4;
constexpr uint32_t kEnemyFlagScriptKillable = 0x8;
constexpr uint32_t kEnemyFlagPlacedAnywhere = 0x10;  // "setPos" skips the level-geometry test
constexpr uint32_t kEnemyFlagShieldable = 0x20;
constexpr uint32_t kEnemyFlagNoSpawnAnimation = 0x40;
constexpr uint32_t kEnemyFlagScriptMovable = 0x80;
constexpr uint32_t kEnemyFlagVisibilityOnGraphic = 0x100;  // visibility also switches the graphic itself
constexpr uint32_t kEnemyFlagComposite = 0x200;
constexpr uint32_t kEnemyFlagPresetHolder = 0x400;
constexpr uint32_t kEnemyFlagVisible = 0x800;
constexpr uint32_t kEnemyFlagRotatable = 0x1000;
constexpr uint32_t kEnemyFlagHasBody = 0x2000;
constexpr uint32_t kEnemyFlagKillsDronesShielded = 0x4000;  // drones touching it while invincible are lost
constexpr uint32_t kEnemyFlagConstructed = 0x8000;

// How an element leaves the level (its class state).
constexpr uint32_t kLeaveKilled = 0;
constexpr uint32_t kLeaveQuietly = 2;  // no scattered body, no removal effects
constexpr uint32_t kLeaveDefault = 3;

// Spawned word of a composite root, which never spawns in.
constexpr uint32_t kSpawnedCompositeRoot = 3;

// A body description: up to eight part styles (A to H) and eight leg sets
// that the body segments are built from.
struct BodyPartStyle {
    int32_t used;            // 0 or 1
    int32_t graphic;         // segment kind: the shown graphic plus 3; outside 3..13 "None"
    int32_t colour;          // palette index 0..97
    float size;
    float orientation;       // radians
    float jointStiffness;    // percent
    float jointRange;        // radians
};
struct BodyLegSet {
    int32_t used;            // 0 or 1
    int32_t count;           // chains spread over the spread angle
    float angle;             // base angle, radians
    float radius;            // distance from the centre, in body sizes
    float spread;            // radians
    char partSequence[64];   // letters A..H, one part style each; need not be terminated
    float swingSpeed;        // percent
    float swingRange;        // radians
    int32_t mirroring;       // 1: a mirrored second side
};
constexpr int32_t kBodyPartStyleCount = 8;
constexpr int32_t kBodyLegSetCount = 8;
struct BodyDescription {
    BodyPartStyle partStyles[kBodyPartStyleCount];
    BodyLegSet legSets[kBodyLegSetCount];
};
static_assert(sizeof(BodyDescription) == 992, "the description's checksum covers its 992 bytes");

// The default part style and leg set of a new description.
BodyPartStyle DefaultPartStyle(int32_t colourIndex);
BodyLegSet DefaultLegSet();
// A description of default part styles and leg sets, none of them used.
std::unique_ptr<BodyDescription> MakeDefaultBodyDescription(int32_t colourIndex);

// The base of every element placed in a level: enemies and level furniture.
// It owns the element's graphic object (its body in the physics), its
// identity, flags, visibility and invincibility, the script-driven movement
// toward a target, the link to a driving sensor, the parts of a composite
// element and the body segments that trail behind it. Scripts reach it by
// name with the tag "Enemy"; the editor and the files reach its settings
// through its CPresetableElement part.
class CEnemy : public NX_CScriptObject, public CPresetableElement {
public:
    // Registers the element under the tag "Enemy" and the name with the
    // engine (none, or an empty name: unregistered, so no script reaches an
    // unnamed element). direction, when given, turns the graphic.
    // A composite element with no parent is a root: outside the editor it
    // stays invisible and out of the physics. A part joins its parent's parts.
    CEnemy(NX_CScriptEngine* engine, uint32_t id, const Vec3& position, std::string name,
           const Vec3* direction = nullptr, uint32_t composite = 0, CEnemy* parentRoot = nullptr,
           uint32_t noSpawnAnimation = 0, uint32_t presetHolder = 0);
    ~CEnemy() override;

    // Script commands; "error" for a preset holder and for every command the
    // table below lacks.
    std::string Execute(const std::string& method, const NX_CPtrArray& arguments) override;

    // Class operations.
    // Asked by Hit; sets dies when the hit kills. Answers whether it was a hit.
    virtual uint32_t OnHit(uint32_t& dies) {
        dies = 1;
        return 1;
    }
    // Before and after the element updates of a frame.
    virtual void PreUpdate() {}
    virtual void PostUpdate() {}
    // The body touched a wall.
    virtual void OnWallContact() {}
    // Only with flag 0x1000; the angle stays in 0..2π.
    virtual void RotateBy(float delta);
    virtual void SetRotation(float value);
    virtual void OnVisibilityChanged(uint32_t visible) { (void)visible; }
    // The body size.
    virtual float GetSize() const { return graphic->scale.x; }
    virtual float GetRadius() const { return graphic->scale.x; }
    // The level enters its running phase.
    virtual void OnPhaseStart() {}
    // The class's own step of a frame.
    virtual void UpdateClass() {}
    // Once, when the dead element is removed: the class's removal effects.
    virtual void LateUpdate() {}
    virtual void SaveCheckpoint() {}
    virtual void RestoreCheckpoint() {}
    virtual void DrawClass() {}
    virtual void OnColourChanged(const Rgba& newColour) { (void)newColour; }
    virtual void OnPresetApplied(CPreset* preset) { (void)preset; }
    // The class's own gameplay state for the state hash: every field that play
    // reads or writes and peers share; nothing that follows the local camera.
    virtual void HashOwnState(StateHasher& hasher) const { (void)hasher; }

    // Editable properties.
    void BeginChange(int32_t group) override;
    void EndChange() override;
    // Hidden, out of the physics, marked as holder; a class with a body gets
    // the default description.
    void MakePresetHolder() override;
    // Nothing unless the preset has a holder of the element's type; then its
    // preset values, and for a composite root outside the editor the same
    // preset for every part.
    void ApplyPreset(CPreset* preset) override;
    void ApplyPresetById(int32_t id);

    // Per frame.
    // Size easing, segment list, class step, invincibility, arrival, activity.
    void Update();
    // Once when the dead element is removed: the body flies apart (unless it
    // leaves quietly), then LateUpdate. Nothing for a composite root or
    // outside a play state.
    void UpdateSegments();
    // Segments, the class's drawing, spawn animation and shield glow; in the
    // editor the "!" of a mutated preset.
    void Draw();

    // Hits and removal.
    // 0 when dead, ignoring hits or invincible; otherwise OnHit's answer,
    // and the element dies when OnHit says so.
    uint32_t Hit();
    // Contact with a unit: 0 while invincible, else the element dies.
    uint32_t KillUnlessInvincible();
    // Only with flag 0x8: dies, and so does every part of a composite root.
    void Kill();
    // The part stops being one; without its last part a root dies.
    void RemovePart(CEnemy* part);

    // Identity and links.
    // In a play state the previous spawner counts one element less.
    void SetSpawnerId(uint32_t id);
    // The own spawner, or with fromRoot the root's.
    uint32_t GetSpawnerId(uint32_t fromRoot) const { return fromRoot && parent ? parent->spawnerId : spawnerId; }
    uint32_t GetInputId() const { return inputId; }
    void SetInputId(uint32_t id);
    void SetInputSensor(CSensor* sensor);
    // Clears the input only when it holds id.
    void ClearInputId(uint32_t id);
    void CopyInputTo(CEnemy& element) const { element.SetInputId(inputId); }
    // 1 while the input sensor is high (tick 0 reads this frame's memo).
    uint32_t IsInputHigh(uint32_t tick) { return inputLink.IsInputLow(tick) ? 0 : 1; }

    bool IsCompositeRoot() const { return (flags & kEnemyFlagComposite) && !parent; }
    // The graphic's position; for a composite root the mean position of its
    // script-movable parts (the graphic's position when it has none).
    Vec3 GetCompositeCentre() const;
    // The level's element of the preset nearest to position, strictly nearer
    // than 10240; without this one when excludeSelf. Null when none.
    CEnemy* FindNearestOfPreset(int32_t preset, const Vec3& position, uint32_t excludeSelf);

    // Visibility and colour.
    void SetVisibility(uint32_t visible);
    // With pending, while spawning in, the visibility the spawn animation
    // will apply.
    uint32_t IsVisible(uint32_t pending) const;
    // Clamped to 0..97; the palette colour becomes the element's and its segments'.
    void SetColourIndex(int32_t index);
    // A graphic that makes no body is replaced by 3; size applies when above 0.
    void SetHeadGraphic(int32_t headGraphic, float size);

    // Script-driven movement; AI and the move target are the root's.
    void EnableAI();
    void DisableAI();
    // Clamped to the world.
    void SetMoveTarget(const Vec3& target);
    // 0 unless AI is on and flag 0x80; 1 without a target or once nearer
    // than the arrival radius.
    uint32_t HasArrived() const;
    // The next point on the way to target: 1 for a node of a path; 0 and the
    // target itself when the way is straight (the level keeps no navigation
    // map, so it always is).
    uint32_t NextWaypoint(Vec3& out, const Vec3& target);

    // Body.
    // Clears the segments; then (not for a composite root in play) the head
    // and the described segments; in play the checksum is kept.
    void RebuildBody(uint32_t checksum);
    // For a preset holder outside the editor: the checksum of its description.
    void StoreBodyChecksum();
    // The segments of every used leg set from the description.
    void BuildSegments(const BodyDescription& description);
    // The head segment of the head segment kind; none for kind 18.
    void CreateHeadSegment();
    // Spawned elements, outside the editor: finished segments leave as
    // debris, shedding ones leave a drifting copy.
    void UpdateSegmentList();
    // Every segment but the head flies away from the element as debris.
    void ScatterSegments();
    // The head at the graphic, then every segment drawn.
    void PlaceSegments();
    // Frees every segment.
    void ClearSegments();

    // The graphic's heading: atan2 of its direction, in 0..2π.
    float GetHeading() const;

    uint32_t elementId;                  // unique in the level; 0 = none
    CGraphicObject* graphic;             // owned: body, position and physics of the element
    uint32_t spawned = 0;                // 0 while spawning in; 3 a composite root; triggers keep their state here
    uint32_t dead = 0;                   // 1: removed at the end of the frame
    uint32_t flags = 0;                  // kEnemyFlag*
    uint32_t classState = kLeaveDefault; // kLeave*; classes may use other values
    uint32_t activity[2] = {};           // set by the classes; not both 0: the element counts as active
    uint32_t invincibleNow = 0;          // recomputed every frame
    int32_t invincibilityTimer = 0;      // frames left
    uint32_t headSegmentKind = 18;       // segment kind of the head; 18 none
    Rgba colour{0.5f, 0.5f, 0.5f, 1.0f};
    int32_t colourIndex = 0;             // palette index 0..97
    float angle = 1.5707964f;            // radians, 0..2π
    float arrivalRadius = 0.0f;          // a move target nearer than this counts as reached
    int32_t scriptInvincibility = 0;     // frames set by "setInvincibility"; -1 for ever
    uint32_t oneFrameInvincibility = 0;  // cleared every frame after use (shield auras)
    CEnemy* parent = nullptr;            // root of a composite; null for a root or a simple element
    NX_CPtrArray* parts = nullptr;       // owned list of a composite root's parts (entries not owned); null otherwise
    NX_CPtrArray segments{16};           // owned CBodySegment; the head first when there is one
    CBodySegment* headSegment = nullptr; // in segments; null without head
    std::optional<uint32_t> bodyChecksum;    // of the description the body was built from
    float targetSize = -1.0f;            // size the body eases to; -1 none
    uint32_t inputId = 0;                // sensor that activates the element; 0 none
    CSensorLink inputLink{0, 0};         // resolves inputId
    CGlowAnimator* shieldGlow = nullptr;         // owned; shown while invincible; null none
    CEaSpawnAnimation* spawnAnimation = nullptr; // owned; null none
    BodyDescription* bodyDescription = nullptr;  // the preset holder's, shared; only with flag 0x2000
    std::unique_ptr<BodyDescription> ownBodyDescription;  // a preset holder's own description
    uint32_t spawnerId = 0;              // element id of the spawner that made it; 0 none
    uint32_t editing = 0;                // 1 between BeginChange and EndChange
    std::unique_ptr<Vec3> moveTarget;    // (x, y, 0) the element moves to; null none
    uint32_t aiOn = 0;                   // follows its move target
    uint32_t pointValue = 0;             // score for defeating it, times the player's multiplier
    uint32_t multiplierCount = 0;        // score multipliers it drops when defeated
    std::string scriptVariables;         // "setVariable" names, each followed by ';'
    uint32_t blocksHits = 0;             // raised every frame by checkpoints; 0 for every other element
    uint32_t pausedPhysics = 0;          // 1 while a level pause holds the graphic's physics off

    // Elements deleted so far in this process: whoever caches an element
    // looks it up again once this has moved.
    static uint32_t GetDeletionCount() { return s_deletions; }

private:
    static inline uint32_t s_deletions = 0;

    CEnemy* Root() { return parent ? parent : this; }
    const CEnemy* Root() const { return parent ? parent : this; }
    // The element's own move target, else its root's.
    std::unique_ptr<Vec3>* CurrentMoveTarget();
    const Vec3* CurrentMoveTarget() const;
    void Die();
    // "moveTo", "setPos", "setVariable" and the other commands.
    // count: the arguments without a trailing "wait".
    std::string ExecuteCommand(const std::string& method, const NX_CPtrArray& arguments, int32_t count, bool wait);
};

// Removes every dead element of the level's list, from the last to the
// first: its last segment step, its release from its spawner, its deletion.
// The list's last entry moves into each hole, so the order is not kept. The
// play state's end-of-frame removal is this walk.
void RemoveDeadElements(CLevelstate& level);
