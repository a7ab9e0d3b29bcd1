#pragma once
// The game's lists of the last score upload for a shell game that has none:
// made for the test, emptied (entries not deleted) and taken back after it.
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/ptr_array.h"
#include "files/level_collection.h"
#include "game/game.h"

// A built-in sequence as the main menu loads one, with its levels; the caller owns it.
inline CLevelCollection* MakeBuiltInSequence(const char* name, std::initializer_list<const char*> levels) {
    auto* sequence = new CLevelCollection(name);
    sequence->identity = std::string("2") + name;
    sequence->builtIn = 1;
    sequence->displayName = name;
    for (const char* level : levels)
        sequence->AddLevel(level, -1, 0);
    return sequence;
}

class ShellScoreLists {
public:
    void Install(CGame& game) {
        for (auto& group : game.recordLists)
            for (NX_CPtrArray*& list : group)
                if (!list)
                    list = owned.emplace_back(std::make_unique<NX_CPtrArray>(10)).get();
    }
    // The entries belong to the test; the lists are emptied.
    void Release(CGame& game) {
        for (auto& group : game.recordLists)
            for (NX_CPtrArray*& list : group) {
                list->RemoveAll();
                for (const auto& made : owned)
                    if (made.get() == list)
                        list = nullptr;
            }
        owned.clear();
    }

private:
    std::vector<std::unique_ptr<NX_CPtrArray>> owned;
};
