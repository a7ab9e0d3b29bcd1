// The elements through which a level speaks to the player: texts, music
// triggers, LEDs, pings and the closing logo, driven frame by frame by a
// switch the test sets.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "elements/element_types.h"
#include "elements/end_logo.h"
#include "elements/furniture.h"
#include "elements/led.h"
#include "elements/music_trigger.h"
#include "elements/ping.h"
#include "elements/text_element.h"
#include "engine/core/byte_reader.h"
#include "engine/core/byte_writer.h"
#include "engine/core/random.h"
#include "engine/core/state_hasher.h"
#include "engine/maths/angle.h"
#include "engine/render/camera.h"
#include "engine/render/font.h"
#include "files/game_colours.h"
#include "game/screen_overlay.h"
#include "game/shape_batch.h"
#include "game/sound_manager.h"
#include "game/sound_table.h"
#include "tests/elements/furniture_fixture.h"
#include "tests/game/recording_sound_game.h"

namespace {


// What one walk over a property answers.
struct Described {
    uint32_t answer;
    int32_t id;
    uint32_t kind;
    uint32_t flag;
    float value;
    // A copy of its own, because the descriptor is a global that the next Describe clears.
    std::string label;
};

// Asks for one row by its index and gathers its id and the global descriptor into one value. The
// descriptor is cleared first, so a row that writes nothing into it cannot show what an earlier
// row left there.
Described Describe(CPresetableElement& element, int32_t index) {
    g_PropertyDescriptor.Clear();
    const uint32_t answer = element.DescribeProperty(index, 1, kPropertyTextSize);
    const PropertyDescriptor& d = g_PropertyDescriptor;
    return {answer, element.GetPropertyId(index), d.kind, d.flag, d.value, d.label};
}

// Sets a numeric row through the address of a float. The text row (index 1) takes characters
// instead, so the tests hand it to SetProperty directly.
void Set(CPresetableElement& element, int32_t index, float value) {
    element.SetProperty(index, &value, kPropertyTextSize);
}

// The ids a property block of the mode holds.
std::vector<uint32_t> StoredIds(CPresetableElement& element, int32_t mode) {
    // Writes the block and parses it again, so the ids come from the stored bytes in their stored
    // order; comparing the result with a list checks that order too.
    ByteWriter writer;
    element.WritePropertyList(writer, mode);
    ByteReader reader(writer.GetBytes());
    std::vector<StoredProperty> entries;
    EXPECT_EQ(ReadPropertyBlock(reader, entries), PropertyBlockResult::kOk);
    std::vector<uint32_t> ids;
    for (const StoredProperty& entry : entries)
        ids.push_back(entry.id);
    return ids;
}

// Uses a fresh hasher each time, so two results can be compared to tell which fields belong to an
// element's hashed state.
uint64_t HashOf(const CEnemy& element) {
    StateHasher hasher;
    element.HashOwnState(hasher);
    return hasher.Value();
}

}  // namespace

// Adds a renderer, a filled random table and a sound manager to the furniture fixture. Elements
// from Make have no input; those from Linked listen to the fixture's switch, input.
class SignalTest : public FurnitureTest {
protected:
    void SetUp() override {
        FurnitureTest::SetUp();
        StartRenderer();  // text meshes live with the renderer
        FillRandomTable();
        sounds = std::make_unique<CSoundManager>(soundGame);
    }
    void TearDown() override {
        made.clear();
        sounds.reset();
        FurnitureTest::TearDown();
    }

    // A text in play, its label drawn with a font that measures nothing.
    CEnText& Text(const char* words = "Go") {
        auto& text = Linked<CEnText>(kElementText, Vec3{100.0f, 50.0f, 0.0f});
        text.label->font = &font;
        const std::string value(words);
        text.SetProperty(1, value.c_str(), kPropertyTextSize);
        return text;
    }

    RecordingSoundGame soundGame;
    std::unique_ptr<CSoundManager> sounds;
    CFont font;
};

// Texts.

TEST_F(SignalTest, TextIsBuiltWithItsFlagsColourAndAHiddenBody) {
    // Play first, editor second: PretendEditor is not undone inside the loop, so the other order
    // would run both passes in the editor.
    for (const bool editor : {false, true}) {
        if (editor)
            PretendEditor();
        auto& text = Make<CEnText>(kElementText, Vec3{4.0f, 5.0f, 0.0f});
        EXPECT_EQ(text.flags & (kEnemyFlagRotatable | kEnemyFlagPlacedAnywhere | kEnemyFlagIgnoresHits),
                  kEnemyFlagRotatable | kEnemyFlagPlacedAnywhere | kEnemyFlagIgnoresHits);
        EXPECT_EQ(text.flags & kEnemyFlagConstructed, 0u);
        EXPECT_NE(text.flags & kEnemyFlagRespawnsAtCheckpoint, 0u) << "a restart makes it anew from its record";
        EXPECT_EQ(text.colourIndex, 24);
        EXPECT_EQ(text.colour, GetTeamColor(24));
        EXPECT_EQ(text.label->object->colorRed, GetTeamColor(24).r) << "the label in the element colour";
        EXPECT_FLOAT_EQ(text.graphic->radius, 12.5f);
        EXPECT_EQ(text.graphic->visible, 0u) << "only the label shows";
        EXPECT_EQ(text.label->object->visible, editor ? 1u : 0u) << "the label shows only in the editor";
        EXPECT_STREQ(text.text, editor ? "Text" : "") << "a level record supplies the text";
        EXPECT_EQ(text.spawned, kTextWaiting);
    }
}

TEST_F(SignalTest, TextPropertiesHaveTheirIdsLabelsKindsAndApplicability) {
    auto& text = Make<CEnText>(kElementText);
    struct Row {
        // The id is what a stored block carries, the index is the row's place in the list. They
        // differ: index 0 has id 6, index 10 (Idle Ticks) has id 1.
        int32_t id;
        uint32_t kind;
        uint32_t flag;
        const char* label;
    };
    // In index order, which the other tests rely on when they call Set: 4 to 8 are the start
    // animation and its details, 9 is Stay Forever, 10 the idle ticks, 11 to 15 the end animation.
    const Row rows[] = {
        {6, kPropertyPaletteColour, 1, "Color"},  {0, kPropertyText, 0, "Text"},
        {2, kPropertyNumber, 1, "Size"},          {7, kPropertyAlignment, 1, "Orientation"},
        {8, kPropertyCheckBox, 1, "Start Animation"}, {4, kPropertyNumber, 1, "     Duration"},
        {9, kPropertyCheckBox, 1, "     Use Fade"},   {10, kPropertyCheckBox, 1, "     Use Scale"},
        {11, kPropertyCheckBox, 1, "     Use Scroll"}, {12, kPropertyCheckBox, 1, "Stay Forever"},
        {1, kPropertyNumber, 1, "Idle Ticks"},    {13, kPropertyCheckBox, 1, "End Animation"},
        {5, kPropertyNumber, 1, "     Duration"}, {14, kPropertyCheckBox, 1, "     Use Fade"},
        {15, kPropertyCheckBox, 1, "     Use Scale"}, {16, kPropertyCheckBox, 1, "     Use Scroll"},
    };
    for (int32_t i = 0; i < 16; ++i) {
        const Described d = Describe(text, i);
        EXPECT_EQ(d.answer, kPropertyApplies) << i;
        EXPECT_EQ(d.id, rows[i].id) << i;
        EXPECT_EQ(d.kind, rows[i].kind) << i;
        EXPECT_EQ(d.flag, rows[i].flag) << i;
        EXPECT_EQ(d.label, rows[i].label) << i;
    }
    EXPECT_EQ(Describe(text, 16).answer, kPropertyAbsent);
    EXPECT_EQ(text.GetPropertyId(16), -1);
    EXPECT_EQ(Describe(text, 2).value, 20.0f);
    EXPECT_EQ(Describe(text, 10).value, 300.0f);
    EXPECT_EQ(Describe(text, 5).value, 60.0f);

    // Which rows the switches hide.
    Set(text, 4, 0.0f);
    // With the start animation off, its duration and its three kinds stop applying; the switch in
    // row 4 then reads 0.
    for (int32_t i : {5, 6, 7, 8})
        EXPECT_EQ(Describe(text, i).answer, kPropertyNotApplicable) << i;
    EXPECT_EQ(Describe(text, 4).value, 0.0f);
    Set(text, 11, 0.0f);
    for (int32_t i : {12, 13, 14, 15})
        EXPECT_EQ(Describe(text, i).answer, kPropertyNotApplicable) << i;
    EXPECT_EQ(Describe(text, 11).answer, kPropertyApplies);
    // A text that stays forever never reaches its end, so the idle ticks and the end animation
    // drop out. Row 11 still applied just before, so it is row 9 that hides it.
    Set(text, 9, 1.0f);
    for (int32_t i : {10, 11})
        EXPECT_EQ(Describe(text, i).answer, kPropertyNotApplicable) << "stay forever: " << i;
    // Id 0 belongs to the one row whose flag in the table is 0; the rows with flag 1 are left out
    // of this mode's block.
    EXPECT_EQ(StoredIds(text, kPropertyListElement), std::vector<uint32_t>{0}) << "only the text is the element's";
}

TEST_F(SignalTest, TextAnimationSwitchesSetTheirDurationsAndTheEditorPicksFade) {
    auto& played = Make<CEnText>(kElementText);
    Set(played, 4, 0.0f);
    EXPECT_EQ(played.startDuration, 0);
    EXPECT_EQ(played.startFlags[0] + played.startFlags[1] + played.startFlags[2], 0u);
    Set(played, 4, 1.0f);
    EXPECT_EQ(played.startDuration, 60);
    EXPECT_EQ(played.startFlags[kTextUseFade], 0u) << "outside the editor no flag is chosen";

    Edit();
    input->high = 1;
    auto& edited = Make<CEnText>(kElementText);
    // Off first, so that switching on has to set the duration and choose the kind itself and does
    // not just find the values of a new text.
    Set(edited, 11, 0.0f);
    Set(edited, 11, 1.0f);
    EXPECT_EQ(edited.endDuration, 60);
    EXPECT_EQ(edited.endFlags[kTextUseFade], 1u) << "an animation needs a kind: fade";
    Set(edited, 10, 0.0f);
    Set(edited, 9, 1.0f);
    EXPECT_EQ(edited.idleTicks, 300) << "stay forever restores the idle ticks";
    Set(edited, 10, 0.0f);
    // Between BeginChange and EndChange the side effects are off: turning row 4 off and on leaves
    // the fade flag at 0, and the idle ticks keep the 0 set before the batch. Otherwise a switch
    // could overwrite a row the preset had already set.
    edited.BeginChange(0);
    Set(edited, 9, 0.0f);
    Set(edited, 4, 0.0f);
    Set(edited, 4, 1.0f);
    edited.EndChange();
    EXPECT_EQ(edited.idleTicks, 0) << "a batch (a preset being applied) sets exactly what it holds";
    EXPECT_EQ(edited.startFlags[kTextUseFade], 0u);
}

TEST_F(SignalTest, TextFromARecordIsCutTo63Characters) {
    auto& text = Make<CEnText>(kElementText);
    // Filled to the last byte, so the setter has to stop by itself and add the terminator: 63
    // characters remain. The shorter text that follows must end with none of the old letters
    // behind it.
    char full[kPropertyTextSize];
    std::memset(full, 'a', sizeof full);  // no terminator
    text.SetProperty(1, full, kPropertyTextSize);
    EXPECT_EQ(std::strlen(text.text), 63u);
    text.SetProperty(1, "short", kPropertyTextSize);
    EXPECT_STREQ(text.text, "short");
}

TEST_F(SignalTest, TheEditorBoxFollowsTextAndSize) {
    // One glyph for the letter A gives the font a width to measure, so the box can be compared
    // with MeasureText.
    const std::string definition = "$A 10 20 30 40 13 25 60\n";
    font.textureWidth = 256.0f;
    font.textureHeight = 128.0f;
    ASSERT_EQ(font.ReadDefinition(reinterpret_cast<const uint8_t*>(definition.data()), definition.size()), 0);
    PretendEditor();
    auto& text = Make<CEnText>(kElementText);
    text.label->font = &font;
    text.SetProperty(1, "AA", kPropertyTextSize);
    // The box is the text size plus 6 high: 20 gives 26 here, 40 gives 46 at the end. Its width is
    // the measured text plus 3.5; GetSize and GetRadius answer half the width and half the height.
    EXPECT_FLOAT_EQ(text.graphic->scale.y, 26.0f);
    EXPECT_FLOAT_EQ(text.graphic->scale.x, font.MeasureText("AA", 20.0f) + 3.5f);
    EXPECT_FLOAT_EQ(text.GetSize(), text.graphic->scale.x / 2.0f);
    EXPECT_FLOAT_EQ(text.GetRadius(), 13.0f);
    EXPECT_STREQ(text.label->text, "AA") << "the editor redraws the label at once";
    text.SetProperty(1, "", kPropertyTextSize);
    EXPECT_FLOAT_EQ(text.graphic->scale.x, 26.0f) << "an empty text: a square box";
    text.BeginChange(0);
    Set(text, 2, 40.0f);
    EXPECT_FLOAT_EQ(text.graphic->scale.y, 26.0f) << "not inside a batch";
    text.EndChange();
    EXPECT_FLOAT_EQ(text.graphic->scale.y, 46.0f) << "the batch's end";
}

TEST_F(SignalTest, FadeInFollowsTheSineAndEndsAtTheColourAlphaWithTheSizeKept) {
    Play();
    CEnText& text = Text();
    Frame(text);
    EXPECT_EQ(text.spawned, kTextWaiting) << "low";
    EXPECT_EQ(text.label->object->visible, 0u);
    input->high = 1;
    // The frame that first sees the input only switches the label on, at alpha 0; the countdown
    // starts on the next one.
    Frame(text);
    EXPECT_EQ(text.spawned, kTextShowing);
    EXPECT_EQ(text.label->object->visible, 1u);
    EXPECT_EQ(text.label->object->alpha, 0.0f);
    // Step k of 60 gives sin(k / 60 * pi / 2): about 0.707 at k = 30 and 1 at k = 60, so the fade
    // is quick at first and slows towards its end.
    for (int32_t k = 1; k <= 60; ++k) {
        Frame(text);
        EXPECT_NEAR(text.label->object->alpha, std::sin(float(k) / 60.0f * kHalfPi), 1e-5f) << k;
        EXPECT_EQ(text.label->size, 20.0f) << k;
        EXPECT_TRUE(Same(text.graphic->position, Vec3{100.0f, 50.0f, 0.0f})) << "no scroll";
    }
    EXPECT_FLOAT_EQ(text.label->object->alpha, text.colour.a);
    EXPECT_EQ(text.startDuration, 0) << "counted down in place";
    Frame(text);
    EXPECT_EQ(text.idleTicks, 299);
}

TEST_F(SignalTest, ScaleAndScrollEaseTheLabelAndTheBody) {
    Play();
    CEnText& text = Text();
    Set(text, 6, 0.0f);
    Set(text, 7, 1.0f);
    Set(text, 8, 1.0f);
    Set(text, 5, 4.0f);
    input->high = 1;
    // The first frame shows the text, the second is tick 1 of 4. With t = sin(pi / 8), about
    // 0.383, the size is about 7.65 and the body sits at about y = 25.3, some 24.7 short of its
    // place at 50.
    Frame(text);
    Frame(text);
    const float t = std::sin(0.25f * kHalfPi);
    EXPECT_FLOAT_EQ(text.label->size, 20.0f * t);
    EXPECT_FLOAT_EQ(text.graphic->position.y, 50.0f - (1.0f - t) * 40.0f) << "rising into place";
    EXPECT_EQ(text.label->object->alpha, text.colour.a) << "no fade";
    text.Draw();
    EXPECT_TRUE(Same(text.label->object->position, text.graphic->position)) << "the label follows the body";
}

TEST_F(SignalTest, TextLifecycleTable) {
    struct Case {
        const char* name;
        int32_t start, idle, end;
        uint32_t stay;
        // An upper limit, since the loop stops at death. Two rows that differ by one frame, alive
        // and then dead, fix the exact frame on which the text leaves.
        int32_t frames;       // after the input went high
        uint32_t dead;        // then
        uint32_t shown;       // label visible then
    };
    // Start 3, idle 0, end 0 runs like this: frame 1 shows the text, frames 2 to 4 are the start
    // ticks, and frame 5 finds nothing left to do and removes it.
    const Case cases[] = {
        {"all durations 0: dies at once, shows nothing", 0, 0, 0, 0, 1, 1, 0},
        {"idle 0, no end: gone the tick after the start", 3, 0, 0, 0, 4, 0, 1},
        {"idle 0, no end: gone the tick after the start", 3, 0, 0, 0, 5, 1, 0},
        {"stay forever never leaves", 3, 300, 60, 1, 2000, 0, 1},
        {"stay forever with idle 0", 0, 0, 0, 1, 500, 0, 1},
        // Shown, 3 start ticks, 5 idle, one into the end, 4 end ticks, one to finish.
        {"the whole life", 3, 5, 4, 0, 14, 0, 1},
        {"the whole life", 3, 5, 4, 0, 15, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Play();
        CEnText& text = Text();
        Set(text, 5, float(c.start));
        Set(text, 10, float(c.idle));
        Set(text, 12, float(c.end));
        Set(text, 9, float(c.stay));
        input->high = 1;
        for (int32_t frame = 0; frame < c.frames && !text.dead; ++frame)
            Frame(text);
        EXPECT_EQ(text.dead, c.dead) << c.frames;
        EXPECT_EQ(text.label->object->visible, c.shown) << c.frames;
    }
}

TEST_F(SignalTest, EndAnimationFadesOutOverItsDuration) {
    Play();
    CEnText& text = Text();
    Set(text, 4, 0.0f);
    Set(text, 10, 0.0f);
    Set(text, 12, 4.0f);
    input->high = 1;
    Frame(text);  // shows
    Frame(text);  // into the end animation
    EXPECT_EQ(text.spawned, kTextEnding);
    EXPECT_EQ(text.label->object->alpha, text.colour.a);
    // The remaining count drives the same sine backwards: 3, 2, 1 and 0 of 4 give about 0.924,
    // 0.707, 0.383 and 0. The text lives through the frame with alpha 0 and dies on the next.
    for (int32_t c = 3; c >= 0; --c) {
        Frame(text);
        EXPECT_NEAR(text.label->object->alpha, std::sin(float(c) / 4.0f * kHalfPi), 1e-6f) << c;
    }
    EXPECT_EQ(text.dead, 0u);
    Frame(text);
    EXPECT_EQ(text.dead, 1u);
}

TEST_F(SignalTest, UnlinkedTextNeverShowsInPlayAndAlwaysInTheEditor) {
    Play();
    input->high = 1;
    auto& unlinked = Make<CEnText>(kElementText);
    for (int32_t frame = 0; frame < 100; ++frame)
        Frame(unlinked);
    EXPECT_EQ(unlinked.spawned, kTextWaiting);
    EXPECT_EQ(unlinked.label->object->visible, 0u);

    Edit();
    input->high = 1;
    auto& edited = Make<CEnText>(kElementText);
    for (int32_t frame = 0; frame < 10; ++frame)
        Frame(edited);
    EXPECT_EQ(edited.label->object->visible, 1u);
    EXPECT_EQ(edited.spawned, kTextWaiting) << "the editor plays nothing";
    // Draw takes no batch: constructing one is enough for the element's shapes to land in it, so
    // the batch has to exist before the Draw call it is meant to catch.
    CShapeBatch shapes(0);
    edited.Draw();
    ASSERT_EQ(shapes.GetCount(), 4) << "the editor's outline: four sides";
    EXPECT_FLOAT_EQ(shapes.GetRecord(0).point1.x, -edited.graphic->scale.x / 2.0f);
    EXPECT_FLOAT_EQ(shapes.GetRecord(0).colour1[3], 0.4f);
    edited.SetVisibility(0);
    EXPECT_EQ(edited.label->object->visible, 0u) << "hiding the element hides its label";
}

TEST_F(SignalTest, TurningTheTextTurnsItsLabel) {
    auto& text = Make<CEnText>(kElementText);
    // The label's x axis is (0, 1) at angle 0 and (1, 0) at a quarter turn, so upright text
    // belongs to an angle of kHalfPi and not to 0.
    text.SetRotation(0.0f);
    EXPECT_NEAR(text.label->object->axisX.x, 0.0f, 1e-6f);
    EXPECT_NEAR(text.label->object->axisX.y, 1.0f, 1e-6f) << "a quarter turn";
    text.RotateBy(kHalfPi);
    EXPECT_NEAR(text.label->object->axisX.x, 1.0f, 1e-6f) << "back upright";
}

// Music triggers.

TEST_F(SignalTest, MusicTicksApplyOnlyToTransitionsThatTakeTime) {
    auto& music = Make<CEnMusic>(kElementMusic);
    EXPECT_EQ(music.flags & (kEnemyFlagRespawnsAtCheckpoint | kEnemyFlagVisible), 0u);
    const char* labels[] = {"Song", "Transition", "Ticks"};
    const uint32_t kinds[] = {kPropertySong, kPropertyMusicTransition, kPropertyNumber};
    const float values[] = {0.0f, 3.0f, 60.0f};
    for (int32_t i = 0; i < 3; ++i) {
        const Described d = Describe(music, i);
        EXPECT_EQ(d.label, labels[i]);
        EXPECT_EQ(d.kind, kinds[i]);
        EXPECT_EQ(d.value, values[i]);
        EXPECT_EQ(d.flag, 0u);
        EXPECT_EQ(d.id, i);
    }
    EXPECT_EQ(Describe(music, 3).answer, kPropertyAbsent);
    // Transitions 0 and 1 take no time, 2 to 4 do. For the first two the ticks are neither offered
    // nor stored, so the saved block holds two entries in place of three.
    for (int32_t transition = 0; transition <= 4; ++transition) {
        Set(music, 1, float(transition));
        const bool timed = transition >= 2;
        EXPECT_EQ(Describe(music, 2).answer, timed ? kPropertyApplies : kPropertyNotApplicable) << transition;
        const std::vector<uint32_t> stored = timed ? std::vector<uint32_t>{0, 1, 2} : std::vector<uint32_t>{0, 1};
        EXPECT_EQ(StoredIds(music, kPropertyListElement), stored) << transition;
    }
}

TEST_F(SignalTest, MusicHighFromTheStartSwitchesOnceAndStaysDoneAfterARestart) {
    TestPlaystate& play = Play();
    auto& music = Linked<CEnMusic>(kElementMusic);
    Set(music, 0, 4.0f);
    Set(music, 1, 1.0f);
    // Both checkpoints are taken before the trigger fires, with the trigger armed and the earlier
    // song. Firing one frame later must update both copies, or a restart would bring the earlier
    // song back.
    music.SaveCheckpoint();
    sounds->SaveCheckpointSong();
    input->high = 1;
    play.framesSinceCheckpoint = 1;
    Frame(music);
    EXPECT_EQ(sounds->requestedSong, 4);
    EXPECT_EQ(sounds->GetCurrentSong(), 4);
    EXPECT_EQ(music.spawned, kTriggerDone);
    EXPECT_EQ(music.savedState, kTriggerDone) << "close to the start: the start's own music";

    // Back to the start: the trigger stays done and the song stays.
    music.RestoreCheckpoint();
    sounds->RestoreCheckpointSong();
    EXPECT_EQ(music.spawned, kTriggerDone);
    EXPECT_EQ(sounds->requestedSong, 4) << "the start's song is the trigger's";
    sounds->PlayMusic(0, 1, 0, 0);
    for (int32_t frame = 0; frame < 3; ++frame)
        Frame(music);
    EXPECT_EQ(sounds->requestedSong, 0) << "no second switch";
}

TEST_F(SignalTest, MusicFiredLongAfterTheCheckpointIsArmedAgainThere) {
    TestPlaystate& play = Play();
    auto& music = Linked<CEnMusic>(kElementMusic);
    Set(music, 0, 6.0f);
    music.SaveCheckpoint();
    // Taken while armed. Firing changes the trigger's live state but here not its saved copy, so
    // an unchanged hash shows that the live state is not hashed.
    const uint64_t armed = HashOf(music);
    input->high = 1;
    // Beyond the 180 frames within which a firing also counts for the checkpoint, so the saved
    // copy stays armed and a restart can play the change again.
    play.framesSinceCheckpoint = 200;
    Frame(music);
    EXPECT_EQ(sounds->requestedSong, 6);
    EXPECT_EQ(music.savedState, kTriggerArmed);
    EXPECT_EQ(HashOf(music), armed) << "the checkpoint copy alone is the class's own state";
    music.RestoreCheckpoint();
    EXPECT_EQ(music.spawned, kTriggerArmed);
    sounds->PlayMusic(0, 1, 0, 0);
    Frame(music);
    EXPECT_EQ(sounds->requestedSong, 6) << "it switches again";

    play.framesSinceCheckpoint = 180;
    auto& early = Linked<CEnMusic>(kElementMusic);
    Frame(early);
    EXPECT_EQ(early.savedState, kTriggerDone) << "180 frames is still close to the checkpoint";
    EXPECT_NE(HashOf(early), armed);
}

TEST_F(SignalTest, MusicWithoutAnInputOrInTheEditorNeverPlays) {
    Play();
    input->high = 1;
    // No switch is wired to this one, so it stays armed although input is high. In the editor even
    // a wired trigger requests nothing.
    auto& unlinked = Make<CEnMusic>(kElementMusic);
    Set(unlinked, 0, 3.0f);
    Frame(unlinked);
    EXPECT_EQ(sounds->requestedSong, 0);
    EXPECT_EQ(unlinked.spawned, kTriggerArmed);
    PretendEditor();
    auto& edited = Linked<CEnMusic>(kElementMusic);
    Set(edited, 0, 3.0f);
    Frame(edited);
    EXPECT_EQ(sounds->requestedSong, 0);
}

// LEDs.

TEST_F(SignalTest, LedFadesInAndOutByItsTicks) {
    Play();
    auto& led = Linked<CEnLED>(kElementLed);
    EXPECT_EQ(led.flags & kEnemyFlagRespawnsAtCheckpoint, 0u);
    input->high = 1;
    // Fading in takes 10 ticks by default, 0.1 a tick; the fade-out below takes 5, 0.2 a tick.
    // Both ends are compared exactly, so the level has to land on 1 and 0 and not on a rounded
    // sum.
    for (int32_t tick = 1; tick <= 10; ++tick) {
        Frame(led);
        EXPECT_NEAR(led.level, float(tick) / 10.0f, 1e-5f) << tick;
    }
    EXPECT_EQ(led.level, 1.0f);
    Frame(led);
    EXPECT_EQ(led.level, 1.0f) << "held at full";
    input->high = 0;
    for (int32_t tick = 1; tick <= 5; ++tick)
        Frame(led);
    EXPECT_EQ(led.level, 0.0f) << "out in 5 ticks";

    // Rows 5 and 6 hold the two tick counts. With 0 there is nothing to spread the change over, so
    // the level reaches its end within one frame.
    Set(led, 5, 0.0f);
    Set(led, 6, 0.0f);
    input->high = 1;
    Frame(led);
    EXPECT_EQ(led.level, 1.0f) << "0 ticks switch at once";
    input->high = 0;
    Frame(led);
    EXPECT_EQ(led.level, 0.0f);
}

TEST_F(SignalTest, LedSnapsToItsInputAtThePhaseStartAndKeepsItsLevelAtCheckpoints) {
    Play();
    auto& led = Linked<CEnLED>(kElementLed);
    input->high = 1;
    input->ResetSignal();
    // No frame has run yet: the level comes straight from the input, without the 10 ticks of
    // fading in.
    led.OnPhaseStart();
    EXPECT_EQ(led.level, 1.0f);
    led.SaveCheckpoint();
    input->high = 0;
    // One tick of the default 5-tick fade-out, from 1 to about 0.8. The restore has to bring back
    // the 1, and the hash then differs because it covers the level.
    Frame(led);
    EXPECT_LT(led.level, 1.0f);
    const uint64_t faded = HashOf(led);
    led.RestoreCheckpoint();
    EXPECT_EQ(led.level, 1.0f);
    EXPECT_NE(HashOf(led), faded);
    auto& unlinked = Make<CEnLED>(kElementLed);
    input->high = 1;
    unlinked.OnPhaseStart();
    Frame(unlinked);
    EXPECT_EQ(unlinked.level, 0.0f) << "an unwired LED stays dark";
}

TEST_F(SignalTest, LedOffStylesChangeTheDrawnColourOutsideTheEditor) {
    Play();
    CShapeBatch shapes(0);
    auto& led = Make<CEnLED>(kElementLed, Vec3{10.0f, 20.0f, 0.0f});
    // Row 3 is the off style: 0 fades to invisible, 1 greys out, 2 blends to a second colour. Row
    // 4 is that second colour; it applies with style 2 and not in a new LED.
    EXPECT_EQ(Describe(led, 4).answer, kPropertyNotApplicable);
    Set(led, 3, 2.0f);
    EXPECT_EQ(Describe(led, 4).answer, kPropertyApplies);
    Set(led, 0, 0.0f);
    Set(led, 4, 97.0f);
    led.alternative.a = 0.5f;  // alpha joins the mix
    // Halfway, each channel is the mean of the two colours; alpha is 1 and 0.5 here, so 0.75 is
    // drawn.
    led.level = 0.5f;
    led.Draw();
    ASSERT_EQ(shapes.GetCount(), 1);
    const ShapeRecord& circle = shapes.GetRecord(0);
    EXPECT_EQ(circle.kind, kShapeCircle);
    EXPECT_EQ(circle.size, 20.0f);
    EXPECT_EQ(circle.segments, 30u);
    const Rgba on = GetTeamColor(0);
    const Rgba off = GetTeamColor(97);
    EXPECT_FLOAT_EQ(circle.colour1[0], (on.r + off.r) / 2.0f);
    EXPECT_FLOAT_EQ(circle.colour1[1], (on.g + off.g) / 2.0f);
    EXPECT_FLOAT_EQ(circle.colour1[3], (1.0f + 0.5f) / 2.0f);

    Set(led, 3, 0.0f);
    led.level = 0.25f;
    EXPECT_EQ(led.GetDrawColour().a, 0.25f) << "invisible: alpha follows the level";
    Set(led, 3, 1.0f);
    led.level = 0.0f;
    // The saturation shift is -0.75 at level 0 and 0 at level 1.
    const Rgba grey = ShiftColorSaturation(on.r, on.g, on.b, on.a, -0.75f);
    EXPECT_EQ(led.GetDrawColour(), grey) << "greyed out at level 0";
    led.level = 1.0f;
    EXPECT_EQ(led.GetDrawColour(), ShiftColorSaturation(on.r, on.g, on.b, on.a, 0.0f));

    PretendEditor();
    led.level = 0.0f;
    EXPECT_EQ(led.GetDrawColour(), led.colour) << "the editor draws the plain colour";
    led.flags &= ~kEnemyFlagVisible;
    // The count stays at the 1 left by the earlier Draw, so this call added nothing.
    led.Draw();
    EXPECT_EQ(shapes.GetCount(), 1) << "a hidden LED draws nothing";
}

TEST_F(SignalTest, SquareLedDrawsATurnedSquareAndReportsItsFootprint) {
    auto& led = Make<CEnLED>(kElementLed);
    EXPECT_EQ(led.GetSize(), 20.0f) << "circle: the size";
    Set(led, 1, 1.0f);
    Set(led, 2, 10.0f);
    // For a square, GetSize is the half width of the turned shape: size 10 gives 10 at angle 0 and
    // 10 * sqrt(2), about 14.14, at 45 degrees.
    led.angle = 0.0f;
    EXPECT_NEAR(led.GetSize(), 10.0f, 1e-5f);
    led.angle = kHalfPi / 2.0f;
    EXPECT_NEAR(led.GetSize(), 14.142f, 1e-3f);
    EXPECT_NEAR(led.GetRadius(), 14.142f, 1e-3f);
    led.shape = 2;
    EXPECT_EQ(led.GetSize(), 0.0f);
    led.shape = kLedSquare;
    CShapeBatch shapes(0);
    led.angle = 0.0f;
    led.Draw();
    ASSERT_EQ(shapes.GetCount(), 1);
    EXPECT_EQ(shapes.GetRecord(0).size, 20.0f) << "side 2 x size";
    EXPECT_FLOAT_EQ(shapes.GetRecord(0).point2.x - shapes.GetRecord(0).point1.x, 20.0f);
}

// Pings.

TEST_F(SignalTest, PingLoopAndIntervalProperties) {
    auto& emitter = Make<CEnPingElement>(kElementPing);
    EXPECT_EQ(emitter.flags & kEnemyFlagRespawnsAtCheckpoint, 0u);
    EXPECT_EQ(Describe(emitter, 0).label, "Loop");
    EXPECT_EQ(Describe(emitter, 0).value, 0.0f);
    const Described interval = Describe(emitter, 1);
    EXPECT_EQ(interval.label, "     Interval");
    EXPECT_EQ(interval.answer, kPropertyNotApplicable);
    // An interval set while loop is off is dropped, so loop has to be turned on first. Turning it
    // on with an interval of 0 supplies 180; an interval already set is kept.
    Set(emitter, 1, 25.0f);
    EXPECT_EQ(emitter.interval, 0) << "no interval while not looping";
    Set(emitter, 0, 1.0f);
    EXPECT_EQ(emitter.interval, 180) << "an untouched interval";
    EXPECT_EQ(Describe(emitter, 1).answer, kPropertyApplies);
    Set(emitter, 1, 25.0f);
    EXPECT_EQ(emitter.interval, 25);
    EXPECT_EQ(emitter.counter, 25) << "so the first ping comes on the first high tick";
    Set(emitter, 0, 1.0f);
    EXPECT_EQ(emitter.interval, 25) << "loop on keeps a set interval";
    Set(emitter, 0, 0.0f);
    EXPECT_EQ(emitter.interval, 0);
}

TEST_F(SignalTest, PingEmittersFireOnceOrEveryIntervalWhileHigh) {
    TestPlaystate& play = Play();
    auto count = [&] {
        int32_t rings = 0;
        for (int32_t i = 0; i < play.elements.GetCount(); ++i)
            rings += play.elements.Get<CEnemy>(i)->elementType == kElementPingRing;
        return rings;
    };
    auto& once = Linked<CEnPingElement>(kElementPing, Vec3{30.0f, 40.0f, 0.0f});
    Frame(once);
    EXPECT_EQ(count(), 0) << "low";
    input->high = 1;
    Frame(once);
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(once.dead, 1u) << "without loop it leaves";
    EXPECT_TRUE(Same(play.elements.Get<CEnPing>(0)->centre, Vec3{30.0f, 40.0f, 0.0f}));

    auto& every = Linked<CEnPingElement>(kElementPing);
    // Loop before interval, as an interval is ignored while loop is off. With interval 1, four
    // frames add four rings to the first one, 5 in all.
    Set(every, 0, 1.0f);
    Set(every, 1, 1.0f);
    for (int32_t frame = 0; frame < 4; ++frame)
        Frame(every);
    EXPECT_EQ(count(), 5) << "interval 1: every high tick";

    auto& third = Linked<CEnPingElement>(kElementPing);
    Set(third, 0, 1.0f);
    Set(third, 1, 3.0f);
    // The counter starts at 3, so tick 1 fires; ticks 2 and 3 only count, and 4 and 7 fire again.
    for (int32_t frame = 0; frame < 7; ++frame)
        Frame(third);
    EXPECT_EQ(count(), 5 + 3) << "ticks 1, 4 and 7";
    EXPECT_EQ(third.dead, 0u);
}

TEST_F(SignalTest, PingRingPlaysOnceShrinksFadesAndDies) {
    Play();
    CShapeBatch shapes(0);
    auto& ring = Make<CEnPing>(kElementPingRing, Vec3{5.0f, 6.0f, 0.0f});
    // Set by hand, so the radii do not depend on the camera: 417.5 is the end radius 17.5 plus 400
    // to shrink.
    ring.startRadius = 417.5f;
    const int32_t pingSlot = kSoundIdSlots[kPingSound];
    struct Step {
        int32_t age;
        float radius;
        float alpha;
    };
    // The ring shrinks over 50 ticks by sin(sqrt(age / 50) * pi / 2) while alpha rises from 0.2 to
    // 0.4; at age 1 that gives about 329.4 and 0.204. Alpha holds until 65 and then falls over 60
    // ticks: 30 of them are gone at 95, leaving 0.2.
    const Step steps[] = {
        {1, 417.5f - 400.0f * std::sin(std::sqrt(0.02f) * kHalfPi), 0.2f + 0.2f * 0.02f},
        {50, 17.5f, 0.4f},
        {65, 17.5f, 0.4f},
        {95, 17.5f, 0.4f * 0.5f},
        {124, 17.5f, 0.4f * (1.0f - 59.0f / 60.0f)},
    };
    for (const Step& step : steps) {
        while (ring.age < step.age)
            Frame(ring);
        // Emptied, so that record 0 and the count of 1 belong to the Draw that follows.
        shapes.Reset();
        ring.Draw();
        ASSERT_EQ(shapes.GetCount(), 1) << step.age;
        const ShapeRecord& drawn = shapes.GetRecord(0);
        EXPECT_EQ(drawn.kind, kShapeRing);
        EXPECT_EQ(drawn.segments, 60u);
        EXPECT_NEAR(drawn.size, step.radius, 1e-3f) << step.age;
        EXPECT_NEAR(drawn.colour2[3], step.alpha, 1e-5f) << "outer alpha at " << step.age;
        EXPECT_NEAR(drawn.colour1[3], step.alpha * 0.1f, 1e-5f) << "inner alpha at " << step.age;
        EXPECT_EQ(soundGame.Count(pingSlot), 1) << "one sound, on the first tick";
        EXPECT_EQ(ring.dead, 0u);
    }
    Frame(ring);
    EXPECT_EQ(ring.age, 125);
    EXPECT_EQ(ring.dead, 1u);
}

TEST_F(SignalTest, RingAtTheViewCentreStartsAtTheFarthestCorner) {
    CCamera& camera = *renderer->GetCamera();
    // The camera looks straight along z, so the view is symmetric and its four corners are equally
    // far from the centre; one of them can stand for the farthest.
    camera.eye = Vec3{200.0f, -100.0f, -800.0f};
    camera.lookAt = Vec3{200.0f, -100.0f, 0.0f};
    Vec3 centre{};
    renderer->PickWorldPoint(centre, Vec3{});
    Vec3 corner{};
    renderer->PickWorldPoint(corner, Vec3{-GuiHalfWidth(), 500.0f, 0.0f});
    auto& ring = Make<CEnPing>(kElementPingRing, centre);
    const float expected = std::hypot(corner.x - centre.x, corner.y - centre.y);
    // Guards the next check: two picks that left their points at zero would compare a distance of
    // 0.
    EXPECT_GT(expected, 100.0f);
    EXPECT_NEAR(ring.startRadius, expected, expected * 1e-3f);
    const uint64_t hash = HashOf(ring);
    // The hash must not cover the start radius, or machines with different views would hash the
    // same ring differently.
    ring.startRadius = 1.0f;
    EXPECT_EQ(HashOf(ring), hash) << "the start radius follows the local view";
}

// The closing logo.

TEST_F(SignalTest, EndLogoFlickersShowsTheLogoFor230FramesAndEndsTheLevelWon) {
    TestPlaystate& play = Play();
    auto& logo = Make<CEnEndLogo>(kElementEndLogo);
    EXPECT_EQ(logo.noise->visible, 0u);
    EXPECT_EQ(logo.logo->visible, 0u);
    // Indexed by frame number, so entry 0 is never read. The noise shows in four bursts of two
    // frames, beginning at 1, 5, 9 and 13, each with its own alpha.
    const float noise[15] = {0, 0.7f, 0.7f, 0, 0, 0.3f, 0.3f, 0, 0, 0.9f, 0.9f, 0, 0, 0.4f, 0.4f};
    int32_t logoFrames = 0;
    for (int32_t frame = 1; frame <= 600 && !logo.dead; ++frame) {
        Frame(logo);
        const float expected = frame <= 14 ? noise[frame] : 0.0f;
        EXPECT_EQ(logo.noise->visible, expected != 0.0f ? 1u : 0u) << frame;
        if (expected != 0.0f) {
            EXPECT_EQ(logo.noise->alpha, expected) << frame;
        }
        if (logo.logo->visible) {
            ++logoFrames;
            EXPECT_EQ(logo.logo->alpha, 1.0f);
            // Frames 176 to 405 are 230 frames, so these limits and the final count of 230
            // together prove that the logo shows without a gap.
            EXPECT_GE(frame, 176);
            EXPECT_LE(frame, 405);
        }
        // The logo's sound comes on frame 175, one frame before the logo is seen; frame 174 shows
        // that it does not come earlier.
        if (frame == 1 || frame == 174 || frame == 175) {
            EXPECT_EQ(soundGame.Count(kSoundIdSlots[43]), 1) << "the noise sound once, at once: " << frame;
            EXPECT_EQ(soundGame.Count(kSoundIdSlots[44]), frame == 175 ? 1 : 0) << "the logo's sound: " << frame;
        }
        EXPECT_EQ(play.phase, frame < 556 ? kPhaseRunning : kPhaseLevelOver) << frame;
    }
    EXPECT_EQ(logoFrames, 230);
    EXPECT_EQ(logo.frame, 556);
    EXPECT_EQ(logo.dead, 1u);
    EXPECT_EQ(players->localRecord->won, 1u) << "the closing sequence is a win";
}

TEST_F(SignalTest, EndLogoOutsideAPlayStateNeverEndsAnything) {
    Outside();
    auto& logo = Make<CEnEndLogo>(kElementEndLogo);
    // Longer than the 556 frames the sequence lasts in play, so an ending would have been seen.
    for (int32_t frame = 0; frame < 700; ++frame)
        Frame(logo);
    EXPECT_EQ(logo.dead, 0u) << "it stays";
    EXPECT_EQ(logo.noise->visible, 0u);
    EXPECT_EQ(logo.logo->visible, 0u);
    EXPECT_EQ(Describe(logo, 0).answer, kPropertyAbsent);
    EXPECT_EQ(logo.GetPropertyId(0), -1);
}
