/*
 * Drives property lists and extra records through their byte forms and checks what comes back. The
 * tests build a PropertyTable from literal rows, write it with a ByteWriter, then read it with a
 * ByteReader or hand raw entries to SetPropertiesFromTexts, ApplyPropertyList or ClampToRange. The
 * table's public fields show the outcome: properties holds the values, setIndices the positions
 * that were set in order, and changes the begin and end calls around a batch. Later tests cover
 * how out-of-range input is held, how the file version decides the reading of extra records, and
 * how kinds are classified.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "elements/presetable_element.h"
#include "engine/core/byte_reader.h"
#include "engine/core/byte_writer.h"
#include "engine/core/folders.h"
#include "tests/elements/property_table.h"
#include "tests/support/temp_dir.h"

namespace {

// With all 64 bytes used there is no room for a terminating zero, so code that looks for one would
// run past the field. The tests use this text to prove that the length limit is what ends it.
const std::string kFullText(64, 'x');  // fills the whole value field

// One of each: a preset text, a preset number, the element's own number and
// text, a display-only kind of each flag, a property that does not apply,
// and a check box.
std::vector<TableProperty> MixedTable() {
    // Tests address these rows by position as well as by id, and position is id minus 10:
    // properties[6] is id 16, the one that does not apply. A row inserted in the middle would
    // shift those indices. Flag 1 puts a row in the preset's list, flag 0 in the element's own.
    return {
        {.id = 10, .kind = kPropertyText, .flag = 1, .text = kFullText},
        {.id = 11, .kind = kPropertyNumber, .flag = 1, .value = 4.5f},
        {.id = 12, .kind = kPropertyNumber, .flag = 0, .minimum = -10.0f, .value = -2.0f},
        {.id = 13, .kind = kPropertyObjectName, .flag = 0, .text = "door7"},
        {.id = 14, .kind = kPropertyHeading, .flag = 1},
        {.id = 15, .kind = kPropertyReadOnlyValue, .flag = 0, .value = 3.0f},
        {.id = 16, .kind = kPropertyNumber, .flag = 1, .applies = false, .value = 9.0f},
        {.id = 17, .kind = kPropertyCheckBox, .flag = 0, .value = 1.0f},
        {.id = 18, .kind = kPropertyReadOnlyValue3, .flag = 1, .value = 1.0f},
    };
}

// Returns the whole block, byte-size word included, for one mode. The check inside ties the
// returned count to what really reached the writer, so each test that writes through here also
// tests the return value.
std::vector<uint8_t> WriteBlock(PropertyTable& object, int32_t mode) {
    ByteWriter writer;
    const uint32_t written = object.WritePropertyList(writer, mode);
    EXPECT_EQ(written, writer.GetSize());
    return writer.TakeBytes();
}

// Keeps the order of the entries, so a comparison with the result also checks the order in which
// they were written.
std::vector<uint32_t> IdsOf(const std::vector<StoredProperty>& entries) {
    std::vector<uint32_t> ids;
    for (const StoredProperty& entry : entries)
        ids.push_back(entry.id);
    return ids;
}

// The same properties with every value cleared.
std::vector<TableProperty> Cleared(std::vector<TableProperty> table) {
    // Only values and texts are emptied. Ids, kinds, flags and the applies state stay, so a block
    // written from the original still finds its properties here, and a value seen afterwards must
    // have come from the block.
    for (TableProperty& p : table) {
        p.value = 0.0f;
        p.text.clear();
    }
    return table;
}

}  // namespace

// A property is written when its kind is stored, it applies and its flag matches the mode; the
// mode for all ignores the flag. From MixedTable, ids 14, 15 and 18 drop out as display-only kinds
// and 16 because it does not apply.
TEST(PropertyBlockTest, EachModeWritesItsStoredPropertiesThatApply) {
    struct Case {
        int32_t mode;
        std::vector<uint32_t> ids;
        // The sum is the count word, then for each entry 8 bytes of id and kind plus 64 for a text
        // or 4 for a number. The preset list gives 4 + 72 + 12 = 88, the element's own 4 + 12 + 72
        // + 12 = 100, and both together 184.
        uint32_t byteSize;  // after the byte-size word
    } cases[] = {
        {kPropertyListPreset, {10, 11}, 4 + (8 + 64) + (8 + 4)},
        {kPropertyListElement, {12, 13, 17}, 4 + (8 + 4) + (8 + 64) + (8 + 4)},
        {kPropertyListAll, {10, 11, 12, 13, 17}, 4 + (8 + 64) + (8 + 4) + (8 + 4) + (8 + 64) + (8 + 4)},
    };
    for (const Case& c : cases) {
        PropertyTable object(MixedTable());
        const std::vector<uint8_t> block = WriteBlock(object, c.mode);
        ByteReader reader(block.data(), block.size());
        uint32_t byteSize;
        // The size word does not count itself, which is why the whole block is 4 bytes longer than
        // the number read here. Stopping on failure keeps the uninitialised byteSize from being
        // compared.
        ASSERT_TRUE(reader.ReadU32(byteSize));
        EXPECT_EQ(byteSize, c.byteSize) << "mode " << c.mode;
        EXPECT_EQ(block.size(), 4 + byteSize) << "mode " << c.mode;

        // ReadPropertyBlock reads the byte-size word itself, so the reader has to go back to the
        // start of the block. At the end it must stand exactly behind the block.
        reader.Seek(0);
        std::vector<StoredProperty> entries;
        ASSERT_EQ(ReadPropertyBlock(reader, entries), PropertyBlockResult::kOk) << "mode " << c.mode;
        EXPECT_EQ(IdsOf(entries), c.ids) << "mode " << c.mode;
        EXPECT_TRUE(reader.IsAtEnd());
    }
}

// Takes the full path: write, read into entries, enter those in a table indexed by id, then set a
// second object from that table. Matching is by id and not by position in the block.
TEST(PropertyBlockTest, BlockRoundTripsThroughTheIdTable) {
    PropertyTable source(MixedTable());
    const std::vector<uint8_t> block = WriteBlock(source, kPropertyListAll);
    ByteReader reader(block.data(), block.size());
    std::vector<StoredProperty> entries;
    ASSERT_EQ(ReadPropertyBlock(reader, entries), PropertyBlockResult::kOk);

    // Value-initialised entries start as not present, so only the five ids from the block are
    // taken up by the copy.
    std::vector<PropertyIdEntry> table(kPropertyIdTableSize, PropertyIdEntry{});
    EXPECT_EQ(EnterPropertyEntries(entries, table), 5);

    // Starting from cleared values makes the checks meaningful: a property that the table failed
    // to set would still show 0 or an empty text.
    PropertyTable copy(Cleared(MixedTable()));
    copy.SetPropertiesFromTexts(std::span<const PropertyIdEntry>(table));
    EXPECT_EQ(copy.properties[0].text, kFullText) << "all 64 characters come back, none beyond";
    EXPECT_EQ(copy.properties[1].value, 4.5f);
    EXPECT_EQ(copy.properties[2].value, -2.0f);
    EXPECT_EQ(copy.properties[3].text, "door7");
    EXPECT_EQ(copy.properties[7].value, 1.0f);
    EXPECT_EQ(copy.properties[6].value, 0.0f) << "a property that did not apply was not written";
    // The whole batch is enclosed by one begin and one end, however many values it sets; the 0 is
    // the group passed along.
    EXPECT_EQ(copy.changes, (std::vector<std::string>{"begin 0", "end"}));
}

TEST(PropertyBlockTest, FullTextIsWrittenAsExactly64BytesWithoutTerminator) {
    PropertyTable object({{.id = 3, .kind = kPropertyText, .text = kFullText},
                          {.id = 4, .kind = kPropertyNumber, .value = 1.0f}});
    // 4 + 4 + 8 + 64 + 12 = 92 bytes. The first text starts at 16, behind size, count, id and
    // kind, so the second entry starts at 16 + 64 = 80. Its id is 4 and words are stored low byte
    // first, so byte 80 is 4. A terminator after the text would push it to 81.
    const std::vector<uint8_t> block = WriteBlock(object, kPropertyListAll);
    // size, count, id, kind, 64 text bytes, then the next entry's id.
    ASSERT_EQ(block.size(), size_t(4 + 4 + 8 + 64 + 12));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.data()) + 16, 64), kFullText);
    EXPECT_EQ(block[80], 4) << "the next entry follows the 64 bytes at once";
}

TEST(PropertyBlockTest, ShortTextIsPaddedWithZeros) {
    PropertyTable object({{.id = 1, .kind = kPropertyText, .text = "ab"}});
    const std::vector<uint8_t> block = WriteBlock(object, kPropertyListAll);
    ASSERT_EQ(block.size(), size_t(4 + 4 + 8 + 64));
    EXPECT_EQ(block[16], 'a');
    EXPECT_EQ(block[17], 'b');
    // Bytes 18 to 79 are the 62 left over after the two letters. Text fields have a fixed width,
    // so a short text takes as much room as a full one.
    for (size_t i = 18; i < block.size(); ++i)
        ASSERT_EQ(block[i], 0) << "byte " << i;
}

// With nothing to store, the block is just a byte size of 0, without even a count word. The reader
// must accept that form as an empty list and not look for a count.
TEST(PropertyBlockTest, ObjectWithoutStoredPropertiesWritesOneZeroWord) {
    PropertyTable empty;
    EXPECT_EQ(WriteBlock(empty, kPropertyListAll), (std::vector<uint8_t>{0, 0, 0, 0}));

    // Rows exist here and apply, but their kinds are for display only. They must lead to the same
    // four zero bytes as an object without properties, whichever flag they carry and whichever
    // mode is asked for.
    PropertyTable displayOnly({{.id = 1, .kind = kPropertyHeading, .flag = 1},
                               {.id = 2, .kind = kPropertyReadOnlyLabel, .flag = 0},
                               {.id = 3, .kind = kPropertyReadOnlyValue2, .flag = 1}});
    for (int32_t mode : {kPropertyListPreset, kPropertyListElement, kPropertyListAll})
        EXPECT_EQ(WriteBlock(displayOnly, mode), (std::vector<uint8_t>{0, 0, 0, 0})) << "mode " << mode;

    const uint8_t zero[4] = {};
    ByteReader reader(zero, sizeof zero);
    std::vector<StoredProperty> entries;
    EXPECT_EQ(ReadPropertyBlock(reader, entries), PropertyBlockResult::kOk);
    EXPECT_TRUE(entries.empty());
}

TEST(PropertyBlockTest, DamagedBlocksAreRefusedWithoutReadingPast) {
    // Builds a block body without the leading byte-size word, since ParsePropertyBlock starts at
    // the count. The words are count, then id, kind and value; extraBytes appends filler that
    // serves as text of a chosen length.
    auto body = [](std::initializer_list<uint32_t> words, size_t extraBytes = 0) {
        ByteWriter writer;
        for (uint32_t word : words)
            writer.WriteU32(word);
        for (size_t i = 0; i < extraBytes; ++i)
            writer.WriteU8(0x41);
        return writer.TakeBytes();
    };
    struct Case {
        const char* what;
        // The size of this vector is the only limit the parser has. A count of 0xFFFFFFFF or an
        // entry that needs 64 bytes where 40 are left has to be refused against it, while bytes
        // behind the last counted entry are ignored: a count of 1 uses 16 of 20 bytes.
        std::vector<uint8_t> body;
        PropertyBlockResult result;
        size_t entries;
    } cases[] = {
        {"empty body", {}, PropertyBlockResult::kOk, 0},
        {"number entry", body({1, 5, kPropertyNumber, 0x40000000}), PropertyBlockResult::kOk, 1},
        {"text entry", body({1, 5, kPropertyText}, 64), PropertyBlockResult::kOk, 1},
        {"bytes after the last entry", body({1, 5, kPropertyNumber, 0, 99}), PropertyBlockResult::kOk, 1},
        {"count only partly there", {1, 0}, PropertyBlockResult::kDamaged, 0},
        {"count beyond the body", body({0xFFFFFFFF, 5, kPropertyNumber, 0}), PropertyBlockResult::kDamaged, 0},
        {"second entry missing", body({2, 5, kPropertyNumber, 0}), PropertyBlockResult::kDamaged, 0},
        {"text shorter than 64", body({1, 5, kPropertyText}, 40), PropertyBlockResult::kDamaged, 0},
        {"text cut after the kind", body({1, 5, kPropertyObjectName, 0}), PropertyBlockResult::kDamaged, 0},
        {"display-only kind", body({1, 5, kPropertyReadOnlyValue, 0}), PropertyBlockResult::kDamaged, 0},
        {"unknown kind", body({1, 5, 42, 0}), PropertyBlockResult::kDamaged, 0},
    };
    for (const Case& c : cases) {
        // Starts with three entries so that a parser that merely left the vector alone would fail.
        // Old contents must be gone after an empty body, after a good one and after a damaged one,
        // even when the first entry of two was readable.
        std::vector<StoredProperty> entries(3);
        EXPECT_EQ(ParsePropertyBlock(c.body, entries), c.result) << c.what;
        EXPECT_EQ(entries.size(), c.entries) << c.what << ": a damaged block gives no entries";
    }
}

TEST(PropertyBlockTest, BlockLongerThanTheFileEndsEarly) {
    ByteWriter writer;
    // Only the 4 bytes of the count follow, so the promised body cannot be there. That is reported
    // as kEndsEarly, apart from kDamaged, which stands for a body that is complete in size but
    // wrong inside.
    writer.WriteU32(100);  // claims 100 bytes
    writer.WriteU32(1);
    const std::vector<uint8_t> bytes = writer.TakeBytes();
    ByteReader reader(bytes.data(), bytes.size());
    std::vector<StoredProperty> entries;
    EXPECT_EQ(ReadPropertyBlock(reader, entries), PropertyBlockResult::kEndsEarly);
}

TEST(PropertyBlockTest, NumberValueTravelsInTheFirstFourBytes) {
    PropertyTable object({{.id = 2, .kind = kPropertyPaletteColour, .value = 37.0f}});
    const std::vector<uint8_t> block = WriteBlock(object, kPropertyListAll);
    std::vector<StoredProperty> entries;
    // Skips the byte-size word, because the parser expects the body alone.
    ASSERT_EQ(ParsePropertyBlock(std::span<const uint8_t>(block).subspan(4), entries), PropertyBlockResult::kOk);
    ASSERT_EQ(entries.size(), 1u);
    float value;
    // The value field is raw bytes shared by texts and numbers, so the float is copied out and not
    // read through a cast pointer. The bytes after the first four must be zero, leaving nothing
    // undefined in the wide field.
    std::memcpy(&value, entries[0].value, 4);
    EXPECT_EQ(value, 37.0f);
    for (size_t i = 4; i < sizeof entries[0].value; ++i)
        ASSERT_EQ(entries[0].value[i], 0);
}

// The object's properties are walked by index and each id is looked up in the table. Index 0 is
// set, id 2000 at index 1 is passed over, id 5 at index 2 is set and id 6 is not present. Id -1 at
// index 4 ends the walk, so id 7 is not reached although its entry is filled. This leaves
// setIndices at 0 and 2.
TEST(SetPropertiesFromTextsTest, IdTableSetsPresentIdsAndStopsAtTheFirstIndexWithoutId) {
    PropertyTable object({{.id = 0, .kind = kPropertyNumber},
                          {.id = 2000, .kind = kPropertyNumber},  // beyond the table
                          {.id = 5, .kind = kPropertyNumber},
                          {.id = 6, .kind = kPropertyNumber},
                          {.id = -1, .kind = kPropertyNumber},
                          {.id = 7, .kind = kPropertyNumber}});
    std::vector<PropertyIdEntry> table(kPropertyIdTableSize, PropertyIdEntry{});
    // Marks the entry as present and places the float in its first four bytes, the same layout a
    // block entry has. The id is used directly as the table index, so it must lie below
    // kPropertyIdTableSize.
    auto put = [&](int32_t id, float value) {
        table[size_t(id)].present = 1;
        std::memcpy(table[size_t(id)].value, &value, 4);
    };
    put(0, 1.0f);
    put(5, 5.0f);
    put(7, 7.0f);  // behind the index without id: never reached
    object.SetPropertiesFromTexts(std::span<const PropertyIdEntry>(table));
    EXPECT_EQ(object.setIndices, (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(object.properties[2].value, 5.0f);
    EXPECT_EQ(object.properties[3].value, 0.0f) << "id 6 is not present";
}

TEST(SetPropertiesFromTextsTest, IndexListEndsAtMinusOneOrAtItsEnd) {
    PropertyTable object({{.id = 0, .kind = kPropertyText}, {.id = 1, .kind = kPropertyText}});
    // Here entries name a property by its index, not by its id. Entry 0 sets property 1, the -1 in
    // entry 1 ends the list, and entry 2 must have no effect although its index 0 is valid.
    PropertyText list[3] = {};
    list[0].index = 1;
    std::memcpy(list[0].value, kFullText.data(), 64);
    list[1].index = -1;
    list[2].index = 0;
    object.SetPropertiesFromTexts(std::span<const PropertyText>(list));
    EXPECT_EQ(object.setIndices, (std::vector<int32_t>{1}));
    EXPECT_EQ(object.properties[1].text, kFullText) << "an unterminated value is read within its 64 bytes";

    PropertyTable unended({{.id = 0, .kind = kPropertyNumber}});
    // A zeroed entry means index 0, so this list holds one real entry and no end mark. The length
    // of the span has to stop the loop, otherwise it would read behind the array.
    PropertyText one[1] = {};
    unended.SetPropertiesFromTexts(std::span<const PropertyText>(one));
    EXPECT_EQ(unended.setIndices, (std::vector<int32_t>{0})) << "a list without -1 ends with its last entry";
}

namespace {

constexpr float kNotANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinite = std::numeric_limits<float>::infinity();

// Puts the float's bytes at the start of a value field that is otherwise zero. Index -1 with an
// empty value is the end mark the lists below close with.
PropertyText StoredNumberAt(int32_t index, float value) {
    PropertyText text = {index, {}};
    std::memcpy(text.value, &value, sizeof value);
    return text;
}

}  // namespace

// Whatever a file holds, a number lands inside its property's range, a
// choice inside its table, and a text as it was.
TEST(SetPropertiesFromTextsTest, EveryValueIsHeldToItsProperty) {
    // A number outside its range moves to the nearer bound, while one that is not a number leaves
    // the old value. Equal bounds of 0 mean no range, so infinity becomes FLT_MAX and -3e9 stays.
    // Check boxes are held to 0 and 1. Choices are refused, not moved: 7 in a range of 0 to 3
    // keeps the earlier 2, since the nearest choice would be an arbitrary one.
    struct Case {
        const char* what;
        uint32_t kind;
        float minimum, maximum;
        // Differs from both bounds in the range cases for numbers, so that keeping the old value
        // and moving to a bound cannot be confused.
        float before;  // what the property held
        float given;
        float expected;
    };
    const Case cases[] = {
        {"number above its maximum", kPropertyNumber, 1.0f, 60.0f, 10.0f, 3e9f, 60.0f},
        {"number below its minimum", kPropertyNumber, 1.0f, 60.0f, 10.0f, -5.0f, 1.0f},
        {"number plus infinity", kPropertyNumber, 1.0f, 60.0f, 10.0f, kInfinite, 60.0f},
        {"number minus infinity", kPropertyNumber, 1.0f, 60.0f, 10.0f, -kInfinite, 1.0f},
        {"number not a number keeps its value", kPropertyNumber, 1.0f, 60.0f, 10.0f, kNotANumber, 10.0f},
        {"number in range", kPropertyNumber, 1.0f, 60.0f, 10.0f, 30.5f, 30.5f},
        {"number at its maximum", kPropertyNumber, 1.0f, 60.0f, 10.0f, 60.0f, 60.0f},
        {"whole number kind", kPropertyUnused27, 0.0f, 5.0f, 1.0f, 7.0f, 5.0f},
        {"number without range only made finite", kPropertyNumber, 0.0f, 0.0f, 10.0f, kInfinite, FLT_MAX},
        {"number without range keeps a finite value", kPropertyNumber, 0.0f, 0.0f, 10.0f, -3e9f, -3e9f},
        {"check box above one", kPropertyCheckBox, 0.0f, 0.0f, 0.0f, 7.0f, 1.0f},
        {"check box below zero", kPropertyCheckBoxLabel, 0.0f, 0.0f, 1.0f, -1.0f, 0.0f},
        {"check box not a number", kPropertyCheckBox, 0.0f, 0.0f, 1.0f, kNotANumber, 1.0f},
        {"choice past its range", kPropertySpawnerType, 0.0f, 3.0f, 2.0f, 7.0f, 2.0f},
        {"choice below its range", kPropertySpawnerType, 0.0f, 3.0f, 2.0f, -1.0f, 2.0f},
        {"choice infinity", kPropertySpawnerType, 0.0f, 3.0f, 2.0f, kInfinite, 2.0f},
        {"choice not a number", kPropertySpawnerType, 0.0f, 3.0f, 2.0f, kNotANumber, 2.0f},
        {"choice in range", kPropertySpawnerType, 0.0f, 3.0f, 2.0f, 3.0f, 3.0f},
        {"choice past its labels", kPropertyShotKind, 0.0f, 0.0f, 2.0f, 1e6f, 2.0f},
        {"palette colour past 97", kPropertyPaletteColour, 0.0f, 97.0f, 2.0f, 98.0f, 2.0f},
    };
    for (const Case& c : cases) {
        PropertyTable object(
            {{.id = 0, .kind = c.kind, .minimum = c.minimum, .maximum = c.maximum, .value = c.before}});
        const PropertyText list[] = {StoredNumberAt(0, c.given), {-1, {}}};
        const int32_t changed = object.SetPropertiesFromTexts(std::span<const PropertyText>(list));
        EXPECT_EQ(object.properties[0].value, c.expected) << c.what;
        // The return value counts the values that did not arrive as given. A value that is not a
        // number compares unequal to everything, so those cases expect 1 as well.
        EXPECT_EQ(changed, c.given == c.expected ? 0 : 1) << c.what;
    }
}

TEST(SetPropertiesFromTextsTest, TextsAreTakenAsTheyAre) {
    // Its first four bytes read as not a number.
    const std::string text(64, '\xff');
    // All four text kinds must bypass the number checks. If one were treated as a number, these
    // bytes would be replaced or counted as a change, so both a return of 0 and an identical text
    // are required.
    for (const uint32_t kind : {kPropertyText, kPropertyTextSecondMode, kPropertyHiddenText, kPropertyObjectName}) {
        PropertyTable object({{.id = 0, .kind = kind}});
        PropertyText list[2] = {{0, {}}, {-1, {}}};
        std::memcpy(list[0].value, text.data(), 64);
        EXPECT_EQ(object.SetPropertiesFromTexts(std::span<const PropertyText>(list)), 0) << kind;
        EXPECT_EQ(object.properties[0].text, text) << kind;
    }
}

// A range may hang on a value set later in the same batch: values are held
// to the ranges the whole batch gives.
TEST(SetPropertiesFromTextsTest, RangesAreThoseAfterTheWholeBatch) {
    // Ties the maximum of property 0 to the check box at index 1: 10000 when it is on, 1000 when
    // it is off.
    class DependentRange : public PropertyTable {
    public:
        using PropertyTable::PropertyTable;
        // The maximum is renewed on each call, whichever index is asked for, so a range obtained
        // before the check box was set is out of date afterwards.
        uint32_t DescribeProperty(int32_t index, uint32_t labelWanted, int32_t length) override {
            properties[0].maximum = properties[1].value == 1.0f ? 10000.0f : 1000.0f;
            return PropertyTable::DescribeProperty(index, labelWanted, length);
        }
    };
    DependentRange object({{.id = 0, .kind = kPropertyNumber, .minimum = 1.0f, .maximum = 1000.0f, .value = 5.0f},
                           {.id = 1, .kind = kPropertyCheckBox, .value = 0.0f}});
    // The number comes before the check box that permits it. Held at once, 5000 would be cut to
    // 1000; held after the batch, it meets a maximum of 10000 and stays, with no change counted.
    const PropertyText list[] = {StoredNumberAt(0, 5000.0f), StoredNumberAt(1, 1.0f), {-1, {}}};
    EXPECT_EQ(object.SetPropertiesFromTexts(std::span<const PropertyText>(list)), 0);
    EXPECT_EQ(object.properties[0].value, 5000.0f);
}

// One line for each value changed, naming the owner and the property; none
// for a value kept, none without an owner.
TEST(SetPropertiesFromTextsTest, EachChangeIsLoggedOnceWithItsOwner) {
    TempDir folder;
    // Directs the log into the temporary folder, so that the file read below holds only the lines
    // of this test.
    SetEngineFolders(folder.path(), folder.path());
    PropertyTable object({{.id = 0, .kind = kPropertyNumber, .minimum = 1.0f, .maximum = 60.0f, .value = 10.0f},
                          {.id = 1, .kind = kPropertyNumber, .minimum = 1.0f, .maximum = 60.0f, .value = 10.0f},
                          {.id = 2, .kind = kPropertySpawnerType, .minimum = 0.0f, .maximum = 3.0f}});
    const PropertyText list[] = {StoredNumberAt(0, 3e9f), StoredNumberAt(1, 20.0f), StoredNumberAt(2, 9.0f), {-1, {}}};
    object.SetPropertiesFromTexts(std::span<const PropertyText>(list), "element 7 (preset \"Fog\")");
    // The same list again, without an owner. It still contains values out of range, so a third
    // line in the log would show that the owner was not taken into account.
    object.SetPropertiesFromTexts(std::span<const PropertyText>(list));
    std::ifstream in(folder / "log.txt");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    // The folders are global state. They are reset before the temporary folder goes out of scope,
    // so that later tests do not log into it.
    SetEngineFolders("", "");
    // A choice is refused as it comes, numbers are held after the batch.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Level value out of range: element 7 (preset \"Fog\"), property \"Property 2\": 9 became 0",
                         "Level value out of range: element 7 (preset \"Fog\"), property \"Property 0\": 3e+09 became 60",
                     }));
}

// A property that does not apply once the batch is in drives nothing, and
// its "off" value may lie below its range: it is only made finite.
TEST(SetPropertiesFromTextsTest, APropertyThatDoesNotApplyIsOnlyMadeFinite) {
    PropertyTable object({{.id = 0, .kind = kPropertyNumber, .applies = false, .minimum = 1.0f, .maximum = 60.0f},
                          {.id = 1, .kind = kPropertyNumber, .applies = false, .minimum = 1.0f, .maximum = 60.0f}});
    // The 0 lies below the minimum of 1 but stays, because a property that does not apply is not
    // held to its range. Minus infinity becomes -FLT_MAX and not 1, and it is the one change
    // counted.
    const PropertyText list[] = {StoredNumberAt(0, 0.0f), StoredNumberAt(1, -kInfinite), {-1, {}}};
    EXPECT_EQ(object.SetPropertiesFromTexts(std::span<const PropertyText>(list)), 1);
    EXPECT_EQ(object.properties[0].value, 0.0f);
    EXPECT_EQ(object.properties[1].value, -FLT_MAX);
}

TEST(SetPropertiesFromTextsTest, TheIdTableIsHeldToo) {
    PropertyTable object({{.id = 3, .kind = kPropertyNumber, .minimum = 0.0f, .maximum = 100.0f, .value = 50.0f}});
    std::vector<PropertyIdEntry> table(kPropertyIdTableSize, PropertyIdEntry{});
    // Table position 3 stands for id 3, which the object keeps at index 0. The stored -1e30 is
    // finite but far below the range, so it must end at the minimum of 0, just as it would through
    // an index list.
    table[3].present = 1;
    const float hostile = -1e30f;
    std::memcpy(table[3].value, &hostile, 4);
    EXPECT_EQ(object.SetPropertiesFromTexts(std::span<const PropertyIdEntry>(table)), 1);
    EXPECT_EQ(object.properties[0].value, 0.0f);
}

// Ids equal positions in this table, so the copied lists can be read either way. Row 4 does not
// apply and row 5 is display-only, so no rule may pick them. Row 3 shares group 2 but has flag 0,
// which keeps it out of the preset copy for that group: flag and group must both fit.
TEST(ApplyPropertyListTest, FourRulesPickTheirProperties) {
    std::vector<TableProperty> table = {
        {.id = 0, .kind = kPropertyNumber, .flag = 1, .group = 0, .value = 1.0f},
        {.id = 1, .kind = kPropertyNumber, .flag = 1, .group = 2, .value = 2.0f},
        {.id = 2, .kind = kPropertyNumber, .flag = 1, .group = 3, .value = 3.0f},
        {.id = 3, .kind = kPropertyNumber, .flag = 0, .group = 2, .value = 4.0f},
        {.id = 4, .kind = kPropertyNumber, .flag = 1, .group = 2, .applies = false, .value = 5.0f},
        {.id = 5, .kind = kPropertyHeading, .flag = 0, .value = 6.0f},
        {.id = 6, .kind = kPropertyText, .flag = 0, .text = "own"},
    };
    struct Case {
        const char* rule;
        int32_t mode;
        int32_t group;
        // Compared with setIndices, so it gives the exact positions set on the target, in order.
        // For group 2 that is 0 through group 0 and 1 through its own group; row 2 in group 3 is
        // left out.
        std::vector<int32_t> copied;
    } cases[] = {
        {"mode 2: every stored property that applies", kPropertyListAll, 0, {0, 1, 2, 3, 6}},
        {"mode 1: the element's own", kPropertyListElement, 0, {3, 6}},
        {"mode 0 with a group: that group and group 0", kPropertyListPreset, 2, {0, 1}},
        {"mode 0 without group or list: every preset property", kPropertyListPreset, 0, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        PropertyTable source(table);
        PropertyTable target(table);
        for (TableProperty& p : target.properties)
            p.value = 0.0f;
        target.ApplyPropertyList(source, c.mode, c.group);
        EXPECT_EQ(target.setIndices, c.copied) << c.rule;
        // The begin call carries the requested group, and each rule makes just one begin and end
        // pair around its copies.
        EXPECT_EQ(target.changes, (std::vector<std::string>{"begin " + std::to_string(c.group), "end"})) << c.rule;
    }
}

TEST(ApplyPropertyListTest, ApplicableListCopiesWhatAppliedWhenItWasBuilt) {
    PropertyTable source({{.id = 0, .kind = kPropertyNumber, .flag = 1, .value = 1.0f},
                          {.id = 1, .kind = kPropertyNumber, .flag = 0, .value = 2.0f},
                          {.id = 2, .kind = kPropertyNumber, .flag = 1, .applies = false, .value = 3.0f}});
    // Records the indices that apply at this moment. Once such a list exists, a preset copy with
    // group 0 follows it instead of testing flags and the applies state again, which is what the
    // changes below bring out.
    source.BuildApplicableList();
    ASSERT_TRUE(source.GetApplicableList());
    EXPECT_EQ(*source.GetApplicableList(), (std::vector<int32_t>{0, 1}));

    // Property 0 no longer applies: the list still copies it, and the flag
    // of property 1 does not matter; property 2 was not in the list.
    source.properties[0].applies = false;
    source.properties[2].applies = true;
    // The target takes over the altered applies states too, so property 0 does not apply there
    // either and is copied all the same.
    PropertyTable target(source.properties);
    for (TableProperty& p : target.properties)
        p.value = 0.0f;
    target.ApplyPropertyList(source, kPropertyListPreset, 0);
    EXPECT_EQ(target.setIndices, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(target.properties[0].value, 1.0f);
    EXPECT_EQ(target.properties[1].value, 2.0f);
}

// ClampToRange looks at a value the object already holds and sets it only if it has to move: with
// a range of 3 to 20, 1 becomes 3, 25 becomes 20 and 7 causes no set at all. A palette colour goes
// to its bound of 97 here, whereas a batch refuses it and keeps the earlier value. Properties that
// do not apply and display-only kinds are left alone.
TEST(ClampToRangeTest, StoredNumbersOutsideTheirRangeMeetTheNearerBound) {
    struct Case {
        TableProperty property;
        float expected;
        // Tells whether a set must have happened. The value alone would not show a needless set
        // that wrote the same number again.
        bool set;
    } cases[] = {
        {{.id = 0, .kind = kPropertyNumber, .minimum = 3.0f, .maximum = 20.0f, .value = 1.0f}, 3.0f, true},
        {{.id = 0, .kind = kPropertyNumber, .minimum = 3.0f, .maximum = 20.0f, .value = 25.0f}, 20.0f, true},
        {{.id = 0, .kind = kPropertyNumber, .minimum = 3.0f, .maximum = 20.0f, .value = 7.0f}, 7.0f, false},
        {{.id = 0, .kind = kPropertyPaletteColour, .minimum = 0.0f, .maximum = 97.0f, .value = 120.0f}, 97.0f, true},
        {{.id = 0, .kind = kPropertyNumber, .applies = false, .minimum = 3.0f, .value = 1.0f}, 1.0f, false},
        {{.id = 0, .kind = kPropertyReadOnlyValue, .minimum = 3.0f, .value = 1.0f}, 1.0f, false},
    };
    for (const Case& c : cases) {
        PropertyTable object({c.property});
        object.ClampToRange(0);
        EXPECT_EQ(object.properties[0].value, c.expected) << "value " << c.property.value;
        EXPECT_EQ(!object.setIndices.empty(), c.set) << "value " << c.property.value;
    }
    PropertyTable text({{.id = 0, .kind = kPropertyText, .minimum = 5.0f, .text = "a"}});
    text.ClampToRange(0);
    EXPECT_TRUE(text.setIndices.empty()) << "texts have no range";
}

TEST(ExtraRecordsTest, ReadByVersion) {
    // Lays out a byte size if wanted, a count and records of eight words. Word 0 is firstWord plus
    // the record number, and each other word holds its own position, so word 1 is 1 in a record
    // that was really read. The byte size covers the records only: 2 * 8 * 4 = 64.
    auto stored = [](uint32_t byteSize, uint32_t count, uint32_t firstWord, bool withByteSize, size_t records) {
        ByteWriter writer;
        if (withByteSize)
            writer.WriteU32(byteSize);
        writer.WriteU32(count);
        for (size_t r = 0; r < records; ++r)
            for (uint32_t w = 0; w < 8; ++w)
                writer.WriteU32(w == 0 ? firstWord + uint32_t(r) : w);
        writer.WriteU32(0xC0FFEE);  // the next field of the file
        return writer.TakeBytes();
    };
    struct Case {
        const char* what;
        int32_t version;
        // The number of records the object itself expects. Stored records are taken only if
        // version, count and byte size all fit; otherwise they are skipped and the object is left
        // with this many zeroed records.
        int32_t classCount;
        std::vector<uint8_t> bytes;
        uint32_t firstWord;  // of record 0 afterwards
    } cases[] = {
        {"version 64 with matching count", 64, 2, stored(64, 2, 50, true, 2), 50},
        {"version 64, count differs: skipped", 64, 1, stored(64, 2, 50, true, 2), 0},
        {"version 64, size disagrees with the count: skipped", 64, 2, stored(96, 2, 50, true, 3), 0},
        {"version 28: skipped by its byte size", 28, 2, stored(64, 2, 50, true, 2), 0},
        {"version 26: no byte size, skipped by the class's", 26, 2, stored(0, 2, 50, false, 2), 0},
    };
    for (const Case& c : cases) {
        PropertyTable object;
        object.extraCount = c.classCount;
        // Values from an earlier read must not survive.
        object.extraRecords.assign(size_t(c.classCount), ExtraRecord{{77, 77, 77, 77, 77, 77, 77, 77}});
        ByteReader reader(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(object.ReadExtraRecords(reader, c.version), PropertyBlockResult::kOk) << c.what;
        ASSERT_EQ(object.extraRecords.size(), size_t(c.classCount)) << c.what;
        EXPECT_EQ(object.extraRecords[0].words[0], c.firstWord) << c.what;
        EXPECT_EQ(object.extraRecords[0].words[1], c.firstWord == 0 ? 0u : 1u) << c.what;
        uint32_t next = 0;
        EXPECT_TRUE(reader.ReadU32(next)) << c.what;
        // Skipping must consume just what was stored. With a size of 96 that means three records
        // even though the count says 2; at version 26 there is no size, so the class's own 2 * 32
        // bytes are passed over.
        EXPECT_EQ(next, 0xC0FFEEu) << c.what << ": the reader stands at the next field";
    }
}

TEST(ExtraRecordsTest, FilesBeforeVersion26HoldNone) {
    PropertyTable object;
    object.extraCount = 1;
    const uint8_t bytes[4] = {1, 2, 3, 4};
    ByteReader reader(bytes, sizeof bytes);
    // Nothing may be consumed for version 25, not even a count: the bytes there belong to the next
    // field. That is a normal result and no error.
    EXPECT_EQ(object.ReadExtraRecords(reader, 25), PropertyBlockResult::kOk);
    EXPECT_EQ(reader.GetPosition(), 0u);
}

TEST(ExtraRecordsTest, ByteSizeBeyondTheFileEndsEarly) {
    ByteWriter writer;
    // Claims 1 GiB of records in a file of 8 bytes. The size must be checked against what is left
    // before it is relied on.
    writer.WriteU32(1u << 30);
    writer.WriteU32(0);
    const std::vector<uint8_t> bytes = writer.TakeBytes();
    PropertyTable object;
    ByteReader reader(bytes.data(), bytes.size());
    EXPECT_EQ(object.ReadExtraRecords(reader, 64), PropertyBlockResult::kEndsEarly);

    // Two bytes cannot even hold the byte-size word, so the read has to fail at its first step.
    ByteReader cut(bytes.data(), 2);
    EXPECT_EQ(object.ReadExtraRecords(cut, 64), PropertyBlockResult::kEndsEarly);
}

TEST(ExtraRecordsTest, WrittenRecordsReadBackAndAMissingBufferWritesZeros) {
    PropertyTable object;
    object.extraCount = 2;
    object.AllocateExtraRecords();
    ASSERT_EQ(object.extraRecords.size(), 2u);
    object.extraRecords[1].words[7] = 0xABCD;
    ByteWriter writer;
    object.WriteExtraRecords(writer);
    // 8 bytes for the size and count words, then two records of 32 bytes. The last word of the
    // last record is the one marked, so a write or read that stops short would lose it.
    EXPECT_EQ(writer.GetSize(), 8u + 64u);

    PropertyTable copy;
    copy.extraCount = 2;
    ByteReader reader(writer.GetBytes().data(), writer.GetSize());
    EXPECT_EQ(copy.ReadExtraRecords(reader, 64), PropertyBlockResult::kOk);
    EXPECT_EQ(copy.extraRecords[1].words[7], 0xABCDu);
    EXPECT_TRUE(reader.IsAtEnd());

    // The byte size promises two records even without a buffer.
    PropertyTable bare;
    bare.extraCount = 2;
    ByteWriter bareWriter;
    bare.WriteExtraRecords(bareWriter);
    EXPECT_EQ(bareWriter.GetSize(), 8u + 64u);

    copy.ClearExtraRecords();
    EXPECT_EQ(copy.extraRecords[0].words[0], 0u);
    PropertyTable none;
    none.ClearExtraRecords();  // no buffer: nothing happens
    EXPECT_TRUE(none.extraRecords.empty());
}

TEST(PropertyKindsTest, TextAndStoredKinds) {
    for (uint32_t kind = 0; kind < kPropertyKindCount; ++kind) {
        // Kinds 0, 1, 5 and 7 hold texts, which decides between 64 and 4 value bytes in a block.
        // Kinds 35 to 39 are for display and are not stored. The numbers are written out because
        // they stand in files: renumbering a kind would change how existing blocks are read.
        const bool text = kind == 0 || kind == 1 || kind == 5 || kind == 7;
        const bool displayOnly = kind >= 35 && kind <= 39;
        EXPECT_EQ(IsTextProperty(kind), text ? 1u : 0u) << kind;
        EXPECT_EQ(IsStoredKind(kind), displayOnly ? 0u : 1u) << kind;
        EXPECT_EQ(IsKnownStoredKind(kind), !displayOnly) << kind;
    }
    // A number that is no kind at all must be refused too, which lets the block parser reject an
    // entry whose value length it cannot know.
    EXPECT_FALSE(IsKnownStoredKind(42));
}

TEST(PropertyKindsTest, ChoiceKindsUseTheirLabels) {
    struct Case {
        uint32_t kind;
        float value;
        // Empty where the kind has no labels, where the kind is unknown, or where the value is
        // beyond the labels, as with 1e30. A fraction does not prevent a match: 2.2 gives the
        // label of choice 2. For kPropertyShootStyle, -1 is a valid value with a label of its own.
        const char* label;
    } cases[] = {
        {kPropertySpawnerType, 3.0f, "Proximity Based"}, {kPropertyBodyGraphic, 2.0f, "Clover"},
        {kPropertyPartGraphic, 11.0f, "None"},           {kPropertyShootStyle, -1.0f, "None"},
        {kPropertyShootStyle, 2.2f, "Shoot Style C"},    {kPropertyMaterial, 8.0f, "Invisible"},
        {kPropertyNamedColour, 14.0f, "Transparent"},    {kPropertyOutcome, 2.0f, "Win Condition"},
        {kPropertyNumber, 1.0f, ""},                     {kPropertyPaletteColour, 5.0f, ""},
        {kPropertyCondition, 1e30f, ""},                 {99, 0.0f, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetPropertyChoiceLabel(c.kind, c.value), c.label) << c.kind << " " << c.value;
}
