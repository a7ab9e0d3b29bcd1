/*
 * Checks how an element turns a body description into segments, how those segments are updated,
 * shed and removed, and how presets and the editor's marks reach an element. Most tests fill
 * ownBodyDescription, call RebuildBody and read the segment list back by index, where the head
 * comes first and the limbs follow in the order they were built. Segments that leave a body are
 * then looked for in Loose(). Update changes the list only once spawned is set, so the tests set
 * it by hand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "elements/body_segment.h"
#include "elements/enemy.h"
#include "elements/preset.h"
#include "engine/core/crc32.h"
#include "engine/core/memory_manager.h"
#include "engine/core/random.h"
#include "engine/maths/angle.h"
#include "tests/game/level_fixture_editor.h"
#include "tests/elements/element_fixture.h"

namespace {


// A body of two part styles (A, B) and one leg set.
void DescribeLeg(BodyDescription& body, int32_t chains, float spread, const char* letters, int32_t mirroring) {
    body.partStyles[0].used = 1;
    body.partStyles[0].graphic = 5;
    body.partStyles[0].size = 30.0f;
    body.partStyles[0].jointStiffness = 50.0f;
    body.partStyles[1].used = 1;
    body.partStyles[1].graphic = 6;
    // Styles 0 and 1 answer to the letters A and B. The other styles keep their defaults, which
    // are unused, and so a letter such as C builds nothing.
    body.legSets[0].used = 1;
    body.legSets[0].count = chains;
    body.legSets[0].angle = 0.0f;
    body.legSets[0].spread = spread;
    // The default sequence is "AAAAA", so without this clearing a shorter one would keep its tail:
    // "AB" would read as "ABAAA". The zeros also end the string, since the copy below brings no
    // terminator.
    std::memset(body.legSets[0].partSequence, 0, sizeof body.legSets[0].partSequence);
    std::memcpy(body.legSets[0].partSequence, letters, strnlen(letters, 64));
    body.legSets[0].mirroring = mirroring;
}

CBodySegment* SegmentAt(CEnemy& element, int32_t index) { return element.segments.Get<CBodySegment>(index); }

}  // namespace

class EnemyBodyTest : public EnemyTest {
protected:
    // An element with a body description of its own, holding the defaults.
    Element& MakeWithBody() {
        Element& element = Make(kEnemyType, "body");
        // The flag has to be set before MakePresetHolder, which makes a description only for an
        // element that has a body. Without it ownBodyDescription could not be filled by the tests.
        element.flags |= kEnemyFlagHasBody;
        element.MakePresetHolder();
        // A head kind is chosen so that each rebuilt body has its head at index 0; the expected
        // counts below are therefore written as 1 plus the limbs.
        element.headSegmentKind = 3;
        return element;
    }
};

TEST_F(EnemyBodyTest, PresetHolderLeavesPlayAndGetsTheDefaultBody) {
    Element& element = Make(kEnemyType, "holder");
    // Set before the call because the default part styles take over the element's colour index at
    // that moment; style 7 is checked for 12 below.
    element.colourIndex = 12;
    element.flags |= kEnemyFlagHasBody;
    element.graphic->visible = 1;
    element.MakePresetHolder();
    EXPECT_EQ(element.graphic->visible, 0u);
    EXPECT_EQ(element.graphic->physicsEnabled, 0u);
    EXPECT_NE(element.flags & kEnemyFlagPresetHolder, 0u);
    ASSERT_NE(element.bodyDescription, nullptr);
    const BodyPartStyle& style = element.bodyDescription->partStyles[7];
    EXPECT_EQ(style.used, 0);
    EXPECT_EQ(style.graphic, 7);
    EXPECT_EQ(style.colour, 12);
    EXPECT_EQ(style.size, 10.0f);
    EXPECT_EQ(style.jointStiffness, 25.0f);
    const BodyLegSet& leg = element.bodyDescription->legSets[3];
    EXPECT_EQ(leg.count, 1);
    // The default spread is 150 degrees: 5 * pi / 6 = 2.6179938.
    EXPECT_NEAR(leg.spread, 2.6179938f, 1e-6f);
    EXPECT_STREQ(leg.partSequence, "AAAAA");

    Element& plain = Make(kEnemyType, "plain");
    plain.MakePresetHolder();
    EXPECT_EQ(plain.bodyDescription, nullptr) << "only classes with a body get one";
}

TEST_F(EnemyBodyTest, LegSetsBuildChainsOnBothSides) {
    Element& element = MakeWithBody();
    DescribeLeg(*element.ownBodyDescription, 2, kPi, "AB", 1);
    element.RebuildBody(0);
    // The head, then per side and chain the parts A and B.
    ASSERT_EQ(element.segments.GetCount(), 1 + 2 * 2 * 2);
    EXPECT_EQ(element.headSegment, SegmentAt(element, 0));
    EXPECT_EQ(SegmentAt(element, 0)->frame, 3u);

    // Chains fan out around pi/2. With a spread of pi the first chain starts at pi/2 - pi/2 = 0
    // and the second at pi/2 + pi/2 = pi; the mirrored side has the same angles negated. Only the
    // first part of a chain carries the angle, while the next one has offset 0 and hangs on the
    // part before it.
    struct Expected {
        int32_t index;
        float angleOffset;
        uint32_t frame;
        uint32_t mirrored;
        int32_t parentIndex;  // -1: hung on the element
    } expected[] = {
        {1, kPi / 2 - kPi / 2, 5, 0, -1}, {2, 0.0f, 6, 0, 1},
        {3, kPi / 2 + kPi / 2, 5, 0, -1}, {4, 0.0f, 6, 0, 3},
        {5, -(kPi / 2 - kPi / 2), 5, 1, -1}, {7, -(kPi / 2 + kPi / 2), 5, 1, -1},
    };
    for (const Expected& e : expected) {
        const CBodySegment* segment = SegmentAt(element, e.index);
        EXPECT_NEAR(segment->angleOffset, e.angleOffset, 1e-5f) << e.index;
        EXPECT_EQ(segment->frame, e.frame) << e.index;
        EXPECT_EQ(segment->mirrored, e.mirrored) << e.index;
        EXPECT_EQ(segment->parent, e.parentIndex < 0 ? nullptr : SegmentAt(element, e.parentIndex)) << e.index;
        EXPECT_EQ(segment->owner, &element) << e.index;
    }
    EXPECT_NEAR(SegmentAt(element, 1)->baseSize, 2.0f, 1e-6f) << "part size / 15";
    EXPECT_NEAR(SegmentAt(element, 1)->followStiffness, 0.5f, 1e-6f) << "stiffness in percent";
}

// A full turn is divided by the number of chains, here 2 * pi / 4 = pi/2 a step, giving pi/2, pi,
// 3 * pi/2 and 2 * pi. Dividing by one less, as an open fan does, would put the last chain on top
// of the first.
TEST_F(EnemyBodyTest, FullCircleSpreadsChainsEvenly) {
    Element& element = MakeWithBody();
    DescribeLeg(*element.ownBodyDescription, 4, 2.0f * kPi, "A", 0);
    element.RebuildBody(0);
    ASSERT_EQ(element.segments.GetCount(), 1 + 4);
    for (int32_t chain = 0; chain < 4; ++chain)
        EXPECT_NEAR(SegmentAt(element, 1 + chain)->angleOffset, kPi / 2 + float(chain) * kPi / 2, 1e-5f) << chain;
}

// A letter counts only if it is a capital whose style is in use. In "AcCz!B" that leaves A and B,
// so one chain gives two segments. The chain count is limited on both ends: negative values build
// nothing and large ones stop at 50, which bounds the work a description can ask for.
TEST_F(EnemyBodyTest, LettersPickUsedStylesOnly) {
    struct Case {
        const char* what;
        const char* letters;
        int32_t chains;
        int32_t segments;  // besides the head
    } cases[] = {
        {"unused style C, lower case and others skipped", "AcCz!B", 1, 2},
        {"an empty sequence builds nothing", "", 3, 0},
        {"no chains", "AB", 0, 0},
        {"negative chains", "AB", -4, 0},
        {"chains beyond 50 are cut to 50", "A", 1000000, 50},
    };
    for (const Case& c : cases) {
        Element& element = MakeWithBody();
        DescribeLeg(*element.ownBodyDescription, c.chains, 1.0f, c.letters, 0);
        element.RebuildBody(0);
        EXPECT_EQ(element.segments.GetCount(), 1 + c.segments) << c.what;
    }

    Element& element = MakeWithBody();
    DescribeLeg(*element.ownBodyDescription, 1, 1.0f, "", 0);
    // Done after DescribeLeg, which would clear the field again. All 64 bytes are letters now, so
    // the builder has to stop at the field's size instead of looking for a zero.
    std::memset(element.ownBodyDescription->legSets[0].partSequence, 'A', 64);  // no terminator
    element.RebuildBody(0);
    EXPECT_EQ(element.segments.GetCount(), 1 + 64) << "the sequence ends with its field";
}

TEST_F(EnemyBodyTest, CompositeRootInPlayKeepsNoBody) {
    MakePlaystate();
    Element& root = Make(kEnemyType, "root", 1);
    root.headSegmentKind = 4;
    // Even with a head kind chosen, a composite root in play gets neither a head nor a checksum;
    // its parts are elements of their own.
    root.RebuildBody(77);
    EXPECT_EQ(root.segments.GetCount(), 0);
    EXPECT_FALSE(root.bodyChecksum);

    Element& element = MakeWithBody();
    element.RebuildBody(77);
    // The default description adds no limbs, so the head is all there is.
    EXPECT_EQ(element.segments.GetCount(), 1);
    EXPECT_EQ(element.bodyChecksum, 77u) << "in play the checksum of the built body is kept";
}

TEST_F(EnemyBodyTest, HolderStoresTheChecksumOfItsDescription) {
    Element& element = MakeWithBody();
    element.StoreBodyChecksum();
    CCrc32 crc;
    // The checksum covers the raw bytes of the whole struct, so a change to its fields or their
    // layout gives other values for the same body.
    crc.Update(element.bodyDescription, sizeof(BodyDescription));
    EXPECT_EQ(element.bodyChecksum, crc.GetValue());

    PretendEditor();
    Element& inEditor = MakeWithBody();
    inEditor.StoreBodyChecksum();
    EXPECT_FALSE(inEditor.bodyChecksum);
}

TEST_F(EnemyBodyTest, FinishedSegmentsLeaveWithWhatHangsFromThem) {
    Element& element = MakeWithBody();
    DescribeLeg(*element.ownBodyDescription, 1, 1.0f, "AAA", 0);
    element.RebuildBody(0);
    ASSERT_EQ(element.segments.GetCount(), 4);
    CBodySegment* first = SegmentAt(element, 1);
    CBodySegment* second = SegmentAt(element, 2);
    // The middle limb of three is finished. The third hangs from it and goes too, so four segments
    // become two: the head and the first limb.
    second->finished = 1;
    element.spawned = 1;
    element.Update();
    ASSERT_EQ(element.segments.GetCount(), 2);
    EXPECT_EQ(SegmentAt(element, 1), first);
    ASSERT_EQ(Loose().size(), 2u);
    // A segment that left must not point back at its old body or parent, since either may be
    // deleted while it still drifts.
    for (const CBodySegment* segment : Loose()) {
        EXPECT_EQ(segment->owner, nullptr);
        EXPECT_EQ(segment->parent, nullptr);
    }
}

TEST_F(EnemyBodyTest, ShedSegmentLeavesADriftingCopy) {
    SeedRand(5);
    Element& element = MakeWithBody();
    DescribeLeg(*element.ownBodyDescription, 1, 1.0f, "AA", 0);
    element.RebuildBody(0);
    // The first limb shed against a wall last frame; its child sheds with it.
    SegmentAt(element, 1)->shed = 1;
    // The child is watched, not the limb marked above: that one already counts as shed and leaves
    // no second copy, which is why exactly one loose segment is expected.
    CBodySegment* segment = SegmentAt(element, 2);
    segment->angularVelocity = 1.0f;
    element.spawned = 1;
    element.Update();
    EXPECT_EQ(segment->shed, 1u);
    EXPECT_EQ(segment->growth, 0.05f) << "it grows again from the start";
    EXPECT_EQ(element.segments.GetCount(), 3) << "the segment itself stays";
    ASSERT_EQ(Loose().size(), 1u);
    const CBodySegment* copy = Loose()[0];
    EXPECT_NE(copy, segment);
    EXPECT_LE(std::fabs(copy->velocity.x), 0.4f);
    EXPECT_LE(std::fabs(copy->velocity.y), 0.4f);
    // The copy inherits the spin of 1.0 with a random change of at most 0.1, so the check holds
    // for other seeds as well.
    EXPECT_NEAR(copy->angularVelocity, 1.0f, 0.1f);

    // Not spawned yet, or in the editor: the list is left alone.
    Element& spawning = MakeWithBody();
    DescribeLeg(*spawning.ownBodyDescription, 1, 1.0f, "A", 0);
    spawning.RebuildBody(0);
    SegmentAt(spawning, 1)->finished = 1;
    spawning.Update();
    EXPECT_EQ(spawning.segments.GetCount(), 2);
}

// The view spends the shared pool as its camera sees (particles, beams,
// hair), so peers exhaust it apart: a body, its shedding and the draws of
// play must come out the same whether the view has room for debris or not.
TEST_F(EnemyBodyTest, AnExhaustedSharedPoolChangesNothingInPlay) {
    struct Outcome {
        uint32_t generator;
        int32_t segments;
        size_t debris;
    };
    auto play = [this](bool exhausted) {
        CMemoryManager shared(64, size_t(64) << 10);
        CMemoryManager gameplay(64, size_t(1) << 20, PoolUse::Gameplay);
        // Takes one byte at a time until the pool refuses, so that not even the smallest request
        // can succeed afterwards.
        while (exhausted && shared.Alloc(1)) {
        }
        // Both runs start from the same seed, otherwise their final generator states could not be
        // compared.
        SeedRand(5);
        Element& element = MakeWithBody();
        DescribeLeg(*element.ownBodyDescription, 1, 1.0f, "AAA", 0);
        element.RebuildBody(0);
        element.spawned = 1;
        // An ASSERT cannot be used in a lambda that returns a value. The guard keeps index 3 from
        // being read in a body that came out too short, and the segment count in the outcome then
        // reports the failure.
        if (element.segments.GetCount() == 4) {
            SegmentAt(element, 1)->shed = 1;
            element.Update();
            SegmentAt(element, 3)->finished = 1;
            element.Update();
        }
        // Read before the clearing below, which would empty both counts. The element outlives this
        // call but the two pools do not, so debris and segments are given up while the pools still
        // exist.
        const Outcome outcome{GetRandState(), element.segments.GetCount(), Loose().size()};
        particles.Clear();
        element.ClearSegments();
        return outcome;
    };
    const Outcome roomy = play(false);
    const Outcome exhausted = play(true);
    // Four segments lose one: a shed limb stays and leaves only a copy, while a finished limb is
    // taken out.
    EXPECT_EQ(roomy.segments, 3) << "the head and two limbs stay";
    EXPECT_EQ(exhausted.segments, roomy.segments);
    // The random numbers for a piece of debris have to be drawn even when it cannot be allocated.
    // Skipping them would leave the generator behind, and peers would differ in whatever is drawn
    // next.
    EXPECT_EQ(exhausted.generator, roomy.generator) << "the same draws of the gameplay generator";
    EXPECT_GT(roomy.debris, 0u);
    EXPECT_EQ(exhausted.debris, 0u) << "only the debris is missing";
}

TEST_F(EnemyBodyTest, RemovalWalkScattersReleasesAndDeletes) {
    SeedRand(9);
    TestPlaystate& play = MakePlaystate();
    std::vector<uint32_t> lateUpdates;
    auto* spawner = new TestSpawner(50);
    spawner->alive = 2;
    play.AddElement(spawner, 1);

    auto makeBody = [&](uint32_t id, uint32_t classState) {
        auto* element = new Element(&scripts, id, kEnemyType);
        element->flags |= kEnemyFlagHasBody;
        element->MakePresetHolder();
        element->headSegmentKind = 3;
        DescribeLeg(*element->ownBodyDescription, 1, 1.0f, "AB", 0);
        element->RebuildBody(0);
        element->classState = classState;
        element->lateUpdateLog = &lateUpdates;
        play.AddElement(element, 1);
        return element;
    };
    // The three bodies separate the conditions: this one is dead and killed, the next has the same
    // leave state but is not dead, and the last is dead but leaves quietly. Only the first should
    // scatter its limbs.
    Element* killed = makeBody(60, kLeaveKilled);
    killed->spawnerId = 50;
    killed->dead = 1;
    // Moved to the right after the body was built, so that the direction in which this limb flies
    // off is known.
    SegmentAt(*killed, 1)->position = {20.0f, 0.0f, 0.0f};
    Element* alive = makeBody(61, kLeaveKilled);
    Element* quiet = makeBody(62, kLeaveQuietly);
    quiet->dead = 1;

    RemoveDeadElements(play);
    ASSERT_EQ(play.elements.GetCount(), 2);
    EXPECT_EQ(play.elements.Get<CEnemy>(0), spawner);
    EXPECT_EQ(play.elements.Get<CEnemy>(1), alive);
    EXPECT_EQ(spawner->alive, 1u) << "the killed element left its spawner";
    // Walking backwards lets an element be taken out without shifting those still to be visited.
    EXPECT_EQ(lateUpdates, (std::vector<uint32_t>{62, 60})) << "from the last to the first";
    ASSERT_EQ(Loose().size(), 2u) << "only the killed element's body flies apart, its head stays";
    // Limb 2 was released first, so limb 1, the one placed at x = 20, is second in the list. Its
    // speed is 1.25 with a random part of up to 0.5 either way, hence the range from 0.75 to 1.75.
    const CBodySegment* flown = Loose()[1];  // walked from the last segment
    EXPECT_GT(flown->velocity.x, 1.25f - 0.5f - 1e-5f);
    EXPECT_LT(flown->velocity.x, 1.25f + 0.5f + 1e-5f);
}

TEST_F(EnemyBodyTest, OutsidePlayTheRemovalStepDoesNothing) {
    std::vector<uint32_t> lateUpdates;
    Element& element = MakeWithBody();
    DescribeLeg(*element.ownBodyDescription, 1, 1.0f, "A", 0);
    element.RebuildBody(0);
    element.lateUpdateLog = &lateUpdates;
    element.dead = 1;
    // The element is dead and has a limb to lose, yet without a play state there is neither a late
    // update nor any debris.
    element.UpdateSegments();
    EXPECT_TRUE(lateUpdates.empty());
    EXPECT_TRUE(Loose().empty());
}

TEST_F(EnemyBodyTest, ApplyPresetCopiesPresetValuesOfTheSameType) {
    TestLevelstate& level = MakeState();
    auto* preset = new CPreset(7, kEnemyType, "Wasp", 0);
    preset->DestroyHelper();  // the test's own holder instead of the factory's
    // The last argument makes this element a preset holder. It gets no script manager, and its
    // setting of 7.5 is the value that has to arrive in the elements the preset is applied to.
    auto* holder = new Element(nullptr, 0, kEnemyType, {}, 0, nullptr, 1);
    holder->setting = 7.5f;
    preset->holder = holder;
    ASSERT_EQ(level.AddPreset(preset, 1), 1u);

    Element& element = Make(kEnemyType, "el");
    element.ApplyPresetById(7);
    EXPECT_EQ(element.setting, 7.5f);
    EXPECT_EQ(element.presetId, 7u);
    EXPECT_EQ(element.presetsApplied, 1);

    Element& ball = Make(kBallType, "ball");
    ball.ApplyPreset(preset);
    EXPECT_EQ(ball.presetId, 0u) << "a preset of another type is not applied";
    EXPECT_EQ(ball.presetsApplied, 0);
    element.ApplyPresetById(99);
    EXPECT_EQ(element.presetsApplied, 1) << "no such preset";

    auto* bare = new CPreset(8, kEnemyType, "Bare", 0);
    bare->DestroyHelper();
    level.AddPreset(bare, 1);
    element.ApplyPreset(bare);
    // The id of the preset applied earlier stays; a refused preset must not leave the element half
    // changed.
    EXPECT_EQ(element.presetId, 7u) << "a preset without holder is not applied";

    Element& root = Make(kEnemyType, "root", 1);
    Element& part = Make(kEnemyType, "part", 1, &root);
    root.ApplyPreset(preset);
    EXPECT_EQ(part.setting, 7.5f) << "the parts of a root take the preset too";
    EXPECT_EQ(part.presetId, 7u);
}

TEST_F(EnemyBodyTest, EditorMarksElementsOfMutatedPresets) {
    CLevelEditor& level = MakeEditor();
    auto* mutation = new CPreset(9, kEnemyType, "Wasp M1", 0);
    std::strcpy(mutation->baseName, "Wasp");  // the base is gone: a mutation
    level.AddPreset(mutation, 1);
    auto* plain = new CPreset(10, kEnemyType, "Hornet", 0);
    level.AddPreset(plain, 1);

    Element& element = Make(kEnemyType, "el");
    element.presetId = 9;
    element.graphic->position = {100.0f, 50.0f, 0.0f};
    element.graphic->scale = {8.0f, 8.0f, 1.0f};
    element.Draw();
    const std::vector<PrintRecord> printed = Printed();
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0].text, "!");
    EXPECT_EQ(printed[0].alignment, 1u);
    EXPECT_EQ(printed[0].anchor, uint32_t(kAnchorWorld));
    // The mark sits at the graphic's position plus its scale: 100 + 8 = 108 across and 50 + 8 = 58
    // up.
    EXPECT_EQ(printed[0].position.x, 108.0f);
    EXPECT_EQ(printed[0].position.y, 58.0f);
    EXPECT_EQ(printed[0].size.y, 15.0f);
    EXPECT_EQ((Rgba{printed[0].colour[0], printed[0].colour[1], printed[0].colour[2], printed[0].colour[3]}),
              (Rgba{0.878f, 0.203f, 0.203f, 1.0f}));

    // Each row breaks one condition for the mark and keeps the others, so a mark that still
    // appears points to the check that failed.
    struct Case {
        const char* what;
        bool paused;
        bool openPreset;
        uint32_t visible;
        uint32_t preset;
    } cases[] = {
        {"paused editor", true, false, 1, 9},
        {"open preset", false, true, 1, 9},
        {"hidden element", false, false, 0, 9},
        {"preset that is no mutation", false, false, 1, 10},
        {"no preset", false, false, 1, 0},
    };
    for (const Case& c : cases) {
        // Forgets the mark of the draw before. Pause state, open preset and visibility are also
        // set anew for each row, so that no row inherits from the last.
        screen->ClearShown();
        if (c.paused)
            level.Pause();
        else
            level.Resume();
        level.openPresets[1] = c.openPreset ? plain : nullptr;
        element.SetVisibility(c.visible);
        element.presetId = c.preset;
        element.Draw();
        EXPECT_TRUE(Printed().empty()) << c.what;
    }
}

TEST_F(EnemyBodyTest, DrawPlacesTheHeadAtTheGraphic) {
    const Vec3 left{-1.0f, 0.0f, 0.0f};
    Pointed pointed(&left);
    pointed.headSegmentKind = 4;
    pointed.CreateHeadSegment();
    pointed.graphic->position = {3.0f, 4.0f, 0.0f};
    pointed.Draw();
    ASSERT_NE(pointed.headSegment, nullptr);
    EXPECT_EQ(pointed.headSegment->position.x, 3.0f);
    // A direction to the left is a heading of pi, and the segment's angle runs the other way
    // round, so -pi is expected.
    EXPECT_NEAR(pointed.headSegment->angle, -kPi, 1e-5f) << "minus the heading";
    EXPECT_TRUE(Printed().empty()) << "no mark outside the editor";
}
