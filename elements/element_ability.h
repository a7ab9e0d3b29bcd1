#pragma once
#include <cstdint>

class CEnemy;

// A timed behaviour attached to one element.
class CEnAbility {
public:
    explicit CEnAbility(CEnemy* abilityOwner) : owner(abilityOwner) {}
    virtual ~CEnAbility() = default;
    CEnAbility(const CEnAbility&) = delete;
    CEnAbility& operator=(const CEnAbility&) = delete;

    // Per frame: drawing and effects.
    virtual void Draw() {}

    CEnemy* owner;  // not owned
};

// Spawn animation modes.
constexpr uint32_t kSpawnFlyIn = 0;
constexpr uint32_t kSpawnGrow = 1;

// A new enemy's arrival: in fly-in mode a ring closes in on it from the
// edges of the view while it stays hidden and out of the physics, then it
// lands, hitting a unit standing on the spot, and grows to its size; in grow
// mode it scales up over the given frames. Steps run on frames that run;
// the ring only draws.
class CEaSpawnAnimation : public CEnAbility {
public:
    // Nothing more in the editor. extraFrames is the grow mode's duration.
    CEaSpawnAnimation(CEnemy* abilityOwner, uint32_t animationMode, uint32_t sound, float startScale,
                      int32_t extraFrames);

    // 1 from frame 49 on, when the owner has no spawn animation (flag 0x40),
    // or once done.
    uint32_t IsFinished() const;
    // One frame of the owner's class update while it is not spawned; 1 once
    // the animation has ended.
    uint32_t Step();
    void Draw() override;

    // The fly-in size share of the target size at a frame: 0 before landing,
    // then 10, 45, 70, 90 and 100 %.
    static float FlyInShare(int32_t frame);

    float targetSize = 0.0f;         // fly-in: the owner's size; grow: the animated scale
    uint32_t pendingVisibility = 1;  // the owner's visibility to apply at the end
    uint32_t done = 0;               // 1 once the animation has ended
    int32_t frame = 0;               // frames of the fly-in run, from 0
    int32_t totalFrames = 0;         // frames counted in both modes
    int32_t extraFrames = 0;         // fly-in 62; grow the duration; -1 after an end when it was 0
    uint32_t mode = kSpawnFlyIn;
    uint32_t physicsFlag = 0;        // the owner's physics switch, restored at the end
    uint32_t startSound = 0;         // played once, when the owner lands
    uint32_t soundPlayed = 0;
    float startValue = 0.0f;         // start scale of an owner without a head segment
    float endValue = 0.0f;           // the owner's scale, restored at the end
    float startDistance = 0.0f;      // fly-in: from the owner to the farthest view corner
    float colour[4] = {};            // the owner's when made

private:
    void Land();
    void End();
};

// For a while, every element near its owner that may be shielded cannot be
// hurt.
class CEaShieldAura : public CEnAbility {
public:
    CEaShieldAura(CEnemy* abilityOwner, float auraRadius, uint32_t frames);

    // Once per frame from the owner: one frame less, and the elements within
    // the radius are invincible for this frame.
    void Update();
    void Draw() override;

    float radius;
    uint32_t framesLeft;
};
