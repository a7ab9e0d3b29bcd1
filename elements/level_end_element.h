#pragma once
#include <cstdint>
#include <string>

#include "elements/enemy.h"
#include "elements/furniture.h"

// A level end's outcome is the kind it ends the level with (kEndWin,
// kEndLose, kEndWinCondition; labels: GetOutcomeName).
constexpr uint32_t kLevelEndOutcomeCount = 3;

// The way out of a level: once its input goes high during play it ends the
// level with its outcome, once. Without an input it never fires. Shown only
// in the editor.
class CEnLevelEnd : public CEnemy {
public:
    CEnLevelEnd(NX_CScriptEngine* engine, uint32_t id, const Vec3& position, std::string name,
                const Vec3* direction = nullptr, uint32_t noSpawnAnimation = 0, uint32_t presetHolder = 0);

    // "Outcome" (id 1): not applicable in a level for two or more players.
    uint32_t DescribeProperty(int32_t index, uint32_t labelWanted, int32_t maxLength) override;
    // A value that names no outcome (from a stranger's file) is ignored.
    uint32_t SetProperty(int32_t index, const void* value, int32_t maxLength) override;
    int32_t GetPropertyId(int32_t index) override { return index == 0 ? 1 : -1; }
    void UpdateClass() override;
    void HashOwnState(StateHasher& hasher) const override;
    // The kind the level ends with: the outcome, or in a level for two or
    // more players always the win condition.
    uint32_t GetEndKind() const;

    uint32_t outcome = 0;  // kEnd*
};

// The number of players of the current level; 1 without a level.
int32_t CurrentLevelPlayerCount();

constexpr float kLevelEndSize = 32.0f;
constexpr float kLevelEndRadiusFactor = 0.475f;
