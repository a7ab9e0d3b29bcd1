#include "elements/body_segment.h"

#include <algorithm>
#include <new>

#include "elements/enemy.h"
#include "engine/core/memory_manager.h"

CBodySegment::CBodySegment(const SegmentDescription& description)
    : visible(description.owner ? description.owner->IsVisible(0) : 1),
      colour(description.colour),
      parent(description.parent),
      owner(description.owner),
      kind(description.kind),
      layer(description.layer),
      frame(description.frame),
      mirrored(description.mirrored),
      baseAttachDistance(description.attachDistance),
      angleOffset(description.angleOffset),
      baseSize(description.size),
      fixedAngle(description.fixedAngle),
      angleRange(description.angleRange),
      followStiffness(std::clamp(description.followStiffness, 0.0f, 1.0f)),
      waveAmplitude(description.waveAmplitude),
      waveSpeed(description.waveSpeed) {
    if (kind == kSegmentFixed)
        growth = 1.0f;
    if (owner)
        position = owner->graphic->position;
}

namespace {

// A segment built from a description or copied from another, in memory from
// the pool when there is one.
template <typename Source>
CBodySegment* MakeSegment(const Source& source) {
    const uint32_t fromPool = g_MemoryManager ? 1 : 0;
    void* memory = fromPool ? g_MemoryManager->Alloc(sizeof(CBodySegment))
                            : ::operator new(sizeof(CBodySegment), std::nothrow);
    if (!memory)
        return nullptr;
    CBodySegment* segment = new (memory) CBodySegment(source);
    segment->fromPool = fromPool;
    return segment;
}

}  // namespace

CBodySegment* NewBodySegment(const SegmentDescription& description) { return MakeSegment(description); }

CBodySegment* CopyBodySegment(const CBodySegment& source) { return MakeSegment(source); }

void FreeBodySegment(CBodySegment* segment) {
    if (!segment)
        return;
    const uint32_t fromPool = segment->fromPool;
    segment->~CBodySegment();
    if (fromPool && g_MemoryManager)
        g_MemoryManager->Free(segment);
    else if (!fromPool)
        ::operator delete(segment, std::nothrow);
}
