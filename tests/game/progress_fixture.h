/*
 * Builds a level collection in memory, gives each of its levels a cached header, and makes it the
 * game's current collection while the object lives. The constructor creates the header cache if
 * the game has none, and the destructor undoes only what this object still owns. Several sequences
 * can therefore live in one test, provided the one that made the cache is destroyed last, as the
 * reverse order of locals ensures.
 */
#pragma once
// A sequence of the game object whose level headers lie in the game's header
// cache, so that the completion rules read them without level files.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/core/ptr_array.h"
#include "files/level_collection.h"
#include "files/level_header.h"
#include "game/game.h"

class CachedSequence {
public:
    struct Level {
        std::string name;
        int32_t requiresPlaythrough;
    };

    // builtIn: identity "2" + name and the built-in flag, else a Workshop
    // item's identity "1" + 7.
    CachedSequence(CGame& owner, const std::string& name, const std::vector<Level>& levels, bool builtIn = true)
        : game(owner), collection(name) {
        if (!game.levelHeaderCache) {
            game.levelHeaderCache = new NX_CPtrArray(16);
            ownsCache = true;
        }
        collection.builtIn = builtIn ? 1 : 0;
        collection.workshop = builtIn ? 0 : 1;
        collection.identity = builtIn ? "2" + name : "17";
        collection.displayName = name;
        for (const Level& level : levels) {
            EXPECT_EQ(collection.AddLevel(level.name.c_str(), -1, 0), 1u) << level.name;
            LevelHeader header;
            header.requiresPlaythrough = level.requiresPlaythrough;
            game.AddLevelHeader(&header, level.name.c_str(), 0, uint8_t(collection.builtIn));
        }
        game.currentCollection = &collection;
    }
    ~CachedSequence() {
        // A sequence built later may have taken this place; its pointer must stay.
        if (game.currentCollection == &collection)
            game.currentCollection = nullptr;
        if (ownsCache) {
            game.ClearLevelHeaders(1);
            delete game.levelHeaderCache;
            game.levelHeaderCache = nullptr;
        }
    }
    // The game holds the address of the collection member, which a copy would not share.
    CachedSequence(const CachedSequence&) = delete;
    CachedSequence& operator=(const CachedSequence&) = delete;

    std::vector<std::string> Completed() const {
        std::vector<std::string> names;
        for (int32_t i = 0; i < collection.completedLevels.GetCount(); i++)
            names.push_back(collection.completedLevels.Get<SequenceName>(i)->text);
        return names;
    }

    CGame& game;
    CLevelCollection collection;
    bool ownsCache = false;
};
