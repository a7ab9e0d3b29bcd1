#pragma once
#include <cstdint>

#include "elements/door.h"
#include "elements/hull.h"
#include "engine/core/engine.h"
#include "engine/core/ptr_array.h"
#include "engine/maths/vector.h"
#include "engine/render/renderer.h"

// The level's walls and doors. Only the two lists and what the level lists
// ask of them; lights, bounds, the level map, the point-in-level rule and
// the per-frame update come with the level geometry's own change.
class CLevelGeometry {
public:
    explicit CLevelGeometry(uint32_t lightsOn) { (void)lightsOn; }
    ~CLevelGeometry() {
        for (int32_t i = 0; i < hulls.GetCount(); ++i)
            delete hulls.Get<CHull>(i);
        for (int32_t i = 0; i < doors.GetCount(); ++i)
            delete doors.Get<CDoor>(i);
    }
    CLevelGeometry(const CLevelGeometry&) = delete;
    CLevelGeometry& operator=(const CLevelGeometry&) = delete;

    // Appends a hull or door; null is ignored. 1 when it was stored.
    uint32_t AddHull(CHull* hull) { return hull && hulls.Add(hull) ? 1u : 0u; }
    uint32_t AddDoor(CDoor* door) { return door && doors.Add(door) ? 1u : 0u; }

    // The corners of all hulls.
    int32_t CountHullNodes() const {
        int32_t count = 0;
        for (int32_t i = 0; i < hulls.GetCount(); ++i)
            count += hulls.Get<CHull>(i)->nodes.GetCount();
        return count;
    }

    // Seams: the bounds (and the level map over them) and the player light
    // come with the level geometry's own change.
    void ComputeBounds() {}
    void UpdatePlayerLight() {}
    // Seam: the bounds and hull tests come with the level geometry's own
    // change; until then every point lies in the level.
    uint32_t IsPointInLevel(const Vec3& point) const {
        (void)point;
        return 1;
    }

    NX_CPtrArray hulls{64};  // owned CHull, in load order
    NX_CPtrArray doors{8};   // owned CDoor, in load order
};

// The renderer's fog follows the camera height: (100 - z, 1000 - z).
inline void UpdateFogRange() {
    CRenderer* renderer = g_Engine ? dynamic_cast<CRenderer*>(g_Engine->renderer) : nullptr;
    if (!renderer)
        return;
    const float z = renderer->GetCamera()->eye.z;
    renderer->SetFogRange(100.0f - z, 1000.0f - z);
}
