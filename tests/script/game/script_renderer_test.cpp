/*
 * Checks the on-screen print list from a script's print statement to the text label drawn for it.
 * A print adds a record, and Update turns the records into labels, taking over a label of the
 * previous update when its key matches and releasing those left over. ClearShown drops the records
 * at the start of a frame that runs, so a text stays visible only while it is printed again or
 * while frames stall. Timed texts wait in a queue until Update, whereas chat lines and game texts
 * become records directly. Label reuse is checked through pointers and the global count of graphic
 * objects.
 */
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/crc32.h"
#include "engine/core/random.h"
#include "engine/render/font.h"
#include "engine/render/text_label.h"
#include "tests/script/game/module_fixture.h"

namespace {

class PrintListTest : public ModuleTest {
protected:
    // The renderer must be running before the print list is made. The name "screen" is what the
    // statements call print on, and 100 is the base depth of the labels.
    void SetUp() override {
        ModuleTest::SetUp();
        StartRenderer();
        screen = std::make_unique<NX_CScriptRenderer>(&scripts, "screen", &font, 100.0f);
    }
    void TearDown() override {
        // The print list uses the script engine and the renderer, so it goes before the base class
        // takes its surroundings down.
        screen.reset();
        ModuleTest::TearDown();
    }

    // One frame that runs: the records are dropped, the scripts print, the labels are built.
    void Frame(const std::vector<std::string>& prints) {
        // The order matters: clearing after the prints would lose them, and labels built before
        // them would show the previous frame.
        screen->ClearShown();
        for (const std::string& print : prints)
            EXPECT_EQ(Run(print), "ok") << print;
        screen->Update();
    }

    // The visible area is 1000 units high whatever the resolution, and its width follows the
    // aspect ratio. At 800 by 600 the half width is 800 * 500 / 600, about 666.7.
    float HalfWidth() const { return float(renderer->screenWidth) * 500.0f / float(renderer->screenHeight); }

    CFont font;
    std::unique_ptr<NX_CScriptRenderer> screen;
};

// The arguments are text, anchor, alignment, size, four colour components, x, y and an optional z.
// Texts and words must be quoted and numbers must not be: "20" in quotes is refused, and so is hi
// without them.
TEST_F(PrintListTest, PrintTakesTenOrElevenArguments) {
    const struct {
        const char* statement;
        const char* answer;
    } cases[] = {
        {"screen.print(\"hi\", \"mm\", \"left\", 20, 1, 1, 1, 1, 5)", "error"},
        {"screen.print(\"hi\", \"mm\", \"left\", 20, 1, 1, 1, 1, 5, 6)", "ok"},
        {"screen.print(\"hi\", \"world\", \"right\", 20, 1, 0.5, 0, 1, 5, 6, -7)", "ok"},
        {"screen.print(\"hi\", \"world\", \"right\", 20, 1, 0.5, 0, 1, 5, 6, \"z\")", "error"},
        {"screen.print(hi, \"mm\", \"left\", 20, 1, 1, 1, 1, 5, 6)", "error"},
        {"screen.print(\"hi\", mm, \"left\", 20, 1, 1, 1, 1, 5, 6)", "error"},
        {"screen.print(\"hi\", \"middle\", \"left\", 20, 1, 1, 1, 1, 5, 6)", "error"},
        {"screen.print(\"hi\", \"mm\", \"centre\", 20, 1, 1, 1, 1, 5, 6)", "error"},
        {"screen.print(\"hi\", \"mm\", \"left\", \"20\", 1, 1, 1, 1, 5, 6)", "error"},
        {"screen.print(\"hi\", \"mm\", \"left\", 20, 1, 1, 1, 1, 5, six)", "error"},
        {"screen.print(\"hi\", \"mm\", \"left\", 20, 1, 1, 1, 1, 5, \"wait\")", "error"},
        {"screen.write(\"hi\", \"mm\", \"left\", 20, 1, 1, 1, 1, 5, 6)", "error"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Run(c.statement), c.answer) << c.statement;
    // Nothing clears the list between the cases, so two records for twelve statements show that a
    // refused print leaves none behind.
    ASSERT_EQ(screen->GetRecordCount(), 2);
    const PrintRecord& plain = *screen->GetRecordAt(0);
    EXPECT_EQ(plain.text, "hi");
    EXPECT_EQ(plain.anchor, uint32_t(kAnchorScreen));
    EXPECT_EQ(plain.alignment, 0u);
    EXPECT_EQ(plain.position.x, 5.0f);
    EXPECT_EQ(plain.position.y, 6.0f);
    // With ten arguments z falls back to 0. The text size is kept in y, and x stays 0.
    EXPECT_EQ(plain.position.z, 0.0f);
    EXPECT_EQ(plain.size.x, 0.0f);
    EXPECT_EQ(plain.size.y, 20.0f);
    EXPECT_EQ(plain.kind, 1u);
    const PrintRecord& deep = *screen->GetRecordAt(1);
    EXPECT_EQ(deep.anchor, uint32_t(kAnchorWorld));
    EXPECT_EQ(deep.alignment, 2u);
    EXPECT_EQ(deep.position.z, -7.0f);
    EXPECT_EQ(deep.colour[1], 0.5f);
}

// An edge anchor adds half the screen to the printed place: "ul" puts (10, 20) at (-w + 10, 500 +
// 20), and "ll" at (-w + 10, -500 + 20). These anchors also drop z to 0, while world, screen and
// mm keep the 30. World is the one anchor drawn without the overlay flag.
TEST_F(PrintListTest, AnchorsPlaceTheLabels) {
    const float w = HalfWidth();
    const struct {
        const char* word;
        float x, y, z;  // where a text printed at (10, 20, 30) stands
        uint32_t overlay;
    } cases[] = {
        {"world", 10, 20, 30, 0},         {"screen", 10, 20, 30, 1},         {"mm", 10, 20, 30, 1},
        {"ul", -w + 10, 520, 0, 1},       {"um", 10, 520, 0, 1},             {"ur", w + 10, 520, 0, 1},
        {"ml", -w + 10, 20, 0, 1},        {"mr", w + 10, 20, 0, 1},          {"ll", -w + 10, -480, 0, 1},
        {"lm", 10, -480, 0, 1},           {"lr", w + 10, -480, 0, 1},
    };
    for (const auto& c : cases) {
        // Each case is a frame of its own, so its label is the only one and stands at index 0.
        Frame({std::string("screen.print(\"t\", \"") + c.word + "\", \"center\", 20, 1, 1, 1, 1, 10, 20, 30)"});
        ASSERT_EQ(screen->GetLabelCount(), 1) << c.word;
        const CGraphicObject& object = *screen->GetLabelAt(0)->object;
        EXPECT_FLOAT_EQ(object.position.x, c.x) << c.word;
        EXPECT_FLOAT_EQ(object.position.y, c.y) << c.word;
        EXPECT_FLOAT_EQ(object.position.z, c.z) << c.word;
        EXPECT_EQ(object.overlay, c.overlay) << c.word;
    }
}

// A label is found again by a key of text, size, alignment and kind. Whatever is outside the key
// has to be refreshed on the label taken over, or it would show the old colour or place.
TEST_F(PrintListTest, LabelsAreTakenOverByKey) {
    const char* red = "screen.print(\"Hello\", \"mm\", \"left\", 20, 1, 0, 0, 1, 0, 0)";
    Frame({red});
    ASSERT_EQ(screen->GetLabelCount(), 1);
    CTextLabel* label = screen->GetLabelAt(0);
    EXPECT_STREQ(label->text, "Hello");
    // The baseline with one label alive; the later counts are compared with it to catch labels
    // that are not released.
    const int32_t objects = g_GraphicObjectCount;

    // A new colour, place and anchor keep the label and refresh it.
    Frame({"screen.print(\"Hello\", \"world\", \"left\", 20, 0, 1, 0, 0.5, 40, 50)"});
    ASSERT_EQ(screen->GetLabelCount(), 1);
    EXPECT_EQ(screen->GetLabelAt(0), label);
    EXPECT_EQ(label->object->colorGreen, 1.0f);
    EXPECT_EQ(label->object->alpha, 0.5f);
    EXPECT_EQ(label->object->position.x, 40.0f);
    EXPECT_EQ(label->object->overlay, 0u);
    EXPECT_EQ(g_GraphicObjectCount, objects);

    // A new size or alignment makes a new label and releases the old one.
    Frame({"screen.print(\"Hello\", \"mm\", \"left\", 24, 1, 0, 0, 1, 0, 0)"});
    ASSERT_EQ(screen->GetLabelCount(), 1);
    CTextLabel* larger = screen->GetLabelAt(0);
    EXPECT_EQ(larger->size, 24.0f);
    EXPECT_EQ(g_GraphicObjectCount, objects) << "one made, one released";
    Frame({"screen.print(\"Hello\", \"mm\", \"right\", 24, 1, 0, 0, 1, 0, 0)"});
    EXPECT_EQ(screen->GetLabelAt(0)->alignment, 2);

    // The same text twice in one frame: the second finds no label to take over.
    Frame({red, red});
    // The frame before left one right-aligned label of size 24, which matches neither print. It is
    // released and two are made, hence one object more than the baseline.
    ASSERT_EQ(screen->GetLabelCount(), 2);
    EXPECT_NE(screen->GetLabelAt(0), screen->GetLabelAt(1));
    EXPECT_EQ(g_GraphicObjectCount, objects + 1);
    CTextLabel* first = screen->GetLabelAt(0);
    CTextLabel* second = screen->GetLabelAt(1);
    // Both labels now share a key. Each can be taken over once per update, and in print order, so
    // neither pointer changes or swaps.
    Frame({red, red});
    EXPECT_EQ(screen->GetLabelAt(0), first);
    EXPECT_EQ(screen->GetLabelAt(1), second);
}

// Each label stands 0.0001 above the one before. Floats near 100 are about 0.0000076 apart and
// EXPECT_FLOAT_EQ allows four such steps, so neighbouring layers still compare as different.
TEST_F(PrintListTest, LabelsStandInPrintOrderAboveTheBaseDepth) {
    Frame({"screen.print(\"a\", \"mm\", \"left\", 20, 1, 1, 1, 1, 0, 0)",
           "screen.print(\"b\", \"mm\", \"left\", 20, 1, 1, 1, 1, 0, 0)"});
    ASSERT_EQ(screen->GetLabelCount(), 2);
    EXPECT_FLOAT_EQ(screen->GetLabelAt(0)->object->layer, 100.0001f);
    EXPECT_FLOAT_EQ(screen->GetLabelAt(1)->object->layer, 100.0002f);
    // This label stood second before. Taken over as the first, it must get the first layer again
    // instead of keeping its old one.
    Frame({"screen.print(\"b\", \"mm\", \"left\", 20, 1, 1, 1, 1, 0, 0)"});
    EXPECT_FLOAT_EQ(screen->GetLabelAt(0)->object->layer, 100.0001f) << "each update starts from the base";
}

TEST_F(PrintListTest, APrintedTextLastsUntilTheNextFrameThatRuns) {
    Frame({"screen.print(\"once\", \"mm\", \"left\", 20, 1, 1, 1, 1, 0, 0)"});
    EXPECT_EQ(screen->GetLabelCount(), 1);
    // Stalled frames update without clearing; paused ones do neither.
    screen->Update();
    EXPECT_EQ(screen->GetLabelCount(), 1);
    // A frame without prints: the records are cleared, so Update finds no use for the old label
    // and releases it.
    Frame({});
    EXPECT_EQ(screen->GetLabelCount(), 0);
    EXPECT_EQ(screen->GetRecordCount(), 0);
}

TEST_F(PrintListTest, KeysCoverTextSizeAlignmentAndKindOnly) {
    PrintRecord record;
    record.text = "Score";
    record.size = {0.0f, 37.5f, 0.0f};
    record.alignment = 1;
    // Rebuilds the hashed bytes by hand: the text without its terminator, then size, alignment and
    // kind in that order. For "Score" that is 5 + 12 + 4 + 4 = 25 bytes.
    std::string bytes = record.text;
    bytes.append(reinterpret_cast<const char*>(&record.size), 12);
    bytes.append(reinterpret_cast<const char*>(&record.alignment), 4);
    bytes.append(reinterpret_cast<const char*>(&record.kind), 4);
    // The same buffer serves every call below, so the key must not depend on what an earlier call
    // left in it.
    std::string scratch;
    const uint32_t key = ComputePrintKey(record, scratch);
    EXPECT_EQ(key, CCrc32::Compute(bytes.data(), bytes.size()));

    // Place, colour and anchor are outside the key, which is what lets a moving or fading text
    // keep its label.
    PrintRecord moved = record;
    moved.position = {5.0f, 6.0f, 7.0f};
    moved.colour[0] = 1.0f;
    moved.anchor = kAnchorLowerRight;
    EXPECT_EQ(ComputePrintKey(moved, scratch), key);
    PrintRecord other = record;
    other.alignment = 2;
    EXPECT_NE(ComputePrintKey(other, scratch), key);
    other = record;
    other.size.y = 38.0f;
    EXPECT_NE(ComputePrintKey(other, scratch), key);
    other = record;
    other.text = "Scare";
    EXPECT_NE(ComputePrintKey(other, scratch), key);
}

TEST_F(PrintListTest, TimedTextsFlickerAppearOnceAndAreBounded) {
    // Reads the first value of the table and then rewinds the index, so that AddTimedText draws
    // the same value. The 0.9 passed as red is not used; the other components are.
    FillRandomTable();
    const float firstRed = TableRandomFloat(1.0f);
    g_RandomTableIndex = 0;
    const Vec3 at{0.0f, -100.0f, 0.0f};
    screen->AddTimedText("Waiting for Ann...", 1, at, kAnchorScreen, 30.0f, 0.9f, 0.2f, 0.3f, 1.0f);
    ASSERT_EQ(screen->GetQueuedCount(), 1);
    EXPECT_EQ(screen->GetQueuedAt(0)->colour[0], firstRed)
        << "red comes from the cosmetic table";
    EXPECT_EQ(screen->GetQueuedAt(0)->colour[1], 0.2f);
    EXPECT_EQ(screen->GetRecordCount(), 0);

    // Stalled frames: nothing cleared, the queue moves into the shown texts.
    screen->Update();
    // Update has moved the queued text into the records, where it stays for as long as nothing
    // clears them.
    EXPECT_EQ(screen->GetRecordCount(), 1);
    EXPECT_EQ(screen->GetLabelCount(), 1);
    const float redBefore = screen->GetRecordAt(0)->colour[0];
    // Adding the same text again does two things: it gives the record already shown a new red and
    // queues a second copy. The old red is therefore read beforehand.
    screen->AddTimedText("Waiting for Ann...", 1, at, kAnchorScreen, 30.0f, 0.9f, 0.2f, 0.3f, 1.0f);
    EXPECT_NE(screen->GetRecordAt(0)->colour[0], redBefore) << "the shown text flickers too";
    screen->Update();
    EXPECT_EQ(screen->GetRecordCount(), 2);
    // With two copies among the records a third is not queued, so a long stall can't pile up the
    // same text.
    screen->AddTimedText("Waiting for Ann...", 1, at, kAnchorScreen, 30.0f, 0.9f, 0.2f, 0.3f, 1.0f);
    EXPECT_EQ(screen->GetQueuedCount(), 0) << "shown twice already";
    screen->Update();
    EXPECT_EQ(screen->GetLabelCount(), 2);

    // The first frame that runs drops them.
    Frame({});
    EXPECT_EQ(screen->GetLabelCount(), 0);

    // The texts all differ, so the rule on repeated texts doesn't interfere and the queue's own
    // limit is what stops the last 20.
    for (int i = 0; i < kMaxTimedTexts + 20; ++i)
        screen->AddTimedText(("peer " + std::to_string(i)).c_str(), 0, at, kAnchorScreen, 30.0f, 1, 1, 1, 1);
    EXPECT_EQ(screen->GetQueuedCount(), kMaxTimedTexts);
}

TEST_F(PrintListTest, ChatLinesAndGameTextsJoinTheSameList) {
    const float colour[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    // The chat overload takes separate coordinates and a colour array and is called through the
    // interface, as a caller that knows only the printer would. Both overloads add their record at
    // once, without the queue.
    IChatPrinter& printer = *screen;
    printer.PrintText("Ann: hi", 0, 50.0f, 150.0f, 0.0f, kAnchorUpperLeft, 20.0f, colour);
    screen->PrintText("Checkpoint", 1, Vec3{1.0f, 2.0f, 3.0f}, kAnchorWorld, 12.5f, 1, 1, 1, 1);
    ASSERT_EQ(screen->GetRecordCount(), 2);
    EXPECT_EQ(screen->GetRecordAt(0)->text, "Ann: hi");
    EXPECT_EQ(screen->GetRecordAt(0)->colour[3], 0.4f);
    EXPECT_EQ(screen->GetRecordAt(1)->size.y, 12.5f);
    screen->Update();
    EXPECT_EQ(screen->GetLabelCount(), 2);

    const int32_t objects = g_GraphicObjectCount;
    // Clear drops records and labels together and releases both graphic objects without waiting
    // for an Update.
    screen->Clear();
    EXPECT_EQ(screen->GetLabelCount(), 0);
    EXPECT_EQ(screen->GetRecordCount(), 0);
    EXPECT_EQ(g_GraphicObjectCount, objects - 2);
}

TEST_F(PrintListTest, GameTextsReachTheGamesPrintList) {
    const float colour[4] = {1.0f, 0.5f, 0.25f, 0.75f};
    // With no print list in the game object the text is dropped quietly, so callers need no check
    // of their own.
    PrintOnGameList("!", 1, Vec3{4.0f, 5.0f, 0.0f}, kAnchorWorld, 12.0f, colour);
    EXPECT_EQ(screen->GetRecordCount(), 0) << "the game object has no print list yet";

    game->scriptRenderer = screen.get();
    PrintOnGameList("!", 1, Vec3{4.0f, 5.0f, 0.0f}, kAnchorWorld, 12.0f, colour);
    // Reset before the assertions, since a failing ASSERT leaves the test at once and TearDown
    // destroys the print list the pointer refers to.
    game->scriptRenderer = nullptr;
    ASSERT_EQ(screen->GetRecordCount(), 1);
    const PrintRecord& record = *screen->GetRecordAt(0);
    EXPECT_EQ(record.text, "!");
    EXPECT_EQ(record.alignment, 1u);
    EXPECT_EQ(record.position.y, 5.0f);
    EXPECT_EQ(record.size.y, 12.0f);
    EXPECT_EQ(record.colour[1], 0.5f);
    EXPECT_EQ(record.colour[3], 0.75f);
}

}  // namespace
