#pragma once
#include <cstdint>
#include <string>

#include "elements/presetable_element.h"
#include "engine/core/ptr_array.h"
#include "engine/maths/vector.h"
#include "engine/render/graphic_object.h"
#include "script/script_object.h"

class NX_CScriptEngine;

constexpr uint32_t kEnemyFlagScriptKillable = 0x8;
constexpr uint32_t kEnemyFlagPlacedAnywhere = 0x10;  // may stand outside the level
constexpr uint32_t kEnemyFlagScriptMovable = 0x80;
constexpr uint32_t kEnemyFlagComposite = 0x200;

// The base of every placed level element. Only what the level lists and the
// camera use of it; the rest comes with the element base's own change.
class CEnemy : public NX_CScriptObject, public CPresetableElement {
public:
    // Registers the element under the tag "Enemy" and the name with the
    // engine (none: unregistered) and makes its graphic object at position.
    CEnemy(NX_CScriptEngine* engine, uint32_t id, const Vec3& position, std::string name)
        : NX_CScriptObject(engine, "Enemy", std::move(name)), elementId(id), graphic(new CGraphicObject()) {
        graphic->position = position;
        graphic->typeId = 502;
        graphic->userData = reinterpret_cast<uintptr_t>(this);
    }
    ~CEnemy() override {
        delete parts;
        delete graphic;
    }

    // Return to the state of the last checkpoint.
    virtual void RestoreCheckpoint() {}

    bool IsCompositeRoot() const { return (flags & kEnemyFlagComposite) && !parent; }

    // The graphic's position; for a composite root the mean position of its
    // script-movable parts (the graphic's position when it has none, so a
    // root without such parts never answers a division by zero).
    Vec3 GetCompositeCentre() const {
        if (!IsCompositeRoot() || !parts)
            return graphic->position;
        Vec3 sum;
        int32_t counted = 0;
        for (int32_t i = 0; i < parts->GetCount(); ++i) {
            const CEnemy* part = parts->Get<CEnemy>(i);
            if (!(part->flags & kEnemyFlagScriptMovable))
                continue;
            sum.x += part->graphic->position.x;
            sum.y += part->graphic->position.y;
            sum.z += part->graphic->position.z;
            ++counted;
        }
        if (counted == 0)
            return graphic->position;
        return {sum.x / float(counted), sum.y / float(counted), sum.z / float(counted)};
    }

    // The spawner that made the element (0 = none); fromRoot reads it at the
    // root of a composite.
    uint32_t GetSpawnerId(uint32_t fromRoot) const {
        return fromRoot && parent ? parent->spawnerId : spawnerId;
    }

    uint32_t elementId;                  // unique in the level; 0 = none
    CGraphicObject* graphic;             // owned: body, position and physics of the element
    uint32_t flags = 0;                  // element flags (0x80 script-movable, 0x200 composite, ...)
    CEnemy* parent = nullptr;            // root of a composite; null for a root or a simple element
    NX_CPtrArray* parts = nullptr;       // parts of a composite root (not owned entries); null otherwise
    uint32_t spawnerId = 0;              // element id of the spawner that made it; 0 = none
    uint32_t pausedPhysics = 0;          // 1 while a level pause holds the graphic's physics off
};
