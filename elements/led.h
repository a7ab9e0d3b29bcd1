#pragma once
#include <cstdint>
#include <string>

#include "elements/enemy.h"

// LED shapes and off styles (labels: GetLedShapeName, GetOffStyleName).
constexpr int32_t kLedCircle = 0;
constexpr int32_t kLedSquare = 1;
constexpr int32_t kLedOffInvisible = 0;
constexpr int32_t kLedOffGreyed = 1;
constexpr int32_t kLedOffAlternative = 2;

// A light wired to a sensor: it fades in to its colour while the input is
// high and out to its off look while it is low. Drawn as a flat circle or
// square; no part in play otherwise.
class CEnLED : public CEnemy {
public:
    CEnLED(NX_CScriptEngine* engine, uint32_t id, const Vec3& position, std::string name,
           const Vec3* direction = nullptr, uint32_t noSpawnAnimation = 0, uint32_t presetHolder = 0);

    // Seven preset properties, id = index.
    uint32_t DescribeProperty(int32_t index, uint32_t labelWanted, int32_t maxLength) override;
    uint32_t SetProperty(int32_t index, const void* value, int32_t maxLength) override;
    int32_t GetPropertyId(int32_t index) override { return index >= 0 && index <= 6 ? index : -1; }

    // Footprint width and height: a circle's size; a square's turned box
    // (of side size, as the footprint has always been taken).
    float GetSize() const override;
    float GetRadius() const override;
    // The level snaps to the input, without a fade.
    void OnPhaseStart() override;
    void UpdateClass() override;
    void SaveCheckpoint() override { savedLevel = level; }
    void RestoreCheckpoint() override { level = savedLevel; }
    void DrawClass() override;
    void HashOwnState(StateHasher& hasher) const override;

    // The colour drawn at the current level (the plain colour in the editor).
    Rgba GetDrawColour() const;

    int32_t shape = kLedCircle;
    int32_t offStyle = kLedOffInvisible;
    int32_t alternativeIndex = 0;  // palette 0..97
    Rgba alternative;              // the palette colour of alternativeIndex
    float size = 20.0f;            // circle radius, half the square's side
    int32_t fadeInTicks = 10;      // 0 switches at once
    int32_t fadeOutTicks = 5;
    float level = 0.0f;            // brightness 0..1
    float savedLevel = 0.0f;       // at the last checkpoint
};

constexpr uint32_t kLedCircleSegments = 30;
