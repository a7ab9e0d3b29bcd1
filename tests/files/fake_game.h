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

    CPresetableElement* CreateElement(uint32_t type, uint32_t value, const Vec3& position,
                                      std::string_view name) override {
        made.push_back({type, value, position, std::string(name)});
        return elementToMake;
    }

    CPresetableElement* elementToMake = nullptr;
    std::vector<Made> made;
};
