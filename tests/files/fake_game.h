#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "files/game_seams.h"

// The game objects the file code asks for, as plain values a test sets, and
// installed for the test's lifetime.
class FakeGame : public GameSeams {
public:
    struct Made {
        uint32_t type;
        uint32_t value;
        Vec3 position;
        std::string name;
    };

    FakeGame() { SetGameSeams(this); }
    ~FakeGame() override { SetGameSeams(nullptr); }
    FakeGame(const FakeGame&) = delete;
    FakeGame& operator=(const FakeGame&) = delete;

    bool IsLevelEditorActive() const override { return editorActive; }
    int32_t GetLevelUnitCount() const override { return hasLevel ? int32_t(units.size()) : -1; }
    LevelUnitView GetLevelUnit(int32_t index) const override { return units[size_t(index)]; }
    bool IsBuiltInSequence() const override { return builtInSequence; }
    bool IsModdingMode() const override { return moddingMode; }
    int32_t GetCurrentSong() const override { return currentSong; }
    const uint8_t* GetCurrentLobbyBlock() const override { return lobbyBlock.empty() ? nullptr : lobbyBlock.data(); }
    CPresetableElement* CreateElement(uint32_t type, uint32_t value, const Vec3& position,
                                      std::string_view name) override {
        made.push_back({type, value, position, std::string(name)});
        return elementToMake;
    }

    bool editorActive = false;
    bool hasLevel = true;
    std::vector<LevelUnitView> units;
    bool builtInSequence = false;
    bool moddingMode = false;
    int32_t currentSong = 0;
    std::vector<uint8_t> lobbyBlock;  // empty: no current lobby
    CPresetableElement* elementToMake = nullptr;
    std::vector<Made> made;
};
