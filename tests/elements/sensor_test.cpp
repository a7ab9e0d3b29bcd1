/*
 * Runs sensors through the level's logic step, script calls, checkpoints, records, link drawing
 * and icons. Most tests use a small gate that reads one input through a link: UpdateLogic
 * evaluates the listed sensors in order, and each stores its value for the rest of the frame, so
 * list order decides what a loop of gates settles on. Script words leave an override or a trigger
 * on a sensor, which the next logic step applies on top of the gate's own rule. The snapshot made
 * in SetUp must exist before a gate is added.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "elements/sensor.h"
#include "elements/sensor_link.h"
#include "engine/core/byte_reader.h"
#include "engine/core/byte_writer.h"
#include "files/game_values.h"
#include "files/level_header.h"
#include "files/sensor_record.h"
#include "game/level_snapshot.h"
#include "game/shape_batch.h"
#include "tests/game/level_fixture.h"

namespace {

// A one-input gate: high when its input is high (or, inverted, when it is
// low); it counts its evaluations and the ticks it saw.
class Gate : public CSensor {
public:
    // The type is kSensorLogNot even for a gate that does not invert; only the invert flag decides
    // how Evaluate answers. The record test expects this type back.
    Gate(NX_CScriptEngine* engine, int32_t id, std::string name, bool invert = false)
        : CSensor(engine, id, kSensorLogNot, Vec3{}, std::move(name)), inverted(invert) {}
    uint32_t Evaluate(uint32_t tick) override {
        ticks.push_back(tick);
        // IsInputLow gives nonzero for low, so the answer is turned round here. An unlinked input
        // is low, which makes an inverted gate without a source high.
        const uint32_t high = input.IsInputLow(tick) ? 0 : 1;
        return inverted ? 1 - high : high;
    }
    void LinkInput(int32_t, CSensor* sensor) override { input.SetTarget(sensor); }
    int32_t GetInputId(int32_t index) const override { return index == 0 ? input.targetId : -1; }
    void DrawLinks() override { DrawInputLinks(2); }
    // Only input slot 0 is filled, with the id of the linked sensor or 0 when unlinked.
    void WriteRecord(SensorRecord& record) const override { record.inputIds[0] = uint32_t(input.targetId); }
    void SaveOwnState() override { ++ownSaves; }
    void RestoreOwnState() override { ++ownRestores; }

    CSensorLink input{0, 0};
    bool inverted;
    std::vector<uint32_t> ticks;
    int32_t ownSaves = 0;
    int32_t ownRestores = 0;
};

}  // namespace

class SensorTest : public LevelTest {
protected:
    void SetUp() override {
        LevelTest::SetUp();
        TestLevelstate& level = MakeState();
        level.levelSnapshot = new CLevelSnapshot(&level);
    }
    Gate* AddGate(int32_t id, bool inverted = false, std::string name = {}) {
        Gate* gate = new Gate(&scripts, id, std::move(name), inverted);
        state->levelSnapshot->AddSensor(gate);
        return gate;
    }
    // The argument array holds pointers to the strings in words, which is this call's own copy, so
    // they are valid only until Execute returns.
    std::string Call(CSensor& sensor, const std::string& method, std::vector<std::string> words = {}) {
        NX_CPtrArray arguments(4);
        for (std::string& word : words)
            arguments.Add(&word);
        return sensor.Execute(method, arguments);
    }
    void LogicStep() { state->levelSnapshot->UpdateLogic(); }
};

TEST_F(SensorTest, GatesFeedingEachOtherDependOnlyOnListOrder) {
    // Each is high while the other is low: A, first in the list, reads B;
    // B reads A's stored 0 and goes high; A then reads B high and stays low.
    Gate* a = AddGate(1, true);
    Gate* b = AddGate(2, true);
    a->LinkInput(0, b);
    b->LinkInput(0, a);
    // Three frames show that the answer is steady: a loop that flipped between 0 and 1 would fail
    // on the second frame.
    for (int frame = 0; frame < 3; ++frame) {
        LogicStep();
        EXPECT_EQ(a->value, 0u) << frame;
        EXPECT_EQ(b->value, 1u) << frame;
    }
    EXPECT_EQ(a->ticks.size(), 3u);  // one evaluation a frame however often read
    EXPECT_EQ(b->ticks.size(), 3u);

    // The same circuit listed the other way round gives the mirror answer.
    NX_CPtrArray& sensors = state->levelSnapshot->sensors;
    // Now B comes first and reads A; A reads B's stored 0 and goes high, so B ends low.
    sensors.Swap(0, 1);
    LogicStep();
    EXPECT_EQ(a->value, 1u);
    EXPECT_EQ(b->value, 0u);
}

TEST_F(SensorTest, TriggerRaisesTheSensorForExactlyTheNextLogicStep) {
    Gate* gate = AddGate(1, false, "door");
    LogicStep();
    ASSERT_EQ(gate->value, 0u);
    // The call leaves the trigger pending. The step that uses it also clears it, so the step after
    // that falls back to the gate's own low.
    EXPECT_EQ(Call(*gate, "trigger"), "ok");
    EXPECT_EQ(Call(*gate, "get"), "false");  // this frame's memo stays
    LogicStep();
    EXPECT_EQ(gate->value, 1u);
    EXPECT_EQ(gate->trigger, 0u);
    EXPECT_EQ(Call(*gate, "get"), "true");
    LogicStep();
    EXPECT_EQ(gate->value, 0u);
    // Three steps give three evaluations, all with tick 1. The "get" calls add none, since each
    // finds a value already stored for its frame.
    EXPECT_EQ(gate->ticks, (std::vector<uint32_t>{1, 1, 1}));
}

TEST_F(SensorTest, SetForcesTheOutputWhileTheRuleKeepsRunning) {
    Gate* source = AddGate(1, true);  // high: its input is unlinked
    Gate* gate = AddGate(2);
    gate->LinkInput(0, source);
    struct Case {
        std::vector<std::string> words;
        const char* answer;
        uint32_t override;
        uint32_t value;
    };
    // The rows run in order on one gate, so an error row expects the override left by the row
    // before it: "maybe" follows "false" and stays forced low. The source is high, so "normal"
    // gives 1.
    const Case cases[] = {
        {{"false"}, "ok", kOutputForcedLow, 0},
        {{"normal"}, "ok", kOutputNormal, 1},
        {{"true"}, "ok", kOutputForcedHigh, 1},
        {{"\"false\""}, "ok", kOutputForcedLow, 0},  // quotes are removed
        {{"maybe"}, "error", kOutputForcedLow, 0},   // an unknown word changes nothing
        {{"False"}, "error", kOutputForcedLow, 0},
        {{}, "error", kOutputForcedLow, 0},
        {{"\"normal\"", "extra"}, "ok", kOutputNormal, 1},
    };
    for (const Case& c : cases) {
        const std::string what = c.words.empty() ? "(none)" : c.words[0];
        EXPECT_EQ(Call(*gate, "set", c.words), c.answer) << what;
        EXPECT_EQ(gate->override, c.override) << what;
        // Counted just before the step, so the check below proves that the gate's rule ran exactly
        // once even while its output was forced.
        const size_t before = gate->ticks.size();
        LogicStep();
        EXPECT_EQ(gate->value, c.value) << what;
        EXPECT_EQ(gate->ticks.size(), before + 1) << what;
    }
    // A value outside the three acts as normal.
    gate->override = 7;
    LogicStep();
    EXPECT_EQ(gate->value, 1u);

    gate->override = kOutputForcedLow;
    gate->trigger = 1;
    // Clears the pending trigger together with the override, so neither reaches the next logic
    // step.
    gate->ClearScriptOverride();
    EXPECT_EQ(gate->override, kOutputNormal);
    EXPECT_EQ(gate->trigger, 0u);
}

TEST_F(SensorTest, MethodsAreExactAndReachableByName) {
    Gate* gate = AddGate(1, true, "logic");
    // Method names are case sensitive, and an unknown one answers "error" without touching the
    // override.
    EXPECT_EQ(Call(*gate, "Get"), "error");
    EXPECT_EQ(Call(*gate, "toggle"), "error");
    EXPECT_EQ(gate->override, kOutputNormal);
    // The name given to the constructor is enough for the script engine to find the gate.
    EXPECT_EQ(scripts.FindObject("logic", 0), gate);
    // Before the first logic step "get" evaluates, with the script's tick.
    EXPECT_EQ(Call(*gate, "get", {"ignored"}), "true");
    EXPECT_EQ(gate->ticks, (std::vector<uint32_t>{0}));
}

TEST_F(SensorTest, CheckpointsCopyTheSignalStateAndTheClassState) {
    Gate* gate = AddGate(1);
    gate->evaluated = 1;
    gate->value = 1;
    gate->trigger = 1;
    gate->override = kOutputForcedHigh;
    gate->SaveCheckpoint();
    EXPECT_EQ(gate->ownSaves, 1);
    gate->ResetSignal();
    // This zeroes the live trigger and override, so the values checked after the restore can only
    // come from the saved copy.
    gate->ClearScriptOverride();
    gate->RestoreCheckpoint();
    EXPECT_EQ(gate->ownRestores, 1);
    EXPECT_EQ(gate->evaluated, 1u);
    EXPECT_EQ(gate->value, 1u);
    EXPECT_EQ(gate->trigger, 1u);
    EXPECT_EQ(gate->override, kOutputForcedHigh);
}

TEST_F(SensorTest, TheRecordHoldsTheBaseAndTheClassFields) {
    Gate* source = AddGate(3);
    Gate* gate = AddGate(7, false, "Gate Seven");
    gate->position = {10.0f, -4.0f, 0.0f};
    gate->LinkInput(0, source);
    const Vec3 offset{100.0f, 50.0f, 0.0f};
    ByteWriter writer;
    // The offset is added to the position as it is written: 10 + 100 = 110 and -4 + 50 = 46.
    gate->Write(writer, &offset);
    ByteReader reader(writer.GetBytes());
    SensorRecord record;
    ASSERT_TRUE(ReadSensorRecord(reader, kLevelFileVersion, nullptr, record));
    // Reaching the end shows that writer and reader agree on the length of the record.
    EXPECT_TRUE(reader.IsAtEnd());
    EXPECT_EQ(record.type, uint32_t(kSensorLogNot));
    EXPECT_EQ(record.id, 7u);
    EXPECT_EQ(record.x, 110.0f);
    EXPECT_EQ(record.y, 46.0f);
    EXPECT_EQ(record.name, "Gate Seven");
    EXPECT_EQ(record.inputIds[0], 3u);
}

TEST_F(SensorTest, LinksAreDrawnFromEachLinkedInputWithoutAnEditorMark) {
    // DrawLinks is given no batch, yet its lines land in this one, so the batch has to exist
    // before the first draw.
    CShapeBatch shapes(0);
    Gate* source = AddGate(1);
    source->position = {5.0f, 6.0f, 0.0f};
    Gate* gate = AddGate(2);
    gate->position = {50.0f, 60.0f, 0.0f};
    gate->DrawLinks();
    EXPECT_EQ(shapes.GetCount(), 0);  // unlinked
    gate->LinkInput(0, source);
    gate->DrawLinks();
    ASSERT_EQ(shapes.GetCount(), 1);
    // The line runs from the source at (5, 6) to the gate at (50, 60), so point1 is the input's
    // end.
    const ShapeRecord& line = shapes.GetRecord(0);
    EXPECT_EQ(line.kind, kShapeBand);
    EXPECT_EQ(line.point1.x, 5.0f);
    EXPECT_EQ(line.point2.y, 60.0f);
    EXPECT_EQ(line.size, GetEditorLineWidth());
    EXPECT_EQ(line.colour1[0], 0.96f);
    EXPECT_EQ(line.colour1[3], 0.75f);
    // A mark on the source is enough to drop the line; the count stays at the 1 drawn before.
    source->editorMark = 1;
    gate->DrawLinks();
    EXPECT_EQ(shapes.GetCount(), 1);
}

TEST_F(SensorTest, TheForcedOutputBlockHoldsNineRecords) {
    std::vector<Gate*> gates;
    for (int32_t id = 1; id <= 12; ++id)
        gates.push_back(AddGate(id));
    // gates[i] has id i + 1. Ids 2, 3 and 5 to 12 qualify, ten in all, so the nine places run out
    // after id 11 and id 12 is left out.
    gates[1]->override = kOutputForcedHigh;
    gates[2]->trigger = 1;
    gates[3]->override = 7;  // not forced
    for (size_t i = 4; i < gates.size(); ++i)
        gates[i]->override = kOutputForcedLow;
    game->testmodeOutputs = new NX_CPtrArray(8);
    EXPECT_EQ(RecordForcedOutputs(state->levelSnapshot->sensors, *game), kMaxTestmodeOutputs);
    const NX_CPtrArray& block = *game->testmodeOutputs;
    ASSERT_EQ(block.GetCount(), kMaxTestmodeOutputs);
    EXPECT_EQ(block.Get<TestmodeOutput>(0)->sensorId, 2);
    EXPECT_EQ(block.Get<TestmodeOutput>(1)->sensorId, 3);
    // A pending trigger gets a sensor recorded even when its override is normal.
    EXPECT_EQ(block.Get<TestmodeOutput>(1)->pendingTrigger, 1u);
    EXPECT_EQ(block.Get<TestmodeOutput>(2)->sensorId, 5);
    EXPECT_EQ(block.Get<TestmodeOutput>(8)->sensorId, 11);

    // The test level's sensors take them by id; unknown ids change nothing.
    TestLevelstate& level = MakeState();
    level.levelSnapshot = new CLevelSnapshot(&level);
    Gate* two = AddGate(2);
    Gate* eleven = AddGate(11);
    Gate* twelve = AddGate(12);
    ApplyForcedOutputs(block, level.levelSnapshot->sensors);
    EXPECT_EQ(two->override, kOutputForcedHigh);
    EXPECT_EQ(eleven->override, kOutputForcedLow);
    EXPECT_EQ(twelve->override, kOutputNormal);

    // A longer list than the block holds is read only as far as the block goes.
    auto* extra = static_cast<TestmodeOutput*>(std::malloc(sizeof(TestmodeOutput)));
    *extra = TestmodeOutput{12, kOutputForcedHigh, 0};
    // block refers to this same array, which now has ten entries. The tenth would force sensor 12
    // high if it were read.
    game->testmodeOutputs->Add(extra);
    ApplyForcedOutputs(block, level.levelSnapshot->sensors);
    EXPECT_EQ(twelve->override, kOutputNormal);
    // The entries go before the array that holds them, and the pointer is then nulled so that game
    // keeps no address of the deleted array.
    game->ClearTestmodeOutputs();
    delete game->testmodeOutputs;
    game->testmodeOutputs = nullptr;
}

TEST(SensorIconTest, IconTable) {
    struct Case {
        uint32_t type;
        uint32_t variant;
        const char* texture;
        float size;
        float half;
    };
    // Half the size is the usual half extent, but two pictures use a smaller share: 35 * 0.425 =
    // 14.875 and 47.5 * 0.35 = 16.625. The last row is a type past the known kinds.
    const Case cases[] = {
        {kSensorArea, 0, nullptr, 0.0f, 0.0f},
        {kSensorTime, 0, "textures\\editor\\timer.tga", 30.0f, 15.0f},
        {kSensorSpawn, 0, "textures\\editor\\spawnTracker.tga", 35.0f, 14.875f},
        {kSensorLogAnd, 0, "textures\\editor\\and.tga", 30.0f, 15.0f},
        {kSensorLogOr, 0, "textures\\editor\\or.tga", 30.0f, 15.0f},
        {kSensorLogNot, 0, "textures\\editor\\not.tga", 30.0f, 15.0f},
        {kSensorLogSwitch, 0, "textures\\editor\\switchOff.tga", 30.0f, 15.0f},
        {kSensorLogSwitch, 3, "textures\\editor\\switchOn.tga", 30.0f, 15.0f},
        {kSensorLogChangeDetector, 0, "textures\\editor\\changeDetectorUp.tga", 30.0f, 15.0f},
        {kSensorLogChangeDetector, 1, "textures\\editor\\changeDetectorDown.tga", 30.0f, 15.0f},
        {kSensorLogChangeDetector, 2, "textures\\editor\\changeDetectorBoth.tga", 30.0f, 15.0f},
        {kSensorScriptSignal, 0, "textures\\editor\\scriptOutput.tga", 47.5f, 16.625f},
        {kSensorLogDelay, 0, "textures\\editor\\delay.tga", 30.0f, 15.0f},
        {kSensorLogExtender, 0, "textures\\editor\\extender.tga", 30.0f, 15.0f},
        {11, 0, nullptr, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        const SensorIconInfo info = GetSensorIconInfo(c.type, c.variant);
        // EXPECT_STREQ takes two null pointers as equal, which the rows without a picture need.
        EXPECT_STREQ(info.texture, c.texture) << c.type;
        EXPECT_EQ(info.size, c.size) << c.type;
        EXPECT_EQ(info.halfExtent, c.half) << c.type;
    }
}

TEST_F(SensorTest, IconsExistOnlyInTheEditorAndPickInsideTheirSquare) {
    const Vec3 at{100.0f, 100.0f, 0.0f};
    // Outside the editor even a kind with a picture gets no icon; inside it, kSensorArea still
    // gets none because its table row has no texture.
    EXPECT_EQ(CSensorIcon::Create(kSensorLogAnd, 0, at), nullptr);
    PretendEditor();
    EXPECT_EQ(CSensorIcon::Create(kSensorArea, 0, at), nullptr);
    std::unique_ptr<CSensorIcon> icon = CSensorIcon::Create(kSensorLogAnd, 0, at);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->object->position.x, 100.0f);
    // The half extent is 15 and this point is 14 away on both axes, so it is inside. The bound
    // itself is excluded.
    EXPECT_EQ(icon->HitTest({114.0f, 86.0f, 0.0f}), 1u);
    EXPECT_EQ(icon->HitTest({115.0f, 100.0f, 0.0f}), 0u);  // on the edge
    icon->MoveTo({0.0f, 0.0f, 0.0f});
    // The square follows the icon: the point that hit before is now 114 away from the centre on x.
    EXPECT_EQ(icon->HitTest({114.0f, 86.0f, 0.0f}), 0u);
    icon->SetPicture(kSensorScriptSignal, 0);
    EXPECT_EQ(icon->info.size, 47.5f);
}

TEST_F(SensorTest, EveryKindWithAClassIsBuiltFromItsRecord) {
    // Every kind has its class; a number above 10 makes nothing.
    const bool hasClass[kSensorTypeCount + 1] = {true, true, true, true, true, true,
                                                 true, true, true, true, true, false};
    // The loop includes kSensorTypeCount itself, the first number without a class, so both ways of
    // building a sensor are also checked for null.
    for (uint32_t type = 0; type <= kSensorTypeCount; ++type) {
        std::unique_ptr<CSensor> read(CreateSensorFromRecord(NewSensorRecord(type, 1, 0.0f, 0.0f)));
        std::unique_ptr<CSensor> made(state->CreateSensor(type, 2, Vec3{}));
        EXPECT_EQ(read != nullptr, hasClass[type]) << type;
        EXPECT_EQ(made != nullptr, hasClass[type]) << type;
        if (made) {
            EXPECT_EQ(made->type, type);
            // CreateSensor takes no name, so the sensor gets "sensor" followed by its id, 2 here.
            EXPECT_EQ(made->scriptName, "sensor2");
        }
    }
    const SensorRecord timer = NewSensorRecord(kSensorTime, 4, 1.0f, 2.0f);
    EXPECT_EQ(timer.name, "sensor4");
    EXPECT_EQ(timer.ticks, 60);
    EXPECT_EQ(NewSensorRecord(kSensorLogDelay, 4, 0.0f, 0.0f).duration, 60u);
}
