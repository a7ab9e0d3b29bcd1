#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "elements/chimera_rule.h"
#include "elements/enemy.h"

class CEaShieldAura;
class CPreset;

// Movement flags.
constexpr uint32_t kChimeraMoving = 0x1;          // accelerated this tick
constexpr uint32_t kChimeraOnlyWhenFacing = 0x2;
constexpr uint32_t kChimeraFirstGraphic = 0x8;    // the main graphic is the first graphic
constexpr uint32_t kChimeraOnlyForward = 0x10;
constexpr uint32_t kChimeraWallContact = 0x40;    // touched a wall since the last update

// Shoot-style kinds.
constexpr int32_t kShotKindNone = 0;
constexpr int32_t kShotKindProjectile = 1;
constexpr int32_t kShotKindSpawn = 2;

// Property indices the class and its tests name.
constexpr int32_t kChimeraLastProperty = 1378;
constexpr int32_t kChimeraFirstPartStyle = 10;   // 8 rows each
constexpr int32_t kChimeraFirstLegSet = 75;      // 11 rows each
constexpr int32_t kChimeraFirstShootStyle = 175; // 16 rows each
constexpr int32_t kChimeraFirstRule = 434;       // 59 rows each
constexpr int32_t kChimeraRuleRows = 59;

// One way an enemy fires: projectiles or spawned elements.
struct CShootStyle {
    int32_t kind;            // kShotKind*
    int32_t location;        // 0 adjacent, 1 on the player
    char preset[32];         // spawned preset; need not be terminated
    uint8_t awardPoints;
    uint8_t spawnSilently;
    int32_t baseDirection;   // 0 toward the player, 1 relative
    float spread;            // radians
    float angle;             // radians
    uint8_t count;
    int32_t projectileKind;
    int32_t lifetime;        // ticks
    uint8_t seeksPlayer;
    float size;
    float acceleration;      // percent
    float turnSpeed;         // percent
    uint8_t reserved;
    int32_t colour;          // palette index
};

// A new style's values; preset: the level's first preset.
CShootStyle DefaultShootStyle();

// The fast arc tangents that steer the configurable enemies.
float FastAtan(float x);
float FastAtan2(float y, float x);

// The configurable enemy: score, a body of part styles and leg sets,
// movement tuning, up to sixteen shoot styles and a program of up to sixteen
// rules. A preset holder owns the styles and the body; a placed element
// shares its holder's and copies its rules.
class CEnChimera : public CEnemy {
public:
    CEnChimera(NX_CScriptEngine* engine, uint32_t id, const Vec3& position, std::string name,
               const Vec3* direction = nullptr, uint32_t noSpawnAnimation = 0, uint32_t presetHolder = 0);
    ~CEnChimera() override;

    // CEnemy's class operations. Before the element updates: the aura's
    // step; after them: a pending morph.
    void PreUpdate() override;
    void PostUpdate() override;
    void OnWallContact() override;
    void UpdateClass() override;
    void LateUpdate() override;
    void DrawClass() override;
    void OnPresetApplied(CPreset* preset) override;
    void HashOwnState(StateHasher& hasher) const override;

    // The class's own steps of an update, in their order.
    virtual void Move();
    virtual uint32_t RunTrailRules();
    virtual uint32_t UpdateShield();
    virtual uint32_t UpdateAura();
    virtual uint32_t RunEventRules();
    virtual uint32_t RunShootRules();

    // Editable properties.
    uint32_t DescribeProperty(int32_t index, uint32_t labelWanted, int32_t maxLength) override;
    uint32_t SetProperty(int32_t index, const void* value, int32_t maxLength) override;
    void BeginChange(int32_t group) override;
    void EndChange() override;
    void MakePresetHolder() override;
    uint32_t UsesPreset(const CPreset* preset) override;
    const char* GetMissingPresetName(int32_t n) override;
    uint32_t GetGroupName(int32_t group, char* text, size_t size) override;
    uint32_t HasGroups() override { return 1; }
    void RenamePresetReference(const char* oldName, const char* newName) override;
    int32_t GetPropertyId(int32_t index) override;
    int32_t GetExtraRecordCount() override { return 0; }
    void ClearExtraRecords() override;
    void AddEditorMenuItems(CMenuPanel* panel, int32_t firstAction, float width) override;
    uint32_t OnEditorMenuItem(int32_t item, float value) override;
    CMenuItem* AddEditorMenuItem(int32_t entry, CMenuPanel* panel, int32_t action, float value) override;

    // Firing, auras and morphs.
    // Fires a shoot style once: shot mode 1 from a "Shoot" rule, 0 from an
    // explosion. Only while active.
    void FireShootStyle(int32_t style, uint32_t shotMode);
    // An aura of the radius; frames -1 unlimited. An existing one takes both.
    void SetAura(float radius, int32_t frames);
    void StepAura();
    // The pending morph's preset, keeping heading, size and colour to ease
    // into the new ones.
    void ApplyPendingMorph();
    // One tick of the colour's fade toward its target.
    void FadeColour();

    // Rules.
    // Runs every rule of the action type but the "Defeated" ones, in slot
    // order up to the first empty slot; the sum of their answers.
    uint32_t RunRules(int32_t actionType);
    // The point a "Target" action whose condition holds steers to; 0 when
    // it finds none.
    uint32_t RunTargetAction(const ChimeraTargetAction& action, uint32_t first);
    // Scripted movement first, then the "Target" rules by priority.
    uint32_t SelectTarget(uint32_t first);
    // Turns toward the target; 1 when facing it.
    uint32_t TurnTowardTarget();
    // The direction of the first target, in [0, 2pi); the placed angle without one.
    float InitialHeading();
    // The wander point of an "Area" target in the ring around centre.
    Vec3 WanderPoint(const Vec3& centre, float minimumRadius, float maximumRadius, int32_t maximumTicks);
    // Under the script's movement: its destination into out.
    bool ScriptDestination(Vec3& out);
    // The rule slots in use.
    int32_t CountRules() const;
    // Removes shoot style k: the later ones move forward, the rules follow.
    void RemoveShootStyle(int32_t k);
    // The number of shoot styles in use (packed at the front).
    int32_t CountShootStyles() const;
    // The editor's colour choice: 0 blue-ish, else red-ish.
    float GetColourChoice() const;
    bool IsSnake() const { return elementType == 8; }

    std::string usedVariables;          // script-variable entries read with "Reset After Use"
    Vec3 spawnPosition;
    uint32_t movementFlags = kChimeraFirstGraphic;
    int32_t firstGraphic = 3;
    int32_t secondGraphic = 0;
    float acceleration = 30.0f;         // percent
    int32_t duration = 60;              // ticks of a phase; 0 always
    int32_t pause = 60;
    float angleTolerance = 1.5707964f;  // radians
    float turnSpeed = 50.0f;            // percent
    uint32_t accelerating = 0;
    float turnVelocity = 0.0f;          // -1..1
    uint32_t phaseCountdown = 0;
    int32_t wanderCountdown = -1;
    float heading = 1.5707964f;
    uint32_t blockAcceleration = 0;
    Vec3 target;
    Vec3 rawTarget;
    Vec3 lastPosition;
    int32_t shieldTicks = 0;
    CShootStyle* shootStyles[kShootStyleCount] = {};  // a holder's own, else its holder's
    std::unique_ptr<CShootStyle[]> ownShootStyles;
    CChimeraRule* rules[kRuleCount] = {};              // owned; packed at the front
    CPreset* pendingMorph = nullptr;
    CEaShieldAura* aura = nullptr;      // owned; null none
    Rgba colourTarget;                  // the colour faded to while fading
    uint32_t fadingColour = 0;

private:
    // One shot at angle a; 1 when something was fired.
    uint32_t FireShot(const CShootStyle& style, float a, uint32_t shotMode);
    // An element of the style's preset at `at`, added to the level.
    uint32_t Spawn(const CShootStyle& style, const CPreset& preset, const Vec3& at, float a, uint32_t shotMode);
    uint32_t DescribeBodyRow(int32_t index, uint32_t labelWanted);
    uint32_t SetBodyRow(int32_t index, const void* value, int32_t maxLength);
    uint32_t DescribeShootRow(int32_t index, uint32_t labelWanted);
    uint32_t SetShootRow(int32_t index, const void* value, int32_t maxLength);
    uint32_t SetRuleRow(int32_t k, int32_t row, const void* value, int32_t maxLength);
    void RemovePartStyle(int32_t k);
    void RemoveLegSet(int32_t k);
    void RemoveRule(int32_t k);
    void DeleteRules();
    void ApplyMainGraphic();
    void RebuildOwnBody();
    void ApplyHeading(float value);
    uint32_t TryTargetRules(uint32_t first);
};
