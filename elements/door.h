#pragma once
#include <cstdint>
#include <memory>

#include "elements/sensor_link.h"
#include "engine/core/ptr_array.h"
#include "engine/maths/vector.h"
#include "engine/physics/physics_segment.h"
#include "game/batch_object.h"
#include "game/particle_manager.h"

class CGraphicObject;
class CHullNode;
class CSensor;
class StateHasher;

// Frames of the particle burst that sweeps along a door after it opens or
// closes with sound.
constexpr uint32_t kDoorToggleFrames = 20;
// Closed doors farther than this from the camera on the level plane spawn
// no sparks or beams.
constexpr float kDoorDrawDistance = 1200.0f;
// Sound effects of a door's change.
constexpr int32_t kSoundDoorOpen = 10;
constexpr int32_t kSoundDoorClose = 11;

// An energy barrier between two hull corners (its anchors) that a logic
// sensor opens and closes: closed while the sensor is high, open without a
// sensor or while it is low. Closed, two static wall segments along the line
// between the anchors block movement (one facing each way) and a field of
// sparks and drifting light beams shows it; a change with sound sends a
// burst of particles sweeping along it. The level geometry owns the doors
// and runs each once per frame.
class CDoor {
public:
    // Looks both anchors up in the current level, makes the segments when
    // they lie apart (a door on one point or on a missing corner blocks
    // nothing and shows no beams, yet opens, closes and keeps its state),
    // links the sensor and builds the geometry; closed.
    CDoor(uint32_t anchorAId, uint32_t anchorBId, uint32_t sensorId);
    // The live beams go back to the block pool.
    ~CDoor();
    CDoor(const CDoor&) = delete;
    CDoor& operator=(const CDoor&) = delete;

    // The editor's anchors: the node and its id (null clears both); with
    // both present and rebuild set, the geometry follows.
    void SetAnchorA(CHullNode* node, uint32_t rebuild);
    void SetAnchorB(CHullNode* node, uint32_t rebuild);
    // Segments, marker and (outside the editor) the barrier's height range
    // from the anchors.
    void Rebuild();

    // The link targets the sensor, whose id the door keeps (0 for null).
    void SetLink(CSensor* sensor);
    // Clears the link when it targets the id (that sensor was deleted).
    void ClearLink(int32_t id);
    // A new link from the stored sensor id, and the frame count anew (after
    // the level state kept its geometry through a load).
    void Relink();

    // Only a change does anything; with sound outside the editor, the sound
    // plays at the marker and the burst starts.
    void Open(uint32_t withSound);
    void Close(uint32_t withSound);

    // Once per frame: the link decides the state (silently on the first
    // frame, so the state a level starts in makes no noise), then the
    // drawing and the burst.
    void Update();
    // Sparks and new beams for a closed door near the camera; every live
    // beam moves and is written into the batch, also when the door is open.
    void Draw();

    // The checkpoint copy of the closed state, and the silent return to it.
    void SaveState() { savedClosed = closed; }
    void RestoreState();

    // The gameplay state: closed, the checkpoint copy, the frame count and the sensor.
    void HashState(StateHasher& hasher) const;

    // The middle of the anchors (the marker's place).
    const Vec3& GetPosition() const;

    uint32_t id = 0;                      // door id; 0 until the reader or the editor sets it
    uint32_t frameCount = 0;              // frames since construction or the last relink
    CGraphicObject* marker;               // owned handle at the middle, stretched along the door; shown in the editor
    CBatchObject beamDrawing;             // the beams' vertices (format 322, additive) and the object that draws them
    uint32_t anchorAId;                   // node ids of the anchors
    uint32_t anchorBId;
    CHullNode* anchorA = nullptr;         // not owned; null when no corner has the id
    CHullNode* anchorB = nullptr;
    CPhysicsSegment* segmentA = nullptr;  // owned; from anchor A towards B; null for a door without length
    CPhysicsSegment* segmentB = nullptr;  // owned; from anchor B towards A
    uint32_t closed = 1;                  // 1: barrier up, both segments collide
    uint32_t savedClosed = 1;             // closed at the last checkpoint
    std::unique_ptr<CSensorLink> link;    // to the controlling sensor; high answers 0
    NX_CPtrArray beams{500};              // live CBeamEffect of the block pool
    float lowZ = 0.0f;                    // the barrier's height range, world units (negative towards the camera)
    float highZ = 0.0f;
    uint32_t toggleTimer = 0;             // frames of burst left
    uint32_t sensorId;                    // the controlling sensor; 0 none
    uint32_t editorHighlight = 0;         // the editor's door tool drew it selected this frame

private:
    void SetClosed(uint32_t state, uint32_t withSound);
    void EmitBurst();
    void SpawnSparks(float length);
    void SpawnBeams(const Vec3& camera, uint32_t effects);
    void MoveBeams();
    // Both anchors present and apart: the door has a direction.
    bool HasLength() const;
    // Anchor A's and B's profile points at height z, and how far apart they are on the plane.
    float ProfileGap(float z) const;

    ParticleVertex beamVertices[6];  // one beam's triangles; texture coordinates set once
};
