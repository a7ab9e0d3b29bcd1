#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/ptr_array.h"

class NX_CScriptObject;

// The script engine's registered objects. They are kept in registration order,
// which walks (variables, snapshots) follow, and filed by name in a hash, each
// name holding its objects in registration order too, so the first object of a
// name and scope is found without a walk over all objects. Scope ids are read
// at lookup time: creators set them after registration. The hash is only ever
// searched, never walked, so nothing depends on its order.
class ScriptObjectTable {
public:
    // The objects that carry one name, in registration order.
    struct NameSlot {
        std::vector<NX_CScriptObject*> objects;
    };

    ScriptObjectTable() : order(64) {}
    ~ScriptObjectTable() { order.FreeData(); }
    ScriptObjectTable(const ScriptObjectTable&) = delete;
    ScriptObjectTable& operator=(const ScriptObjectTable&) = delete;

    void Add(NX_CScriptObject* object);
    // Removes the object's entry, keeping the order of the others.
    void Remove(NX_CScriptObject* object);
    // Every object leaves, none is deleted.
    void Clear();

    // First object with exactly this name and scope id; null when none.
    NX_CScriptObject* Find(std::string_view name, uint32_t scopeId) const { return FindIn(Slot(name), scopeId); }
    // The slot of a name; null when no object carries it. A slot stays valid
    // until Version() changes.
    const NameSlot* Slot(std::string_view name) const;
    static NX_CScriptObject* FindIn(const NameSlot* slot, uint32_t scopeId);
    // Changes at every addition and removal.
    uint64_t Version() const { return version; }

    int32_t GetCount() const { return order.GetCount(); }
    NX_CScriptObject* GetAt(int32_t index) const { return order.Get<NX_CScriptObject>(index); }
    // Objects of tag "Var".
    int32_t CountVariables() const { return variables; }

private:
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view name) const { return std::hash<std::string_view>()(name); }
    };

    NX_CPtrArray order;  // every object, in registration order; not owned
    std::unordered_map<std::string, NameSlot, NameHash, std::equal_to<>> byName;
    uint64_t version = 1;
    int32_t variables = 0;
};
