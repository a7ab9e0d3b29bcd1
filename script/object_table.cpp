/*
 * Keeps registered objects in one ordered list and in a hash of per-name lists, changing both
 * together with the variable count and a version number. A lookup goes through Slot to the name's
 * list, then through FindIn to its first object of the wanted scope.
 */
#include "script/object_table.h"

#include "script/script_object.h"

namespace {

bool IsVariable(const NX_CScriptObject* object) { return object->scriptTag == "Var"; }

}  // namespace

void ScriptObjectTable::Add(NX_CScriptObject* object) {
    // When the list refuses the object, nothing else may change, or the name lists and the count
    // would no longer match it.
    if (!order.Add(object))
        return;
    auto found = byName.find(std::string_view(object->scriptName));
    if (found == byName.end())
        found = byName.emplace(object->scriptName, NameSlot()).first;
    found->second.objects.push_back(object);
    variables += IsVariable(object) ? 1 : 0;
    version++;
}

void ScriptObjectTable::Remove(NX_CScriptObject* object) {
    // An object is registered once, so the entry found from the back is its
    // only one; variables are deleted from the back, which makes this quick.
    for (int32_t i = order.GetCount() - 1; i >= 0; --i) {
        if (order.GetAt(i) != object)
            continue;
        order.RemoveAt(i);
        // Name and tag are read afresh here, so they must still be what Add saw; otherwise the old
        // name's list keeps the pointer or the count drifts.
        auto found = byName.find(std::string_view(object->scriptName));
        if (found != byName.end()) {
            std::vector<NX_CScriptObject*>& objects = found->second.objects;
            for (size_t k = 0; k < objects.size(); ++k) {
                if (objects[k] == object) {
                    objects.erase(objects.begin() + std::ptrdiff_t(k));
                    break;
                }
            }
            // Dropping an emptied slot lets Slot answer null for a name nobody carries.
            if (objects.empty())
                byName.erase(found);
        }
        variables -= IsVariable(object) ? 1 : 0;
        version++;
        return;
    }
}

void ScriptObjectTable::Clear() {
    order.RemoveAll();
    byName.clear();
    variables = 0;
    version++;
}

const ScriptObjectTable::NameSlot* ScriptObjectTable::Slot(std::string_view name) const {
    const auto found = byName.find(name);
    return found == byName.end() ? nullptr : &found->second;
}

NX_CScriptObject* ScriptObjectTable::FindIn(const NameSlot* slot, uint32_t scopeId) {
    if (!slot)
        return nullptr;
    for (NX_CScriptObject* object : slot->objects)
        if (object->scriptScope == scopeId)
            return object;
    return nullptr;
}
