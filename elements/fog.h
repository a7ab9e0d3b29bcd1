#pragma once
#include <cstdint>
#include <string>

#include "elements/enemy.h"

constexpr int32_t kFogMaxClouds = 1000;

// One drifting cloud of a fog element.
struct FogCloud {
    Vec3 position;
    Vec3 velocity;
    float colour[4];     // the element's colour at birth
    float radius;
    float rotation;      // radians
    int32_t lifetime;    // frames
    int32_t age;         // frames
    uint32_t culled;     // 1: the renderer made it die on its next step
    uint32_t result;     // the renderer's last ChooseLayer answer
    float crowding;      // the renderer's last crowding of its cells
    int32_t layer;       // the layer it is counted in; -1 none
};
static_assert(sizeof(FogCloud) == 72, "a cloud record is 72 bytes");

// Barrels of a fog.
constexpr uint32_t kFogBox = 0;
constexpr uint32_t kFogSphere = 1;

// The "Fog Generator": soft clouds drifting inside a box or a sphere, emitted
// while its input is high; the fog renderer draws them. The clouds are only
// seen: they come from the pre-drawn table and never enter the state hash,
// nor does anything else of its own: the emitting flag, its checkpoint copy
// and the settings only shape the clouds.
class CFog : public CEnemy {
public:
    CFog(NX_CScriptEngine* engine, uint32_t id, const Vec3& position, std::string name,
         const Vec3* direction = nullptr, uint32_t noSpawnAnimation = 0, uint32_t presetHolder = 0);
    ~CFog() override;

    uint32_t DescribeProperty(int32_t index, uint32_t labelWanted, int32_t maxLength) override;
    uint32_t SetProperty(int32_t index, const void* value, int32_t maxLength) override;
    int32_t GetPropertyId(int32_t index) override;
    void EndChange() override;
    void UpdateClass() override;
    void DrawClass() override;
    void OnPhaseStart() override;
    void SaveCheckpoint() override { savedEmitting = emitting; }
    void RestoreCheckpoint() override { Start(2 * savedEmitting); }
    void SetRotation(float value) override;

    // Clears the clouds; mode 1 (or 2, a restored checkpoint where it
    // emitted) registers the pre-tick as the pretick rule says.
    void Start(uint32_t mode);
    void ResetClouds();
    // One frame of the clouds: new ones while emitting, then ageing and motion.
    void UpdateClouds(uint32_t emit);

    FogCloud clouds[kFogMaxClouds];
    uint32_t count = 0;
    uint32_t savedEmitting = 0;
    uint32_t emitting = 0;
    uint32_t showInRealisticView = 1;
    float particlesPerSecond = 10.0f;
    float z = 500.0f;
    uint32_t pretick = 0;
    uint32_t barrel = kFogBox;
    float radius = 100.0f;
    float zScale = 0.1f;
    float width = 500.0f;
    float height = 50.0f;
    float depth = 100.0f;
    float boxAngle;
    float cloudRadius = 200.0f;
    float radiusSpread = 100.0f;
    int32_t cloudLifetime = 600;
    int32_t lifetimeSpread = 600;
    float cloudSpeed = 0.2f;
    float speedSpread = 0.1f;
    float accumulator = 0.0f;  // sixtieths of a cloud carried to the next frame

private:
    // The pretick rule of Start and the phase start: may the fog pre-tick now?
    bool MayPretick(uint32_t mode);
    bool ShowsInEditor() const;
    void AddCloud(const Vec3& origin);
};
