#pragma once
#include <cstdint>
#include <string>

#include "elements/chimera.h"

// A chain of segments that winds toward the nearest unit and grows from its
// head at the tail. Every segment is an element of its own, linked to the
// one ahead (its leader) and the one behind (its follower); the segment
// without a leader is the head, which steers, shoots and can be killed.
class CEnSnake : public CEnChimera {
public:
    // The factory makes a head: 14 segments to grow and no leader.
    CEnSnake(NX_CScriptEngine* engine, uint32_t id, const Vec3& position, std::string name, const Vec3* direction,
             uint32_t presetHolder, int32_t toGrow, CEnSnake* segmentLeader);
    // Neither neighbour keeps a link to it.
    ~CEnSnake() override;

    void Move() override;
    uint32_t RunTrailRules() override;
    uint32_t UpdateShield() override;
    uint32_t RunShootRules() override;
    uint32_t DescribeProperty(int32_t index, uint32_t labelWanted, int32_t maxLength) override;
    uint32_t SetProperty(int32_t index, const void* value, int32_t maxLength) override;
    void HashOwnState(StateHasher& hasher) const override;

    // One tick of the segment: chain count, movement, appearance, growth.
    void StepSegment();
    // A point the level accepts, drawn from the gameplay generator; after a
    // bounded number of draws, the segment's own position.
    Vec3 RandomLevelPoint() const;

    CEnSnake* follower = nullptr;  // not owned; null for the tail
    CEnSnake* leader = nullptr;    // not owned; null for the head
    int32_t segmentsToGrow = 0;
    int32_t growthCountdown = 0;
    int32_t index = 0;             // segments ahead of this one
    int32_t count = 10;            // segments of the whole chain
    float rotation = 0.0f;         // the graphic's, about the vertical axis
    Vec3 wanderTarget;
    uint32_t tooFarCount = 0;
    int32_t growthInterval = 10;
    float speed = 0.1f;
    float wigglePhase = 0.0f;
    float wiggleAmplitude = 0.2f;
    float wiggleFrequency = 1.6f;  // cycles a second
    uint32_t lastFrame = 0;        // level frame of the last move

private:
    // The movement part, once per level frame, the leader first.
    void MoveOnce(uint32_t frame);
    void FollowLeader();
    void SteerHead();
    void Grow();
    bool ChainHasGrowthLeft() const;
};
