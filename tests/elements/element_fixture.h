#pragma once
// An element class with hooks a test can watch and steer, the seams the
// elements reach (print list, point-in-level) as a test sees them, and a
// level fixture that owns the elements it makes.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "elements/body_segment.h"
#include "elements/enemy.h"
#include "engine/maths/angle.h"
#include "engine/render/font.h"
#include "script/game/script_renderer.h"
#include "tests/game/level_fixture.h"


// An element class with hooks a test can watch and steer.
class Element : public CEnemy {
public:
    Element(NX_CScriptEngine* engine, uint32_t id, uint32_t type, std::string name = {}, uint32_t composite = 0,
            CEnemy* root = nullptr, uint32_t holder = 0)
        : CEnemy(engine, id, Vec3{}, std::move(name), nullptr, composite, root, 0, holder) {
        elementType = type;
    }
    uint32_t DescribeProperty(int32_t index, uint32_t, int32_t) override {
        if (index != 0)
            return kPropertyAbsent;
        g_PropertyDescriptor.kind = kPropertyNumber;
        g_PropertyDescriptor.flag = 1;
        g_PropertyDescriptor.value = setting;
        return kPropertyApplies;
    }
    uint32_t SetProperty(int32_t index, const void* value, int32_t) override {
        if (index != 0)
            return 0;
        std::memcpy(&setting, value, sizeof setting);
        return 1;
    }
    uint32_t OnHit(uint32_t& dies) override {
        ++hits;
        dies = hitKills;
        return 1;
    }
    void UpdateClass() override {
        ++classUpdates;
        if (classInvincible)
            invincibleNow = 1;
    }
    void LateUpdate() override {
        ++lateUpdates;
        if (lateUpdateLog)
            lateUpdateLog->push_back(elementId);
    }
    void OnVisibilityChanged(uint32_t visible) override { visibilityCalls.push_back(visible); }
    void OnColourChanged(const Rgba&) override { ++colourCalls; }
    void OnPresetApplied(CPreset*) override { ++presetsApplied; }

    float setting = 0.0f;
    uint32_t hitKills = 1;
    int32_t hits = 0;
    int32_t classUpdates = 0;
    bool classInvincible = false;
    int32_t lateUpdates = 0;
    std::vector<uint32_t>* lateUpdateLog = nullptr;  // element ids, in the order of their removal
    std::vector<uint32_t> visibilityCalls;
    int32_t colourCalls = 0;
    int32_t presetsApplied = 0;
};

// An element turned by a direction at construction.
struct Pointed : CEnemy {
    explicit Pointed(const Vec3* direction) : CEnemy(nullptr, 1, Vec3{}, {}, direction) {}
    uint32_t DescribeProperty(int32_t, uint32_t, int32_t) override { return 0; }
    uint32_t SetProperty(int32_t, const void*, int32_t) override { return 0; }
};

// A spawner scripts can name.
struct NamedSpawner : CEnSpawner {
    NamedSpawner(NX_CScriptEngine* engine, uint32_t id, std::string name)
        : CEnSpawner(engine, id, Vec3{}, std::move(name)) {}
    uint32_t DescribeProperty(int32_t, uint32_t, int32_t) override { return 0; }
    uint32_t SetProperty(int32_t, const void*, int32_t) override { return 0; }
};

constexpr uint32_t kEnemyType = 33;  // category 0, hostile
constexpr uint32_t kBallType = 38;

class EnemyTest : public LevelTest {
protected:
    // A new element of the type, owned by the test.
    Element& Make(uint32_t type, std::string name = {}, uint32_t composite = 0, CEnemy* root = nullptr) {
        owned.push_back(std::make_unique<Element>(&scripts, ++nextId, type, std::move(name), composite, root));
        return *owned.back();
    }

    std::string Run(CEnemy& element, const std::string& method, std::vector<std::string> arguments) {
        NX_CPtrArray list(8);
        for (std::string& argument : arguments)
            list.Add(&argument);
        return element.Execute(method, list);
    }

    // The game's loose segments, oldest first.
    std::vector<CBodySegment*> Loose() {
        std::vector<CBodySegment*> loose;
        for (int32_t i = 0; i < particles.looseSegments.GetCount(); ++i)
            loose.push_back(particles.looseSegments.Get<CBodySegment>(i));
        return loose;
    }

    void SetUp() override {
        LevelTest::SetUp();
        screen = std::make_unique<NX_CScriptRenderer>(&scripts, "screen", &font, 100.0f);
        game->scriptRenderer = screen.get();
    }
    void TearDown() override {
        owned.clear();
        game->scriptRenderer = nullptr;
        screen.reset();
        LevelTest::TearDown();
    }

    // The texts on the game's print list this frame.
    std::vector<PrintRecord> Printed() const {
        std::vector<PrintRecord> printed;
        for (int32_t i = 0; i < screen->GetRecordCount(); ++i)
            printed.push_back(*screen->GetRecordAt(i));
        return printed;
    }

    CFont font;
    std::unique_ptr<NX_CScriptRenderer> screen;
    std::vector<std::unique_ptr<Element>> owned;
    uint32_t nextId = 0;
};

