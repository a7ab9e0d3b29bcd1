#pragma once
#include <cstdint>
#include <string>

#include "elements/enemy.h"
#include "elements/property_kinds.h"

// Starts one of the level's scripts as a new script thread while its input
// is high: once, or with "Run Only Once" off in every frame the input is
// high. A name that no script of the level has starts nothing. Shown only in
// the editor.
class CEnScript : public CEnemy {
public:
    CEnScript(NX_CScriptEngine* engine, uint32_t id, const Vec3& position, std::string name,
              const Vec3* direction = nullptr, uint32_t noSpawnAnimation = 0, uint32_t presetHolder = 0);

    // "Script Name" (id 0) and "Run Only Once" (id 1).
    uint32_t DescribeProperty(int32_t index, uint32_t labelWanted, int32_t maxLength) override;
    uint32_t SetProperty(int32_t index, const void* value, int32_t maxLength) override;
    int32_t GetPropertyId(int32_t index) override { return index == 0 || index == 1 ? index : -1; }
    void UpdateClass() override;
    void SaveCheckpoint() override { savedState = spawned; }
    void RestoreCheckpoint() override { spawned = savedState; }
    void HashOwnState(StateHasher& hasher) const override;

    char scriptName[kPropertyTextSize] = {};  // a script of the level; always terminated; "" none
    uint32_t runOnlyOnce = 1;                 // 0 or 1; 1: done after the first start
    uint32_t savedState;                      // the activation state at the last checkpoint
};

constexpr float kScriptTriggerSize = 38.5f;
constexpr float kScriptTriggerRadiusFactor = 0.45f;
