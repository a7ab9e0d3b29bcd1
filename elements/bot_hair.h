#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/core/ptr_array.h"
#include "engine/maths/vector.h"

class CBatchObject;
class CBot;

// The hair of bots: three styles of strands whose roots and lengths are drawn
// anew at every start of the game object into small files of the data folder.

constexpr int32_t kHairStyleCount = 3;  // 0 short, 1 long, 2 goatee
constexpr int32_t kHairMaxPoints = 64;
// The most strands of one style: well above what the generator makes (about
// 1,300 for the goatee), so a foreign file cannot make a bot unbounded.
constexpr int32_t kHairMaxStrands = 4096;
constexpr float kHairNearDistance = 1200.0f;
// Out of view the steps wait, at most this many: within them a strand
// hangs again wherever it was.
constexpr int32_t kHairCatchUpSteps = 60;
// How much farther than its reach a head must lie out of view for its steps
// to wait: the camera still moves before the frame is drawn.
constexpr float kHairUnseenMargin = 60.0f;
// Strands stepped side by side, in two registers of four or one of eight:
// their chains of square roots and divisions overlap.
constexpr int32_t kHairLanes = 8;
static_assert(kHairLanes % 4 == 0);

// One record of a style: a unit root direction and a strand length.
struct HairRecord {
    float x, y, z, length;
};

// "hs%d.bin" of the style in the data folder.
std::string HairFilePath(int32_t style);
// Writes the three files: 16-byte records of a root direction (three f32, a
// unit vector from the head's centre) and a strand length (f32). Draws from
// the gameplay generator, which every level start seeds anew. The records
// also stay in this process's memory, where bots take them from, so another
// game process rewriting or deleting the shared files changes nothing here.
void GenerateHairFiles();
void DeleteHairFiles();
// Whole records of a style file's bytes, at most kHairMaxStrands; a partial
// tail is ignored. Answers the count written to out.
int32_t ParseHairRecords(const uint8_t* bytes, size_t size, HairRecord* out, int32_t capacity);

// Whether the hair's step may use the processor's widest registers (allowed
// by default); answers whether it now does. Every width gives the same bits,
// so tests step each width they can.
bool AllowHairWideLanes(bool allowed);

class CBotHair;

// One strand: simulated points hanging from a root on the head. A record of
// the game's block pool.
struct CHairStrand {
    CHairStrand(CBotHair* hair, const Vec3& rootDirection, const Vec3& secondDirection, float length);
    // Every strand of the list stepped, kHairLanes side by side; each
    // strand's points in their order, every point's maths as when one strand
    // is stepped alone. byLength holds the same strands as OrderByLength
    // left them: the widest lanes step them in that order.
    static void UpdateAll(const NX_CPtrArray& strands, const NX_CPtrArray& byLength);
    // The strands by point count, each count in the list's order.
    static void OrderByLength(const NX_CPtrArray& strands, NX_CPtrArray& out);

    struct Point {
        Vec3 position;  // simulated
        Vec3 drawn;
        Vec3 velocity;
    };

    CBotHair* hair;
    Vec3 root;    // direction already scaled by the head radius
    Vec3 second;
    float headRadius;
    Vec3 lastFace;
    float segmentLength;
    float length;
    float growth;
    int32_t pointCount;  // set once, when the strand is made; beside the fields a step reads
    Point points[kHairMaxPoints];
    float colour[4];
};

// The strands a bot wears and those falling off, drawn as thin quads of one batch.
class CBotHair {
public:
    explicit CBotHair(CBot* owner);
    ~CBotHair();
    CBotHair(const CBotHair&) = delete;
    CBotHair& operator=(const CBotHair&) = delete;

    void SetStyle(int32_t style);
    void Drop();
    // Simulate, FillBatch, and the falling strands' fading.
    void Update();
    // Colour, visibility, rotation and every strand's step; false when the
    // hair is hidden (far away and bald).
    bool Simulate();
    // The batch refilled from the drawn points; left to the frame's drawing
    // while the head and its strands lie out of the camera's view.
    void FillBatch();
    void Clear();
    // The world point of a root direction under the face's rotation.
    Vec3 RootPoint(const Vec3& direction) const;

    CBatchObject* batch = nullptr;  // owned; null without a renderer
    NX_CPtrArray active{512};        // CHairStrand, from the block pool
    // The active strands by point count, made again whenever the list
    // changes: sorted every frame, each strand's count was a miss.
    NX_CPtrArray byLength{512};
    NX_CPtrArray falling{512};
    float fall = 0.0f;
    int32_t style = -1;
    float lineWidth = 1.5f;
    float rootRadius = 0.0f;
    CBot* owner;
    float transform[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};  // the face's rotation, rows are its axes
    float colour[4] = {1, 1, 1, 1};
    uint32_t shown = 0;  // 1 while the hair object is drawn
    float farthest = 0.0f;  // the most an active strand's root and length reach from the face
    Vec3 lateFace = {};    // the face's centre when the fill was left to the drawing
    int32_t unseenSteps = 0;  // steps left out while the head lay out of view, made up when it is seen

    // No strand point lies farther than this from the face's centre.
    float Reach() const;

private:
    // The quads of every strand, the active ones rooted at the face there.
    void BuildQuads(const Vec3& face);
    static void BuildLate(void* hair);
    // Out of the camera's view by a margin: no step is seen.
    bool HeadUnseen() const;
    // The steps left out, as a head moving on steadily would have had them:
    // the strands carried along with the face, then left to hang.
    void CatchUp();
    void AddStrand(const HairRecord& record);
    void FreeAll(NX_CPtrArray& list);
};
