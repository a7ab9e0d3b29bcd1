/*
 * Checks how a CLevelMap divides a level into square cells, files moving bodies and wall edges
 * into them, and gathers the 3 x 3 block around a cell into its near lists. The body tests follow
 * a frame's order: ClearDynamic, the Add calls, BuildNeighbourLists, then reading the lists. Hull
 * edges take a separate path: AddHullEdge may enter one edge several times in a cell,
 * RemoveDuplicateEdges reduces that to one, and ClearDynamic leaves edges in place. The lists are
 * compared by address, so bodies and edges must stay put while the map refers to them. The fixture
 * creates a new map for each test, which is also published through g_LevelMap.
 */
#include "engine/physics/level_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/folders.h"
#include "engine/core/ptr_array.h"
#include "engine/maths/transform.h"
#include "engine/physics/physics_segment.h"
#include "tests/support/allocation_probe.h"
#include "tests/support/temp_dir.h"

namespace {

// Sets only the position, with z at 0; cell choice in these tests depends on x and y alone.
CTransform At(float x, float y) {
    CTransform body;
    body.position = {x, y, 0.0f};
    return body;
}

// Compares addresses, not contents, so two bodies at the same position still count as different
// entries. Each comparison adds 0 or 1, which makes the result a count that exposes double filing
// as well as absence.
int32_t Occurrences(const NX_CPtrArray& list, const void* entry) {
    int32_t found = 0;
    for (int32_t i = 0; i < list.GetCount(); ++i)
        found += list.GetAt(i) == entry;
    return found;
}

class LevelMapTest : public ::testing::Test {
protected:
    // The 700-unit bounds become 16 cells of 50 units on each axis, so the grid runs from -405 to
    // 395 and leaves a margin around the level. The cell numbers in the tests below all rest on
    // these bounds.
    LevelMapTest() { map.Create(-350, -350, 350, 350); }

    // Every cell holding the edge, with how often it holds it.
    std::set<std::pair<int32_t, int32_t>> CellsHolding(const CPhysicsSegment& edge, int32_t times) {
        std::set<std::pair<int32_t, int32_t>> cells;
        for (int32_t row = 0; row < map.rows; ++row) {
            for (int32_t column = 0; column < map.columns; ++column) {
                const int32_t count = Occurrences(map.GetCell(column, row)->hullEdges, &edge);
                // Cells without the edge are skipped, so the count check applies only where the
                // edge is present. Callers compare the returned set to find missing or extra
                // cells.
                if (count > 0) {
                    // A non-fatal check, so the scan goes on and the returned set is complete even
                    // when one cell has the wrong count.
                    EXPECT_EQ(count, times) << "cell " << column << ", " << row;
                    cells.insert({column, row});
                }
            }
        }
        return cells;
    }

    CLevelMap map;
};

TEST_F(LevelMapTest, BoundsGiveOriginAndCellCount) {
    EXPECT_EQ(map.created, 1u);
    // The origin lies 55 units below the lower bound, and 16 cells of 50 reach 395, which is 45
    // above the upper bound. The outermost cells therefore lie mostly or wholly outside the level.
    EXPECT_EQ(map.originX, -405.0f);
    EXPECT_EQ(map.originY, -405.0f);
    EXPECT_EQ(map.columns, 16);
    EXPECT_EQ(map.rows, 16);
    EXPECT_EQ(map.cellCount, 256);
    EXPECT_EQ(map.cellSize, 50.0f);
    EXPECT_EQ(map.halfCell, 25.0f);
    EXPECT_EQ(g_LevelMap, &map);
}

// Columns and rows 0 and 15 form a border that takes no bodies, so every cell that holds one has a
// full 3 x 3 block around it and gathering needs no edge checks.
TEST_F(LevelMapTest, OnlyInteriorCellsReceiveBodies) {
    struct Case {
        const char* name;
        float x, y;
        bool filed;
    };
    // Column is (x + 405) / 50, truncated: -380 gives 0.5, so column 0; -340 gives 1.3, so column
    // 1; 340 gives 14.9, so column 14; 380 gives 15.7, so column 15. The last two cases cannot be
    // turned into a usable column and must be dropped too.
    const Case cases[] = {
        {"column 0", -380, 0, false},     {"column 1", -340, 0, true},
        {"last column", 380, 0, false},   {"last interior column", 340, 0, true},
        {"row 0", 0, -380, false},        {"far away", 1e30f, 0, false},
        {"not a number", std::numeric_limits<float>::quiet_NaN(), 0, false},
    };
    for (const Case& c : cases) {
        CTransform body = At(c.x, c.y);
        // Without this the cell filled by the previous case would still be counted, and the
        // expected size of 0 or 1 would be wrong.
        map.ClearDynamic();
        map.AddUnit(&body);
        EXPECT_EQ(map.GetFilledCells().size(), c.filed ? 1u : 0u) << c.name;
        int32_t column, row;
        map.WorldToCell(body.position, column, row);
        // The converted cell is looked up only for filed bodies, since for the far and NaN cases
        // the column is no usable index.
        if (c.filed) {
            EXPECT_EQ(Occurrences(map.GetCell(column, row)->units, &body), 1) << c.name;
        }
    }
}

// At x = -430 the quotient is -25 / 50 = -0.5, which truncates to 0 where rounding down would give
// -1. A result of 0 therefore does not prove that a point is inside the grid, and AddUnit's
// refusal of column 0 covers such points as well.
TEST_F(LevelMapTest, WorldToCellTruncatesTowardZero) {
    int32_t column, row;
    map.WorldToCell({-430.0f, -405.0f, 0.0f}, column, row);  // half a cell before the grid
    EXPECT_EQ(column, 0);
    EXPECT_EQ(row, 0);
    // The x quotient is 50.1 / 50, just past the start of column 1; the y quotient is 454 / 50 =
    // 9.08, so row 9.
    map.WorldToCell({-354.9f, 49.0f, 0.0f}, column, row);
    EXPECT_EQ(column, 1);
    EXPECT_EQ(row, 9);
}

// Slots run from 0 to 7. A drone with a slot outside that range is dropped, not moved to a nearby
// slot, so the two stray calls must leave the lists of slots 0 to 6 empty and slot 7 with its
// single drone.
TEST_F(LevelMapTest, DronesAreFiledByTheirOwnersSlot) {
    CTransform drone = At(0, 0);
    CTransform stray = At(0, 0);
    map.AddDrone(&drone, 7);
    map.AddDrone(&stray, 8);
    map.AddDrone(&stray, -1);
    int32_t column, row;
    map.WorldToCell(drone.position, column, row);
    const LevelMapCell& cell = *map.GetCell(column, row);
    EXPECT_EQ(cell.drones[7].GetCount(), 1);
    for (int slot = 0; slot < 7; ++slot)
        EXPECT_EQ(cell.drones[slot].GetCount(), 0);
}

// The near list includes the cell's own bodies, and its order is fixed: rows from low to high, and
// columns from low to high within a row. The order of the Add calls does not matter across cells.
TEST_F(LevelMapTest, NeighbourListsGatherTheBlockInWalkOrder) {
    // Bodies in a cell, its right neighbour, its lower-left neighbour and two
    // cells away; cell (8, 8) spans x and y from -5 to 45.
    CTransform centre = At(10, 10), right = At(60, 10), lowerLeft = At(-10, -10), far = At(110, 10);
    CTransform element = At(20, 20), drone = At(60, 60);
    map.AddUnit(&centre);
    map.AddUnit(&right);
    map.AddUnit(&lowerLeft);
    map.AddUnit(&far);
    map.AddElement(&element);
    map.AddDrone(&drone, 3);
    map.BuildNeighbourLists();

    const LevelMapCell& cell = *map.GetCell(8, 8);
    // Fatal on a mismatch, because the lines below read entries 0 to 2.
    ASSERT_EQ(cell.nearUnits.GetCount(), 3);
    EXPECT_EQ(cell.nearUnits.GetAt(0), &lowerLeft) << "row below first";
    EXPECT_EQ(cell.nearUnits.GetAt(1), &centre);
    EXPECT_EQ(cell.nearUnits.GetAt(2), &right);
    EXPECT_EQ(Occurrences(cell.nearElements, &element), 1);
    EXPECT_EQ(Occurrences(cell.nearDrones[3], &drone), 1);

    // Filled cells come out in row-major order.
    const std::vector<int32_t>& filled = map.GetFilledCells();
    // The index is row * 16 + column. Here the cells are (7, 7), (8, 8), (9, 8), (10, 8) and (9,
    // 9), giving 119, 136, 137, 138 and 153, although 136 was filed first. The strict comparison
    // also rules out a cell listed twice.
    for (size_t i = 1; i < filled.size(); ++i)
        EXPECT_LT(filled[i - 1], filled[i]);

    map.ClearDynamic();
    EXPECT_TRUE(map.GetFilledCells().empty());
    // The reference taken before clearing is still used here: ClearDynamic empties the cells in
    // place and does not rebuild the grid.
    EXPECT_EQ(cell.filled, 0);
    EXPECT_EQ(cell.units.GetCount(), 0);
    EXPECT_EQ(cell.nearUnits.GetCount(), 0);
    EXPECT_EQ(cell.nearElements.GetCount(), 0);
    EXPECT_EQ(cell.nearDrones[3].GetCount(), 0);
}

// Bodies that keep reaching cells, and kinds of list, that held nothing
// before take no heap block once the map's first frames are past: a cloud of
// 600 bodies, about 17 a cell, wanders over the map a cell a frame, each frame
// filed as another kind (drones of each slot, units, elements). The lists
// still hold what is filed: every body in its own list, each near list its
// block's. The same holds for a map made again, as for a new level.
TEST_F(LevelMapTest, BodiesReachingNewCellsAndKindsTakeNoHeapBlockAfterTheFirstFrames) {
    if (!AllocationProbe::Available())
        GTEST_SKIP() << "counting heap blocks needs the address sanitizer's hook";
    // Drone slots are numbered from 0, so the unit and element kinds must be the two numbers that
    // follow them. With other values a kind would fall through to the drone branch and index past
    // the last slot.
    constexpr int32_t kKinds = LevelMapCell::kDroneSlots + 2;
    constexpr int32_t kSide = 6;  // the cloud's cells a side
    // Two frames cover only the first two kinds and two cloud positions, so every other kind is
    // first used while blocks are being counted. That is what shows that storage is shared between
    // lists and not grown list by list.
    constexpr int32_t kFirstFrames = 2;
    // Allocated before any probe exists and never resized, so it adds nothing to the count and the
    // addresses held by the map stay valid.
    std::vector<CTransform> bodies(600);
    struct Outcome {
        long blocks = 0;        // after the first frames
        int32_t misfiled = 0;   // frames whose lists did not hold what was filed
    };
    // Runs 90 frames on the given map and returns totals instead of asserting inside the loop, so
    // no assertion can take heap blocks while the probe is counting.
    const auto wander = [&](CLevelMap& grid) {
        Outcome outcome;
        // For 16 columns this is 16 - 2 - 6 = 8, so the cloud's first column runs from 1 to 8 and
        // its last reaches 13, inside the interior limit of 14. Rows use the same value, which
        // relies on the map being square.
        const int32_t reach = grid.columns - 2 - kSide;  // origins keeping the cloud inside
        std::optional<AllocationProbe> probe;
        for (int32_t frame = 0; frame < 90; ++frame) {
            if (frame == kFirstFrames)
                probe.emplace();
            const int32_t kind = frame % kKinds;
            const int32_t column0 = 1 + frame % reach, row0 = 1 + (frame / reach) % reach;
            grid.ClearDynamic();
            for (size_t i = 0; i < bodies.size(); ++i) {
                // Bodies are dealt out along the cloud's rows: 600 over 36 cells gives 16 each,
                // with 24 cells taking a 17th. Body 7 goes one column and one row in from the
                // cloud's corner.
                const int32_t column = column0 + int32_t(i) % kSide, row = row0 + int32_t(i) / kSide % kSide;
                // Ranges from 5 to 44, so a body stays at least 5 units from its cell's sides and
                // float rounding cannot push it into the neighbouring cell.
                const float inside = 5.0f + float(i * 7 % 40);
                bodies[i].position = {grid.originX + float(column) * 50.0f + inside,
                                      grid.originY + float(row) * 50.0f + inside, 0.0f};
                if (kind == LevelMapCell::kUnitKind)
                    grid.AddUnit(&bodies[i]);
                else if (kind == LevelMapCell::kElementKind)
                    grid.AddElement(&bodies[i]);
                else
                    grid.AddDrone(&bodies[i], kind);
            }
            grid.BuildNeighbourLists();
            // The reference return type matters: a deduced type would return a copy of the list,
            // and any heap block that copy took would be charged to the map.
            const auto own = [&](const LevelMapCell& cell) -> const NX_CPtrArray& {
                return kind == LevelMapCell::kUnitKind      ? cell.units
                       : kind == LevelMapCell::kElementKind ? cell.elements
                                                            : cell.drones[kind];
            };
            const auto near = [&](const LevelMapCell& cell) -> const NX_CPtrArray& {
                return kind == LevelMapCell::kUnitKind      ? cell.nearUnits
                       : kind == LevelMapCell::kElementKind ? cell.nearElements
                                                            : cell.nearDrones[kind];
            };
            int32_t filed = 0;
            // Exactly the 36 cells of the cloud may be listed. A larger number would mean cells
            // left over from the previous frame.
            bool wrong = grid.GetFilledCells().size() != size_t(kSide * kSide);
            for (const int32_t index : grid.GetFilledCells()) {
                const LevelMapCell& cell = grid.cells[index];
                filed += own(cell).GetCount();
                int32_t block = 0;
                // Filled cells are interior ones, so the eight neighbours always exist and the
                // index arithmetic neither leaves the array nor wraps to another row.
                for (int32_t dy = -1; dy <= 1; ++dy)
                    for (int32_t dx = -1; dx <= 1; ++dx)
                        block += own(grid.cells[index + dy * grid.columns + dx]).GetCount();
                // The near list's length must equal the sum of the own lists in the block. This
                // catches both missed neighbours and entries left from an earlier frame.
                wrong |= near(cell).GetCount() != block;
                for (int32_t i = 0; i < own(cell).GetCount(); ++i) {
                    int32_t column, row;
                    grid.WorldToCell(own(cell).Get<CTransform>(i)->position, column, row);
                    // Recomputes the cell from the body's position, so a body filed under the
                    // wrong index is noticed even when the totals agree.
                    wrong |= row * grid.columns + column != index;
                }
            }
            // A frame counts once however many of its checks fail. The total of filed bodies also
            // catches any that were dropped.
            outcome.misfiled += wrong || filed != int32_t(bodies.size());
        }
        // Read before the final clear and before the caller's assertions, so the count covers only
        // the frames themselves.
        outcome.blocks = probe->Count();
        probe.reset();
        grid.ClearDynamic();
        return outcome;
    };
    const Outcome first = wander(map);
    EXPECT_EQ(first.blocks, 0) << "heap blocks after the first frames";
    EXPECT_EQ(first.misfiled, 0);
    // Gives up the first map before the second is created, so the second run cannot draw on what
    // the first had gathered.
    map.Destroy();
    // The next level's map, larger: its own pool, from nothing.
    CLevelMap again;
    again.Create(-600, -600, 600, 600);
    ASSERT_EQ(again.created, 1u);
    const Outcome second = wander(again);
    EXPECT_EQ(second.blocks, 0) << "heap blocks after the remade map's first frames";
    EXPECT_EQ(second.misfiled, 0);
}

// The map tracks which lists of a cell hold bodies and clears and gathers
// only those: over frames that file every kind (units, elements, drones of
// each slot) in turn around one cell, each frame's lists hold that frame's
// bodies alone, and clearing leaves every list of the block empty.
TEST_F(LevelMapTest, EveryKindIsGatheredAndClearedFrameByFrame) {
    constexpr int32_t kKinds = LevelMapCell::kDroneSlots + 2;  // slots 0..7, units, elements
    const auto own = [](const LevelMapCell& cell, int32_t kind) -> const NX_CPtrArray& {
        return kind == LevelMapCell::kUnitKind ? cell.units : kind == LevelMapCell::kElementKind ? cell.elements
                                                                                                  : cell.drones[kind];
    };
    const auto near = [](const LevelMapCell& cell, int32_t kind) -> const NX_CPtrArray& {
        return kind == LevelMapCell::kUnitKind      ? cell.nearUnits
               : kind == LevelMapCell::kElementKind ? cell.nearElements
                                                    : cell.nearDrones[kind];
    };
    // Cell (8, 8) spans -5..45; its right neighbour 45..95.
    CTransform inCell = At(10, 10), inNeighbour = At(60, 10);
    for (int32_t kind = 0; kind < kKinds; ++kind) {
        SCOPED_TRACE(kind);
        // One body in cell (8, 8) and one in (9, 8): the first cell's own list then holds 1 and
        // its near list 2, which tells gathering apart from plain filing.
        for (CTransform* body : {&inCell, &inNeighbour}) {
            if (kind == LevelMapCell::kUnitKind)
                map.AddUnit(body);
            else if (kind == LevelMapCell::kElementKind)
                map.AddElement(body);
            else
                map.AddDrone(body, kind);
        }
        map.BuildNeighbourLists();
        const LevelMapCell& cell = *map.GetCell(8, 8);
        // Checking all the other kinds as well shows that a body does not leak into another kind's
        // list and that the previous round's kind was really cleared.
        for (int32_t other = 0; other < kKinds; ++other) {
            const int32_t expected = other == kind ? 1 : 0;
            EXPECT_EQ(own(cell, other).GetCount(), expected) << "own list " << other;
            EXPECT_EQ(near(cell, other).GetCount(), 2 * expected) << "near list " << other;
        }
        EXPECT_EQ(Occurrences(near(cell, kind), &inNeighbour), 1);
        map.ClearDynamic();
        // Columns 7 to 10 of row 8 take in both filled cells and the neighbour on either side.
        for (int32_t column = 7; column <= 10; ++column) {
            for (int32_t other = 0; other < kKinds; ++other) {
                const LevelMapCell& cleared = *map.GetCell(column, 8);
                EXPECT_EQ(own(cleared, other).GetCount() + near(cleared, other).GetCount(), 0)
                    << "cell " << column << ", list " << other;
            }
        }
    }
}

// Walls are entered once per level while bodies are filed anew each frame, so clearing must tell
// the two apart. Losing the edges here would leave the following frames without walls.
TEST_F(LevelMapTest, ClearingKeepsTheWalls) {
    CPhysicsSegment edge({0, 0, 0}, {10, 0, 0});
    map.AddHullEdge(&edge);
    CTransform unit = At(10, 10);
    map.AddUnit(&unit);
    map.ClearDynamic();
    EXPECT_GT(map.GetCell(8, 8)->hullEdges.GetCount(), 0);
}

// BuildNeighbourLists gathers for cells that hold bodies; VisitNeighbours does the same on demand
// for one that holds none. A cell already gathered must be left alone, or its near list would hold
// every body twice.
TEST_F(LevelMapTest, VisitNeighboursGathersAnEmptyCellOnce) {
    CTransform left = At(-40, 10), up = At(10, 60);
    map.AddUnit(&left);
    map.AddUnit(&up);
    map.BuildNeighbourLists();
    // Cell (7, 8) holds the left body, and the other one in (8, 9) is also within its block.
    const LevelMapCell& filledCell = *map.GetCell(7, 8);
    const int32_t before = filledCell.nearUnits.GetCount();
    map.VisitNeighbours(7, 8);
    EXPECT_EQ(filledCell.nearUnits.GetCount(), before) << "a filled cell is left as built";

    const LevelMapCell& empty = *map.GetCell(8, 8);
    map.VisitNeighbours(8, 8);
    ASSERT_EQ(empty.nearUnits.GetCount(), 2);
    EXPECT_EQ(empty.nearUnits.GetAt(0), &left);
    EXPECT_EQ(empty.nearUnits.GetAt(1), &up);
    map.VisitNeighbours(8, 8);
    EXPECT_EQ(empty.nearUnits.GetCount(), 2) << "a second visit adds nothing";

    map.VisitNeighbours(0, 8);  // border cells are never visited
    // Coordinates outside the grid must be turned away before they are used as an index.
    map.VisitNeighbours(-5, 99);
    EXPECT_EQ(map.GetCell(0, 8)->filled, 0);

    map.ClearDynamic();
    // No body was ever filed in this cell, yet clearing has to reach it. Otherwise its gathered
    // list would survive into the next frame and the next visit would add nothing new.
    EXPECT_EQ(empty.filled, 0);
    EXPECT_EQ(empty.nearUnits.GetCount(), 0);
}

// The edge runs from column 8 to column 12 on row 8. Each walked cell enters its 3 x 3 block, so
// the band covers columns 7 to 13 and rows 7 to 9, 21 cells in all.
TEST_F(LevelMapTest, HorizontalEdgeLandsOnceInEveryCellOfItsBand) {
    CPhysicsSegment edge({0, 0, 0}, {200, 0, 0});
    map.AddHullEdge(&edge);
    int32_t c0, r, c1, r1;
    map.WorldToCell(edge.position, c0, r);
    map.WorldToCell(edge.End(), c1, r1);
    // Blocks of neighbouring walked cells overlap: this cell is entered from column 8 and again
    // from column 9.
    EXPECT_GT(map.GetCell(c0, r)->hullEdges.GetCount(), 1) << "entered repeatedly before duplicate removal";

    map.RemoveDuplicateEdges();
    std::set<std::pair<int32_t, int32_t>> expected;
    for (int32_t row = r - 1; row <= r + 1; ++row)
        for (int32_t column = c0 - 1; column <= c1 + 1; ++column)
            expected.insert({column, row});
    EXPECT_EQ(CellsHolding(edge, 1), expected);
}

TEST_F(LevelMapTest, EdgesAreWalkedAlongTheirLongerAxis) {
    // A steep edge is walked over rows, one cell per row; a shallow one over
    // columns. Each walked cell enters its 3 x 3 block, so along the walk every
    // line of cells across it holds one run of 3 to 5 cells (3 where the walk
    // goes straight) and the band reaches one line beyond both ends.
    struct Case {
        const char* name;
        Vec3 start, extent;
        bool overRows;
    };
    const Case cases[] = {
        {"steep, rising", {10, -200, 0}, {60, 300, 0}, true},
        {"steep, falling", {70, 100, 0}, {-60, -300, 0}, true},
        {"steep, leaning left", {10, -200, 0}, {-90, 300, 0}, true},
        {"vertical", {10, -200, 0}, {0, 400, 0}, true},
        {"shallow", {-200, 10, 0}, {300, 60, 0}, false},
        {"diagonal", {-100, -100, 0}, {200, 200, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only one map is live at a time. From the second case on this map is already destroyed,
        // and the repeated call has no effect.
        map.Destroy();
        CLevelMap fresh;
        fresh.Create(-350, -350, 350, 350);
        CPhysicsSegment edge(c.start, c.extent);
        fresh.AddHullEdge(&edge);
        fresh.RemoveDuplicateEdges();
        int32_t x0, y0, x1, y1;
        fresh.WorldToCell(edge.position, x0, y0);
        fresh.WorldToCell(edge.End(), x1, y1);
        // An edge may run towards lower coordinates, so the ends are put in order first: the
        // falling case starts in row 10 and ends in row 4.
        const int32_t walkFirst = std::min(c.overRows ? y0 : x0, c.overRows ? y1 : x1);
        const int32_t walkLast = std::max(c.overRows ? y0 : x0, c.overRows ? y1 : x1);
        for (int32_t line = 0; line < 16; ++line) {
            int32_t held = 0, first = -1, last = -1;
            for (int32_t across = 0; across < 16; ++across) {
                const int32_t column = c.overRows ? across : line;
                const int32_t row = c.overRows ? line : across;
                const int32_t count = Occurrences(fresh.GetCell(column, row)->hullEdges, &edge);
                ASSERT_LE(count, 1) << "cell " << column << ", " << row;
                if (count == 1) {
                    held++;
                    last = across;
                    if (first < 0)
                        first = across;
                }
            }
            if (line < walkFirst - 1 || line > walkLast + 1) {
                EXPECT_EQ(held, 0) << "line " << line;
            } else {
                EXPECT_GE(held, 3) << "line " << line;
                // Three consecutive walked cells reach one line, and each may shift sideways by at
                // most one cell. On the diagonal, column 8 is reached from rows 7, 8 and 9, whose
                // blocks span rows 6 to 10, so 5 cells. A vertical edge never shifts, so exactly
                // 3.
                EXPECT_LE(held, c.extent.x == 0 ? 3 : 5) << "line " << line;
                EXPECT_EQ(last - first + 1, held) << "contiguous on line " << line;
            }
        }
        // The walk starts exactly at its first end cell (the far end may be
        // missed by a rounding of the accumulated slope).
        const bool startFirst = (c.overRows ? y0 : x0) == walkFirst;
        const int32_t column = startFirst ? x0 : x1, row = startFirst ? y0 : y1;
        for (int32_t dy = -1; dy <= 1; ++dy)
            for (int32_t dx = -1; dx <= 1; ++dx)
                EXPECT_EQ(Occurrences(fresh.GetCell(column + dx, row + dy)->hullEdges, &edge), 1);
    }
}

TEST_F(LevelMapTest, EdgesBeyondTheGridAreClippedNotWrittenOutside) {
    // Doors may anchor outside the level's bounds; the grid must clip them.
    struct Case {
        const char* name;
        Vec3 start, extent;
        bool touchesGrid;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"ends on the border column", {-400, 0, 0}, {30, 0, 0}, true},
        {"reaches in from far left", {-3000, 10, 0}, {3000, 0, 0}, true},
        {"crosses the whole grid steeply", {0, -5000, 0}, {100, 10000, 0}, true},
        {"wholly outside", {2000, 2000, 0}, {100, 5, 0}, false},
        {"huge coordinates", {-1e30f, 0, 0}, {2e30f, 1, 0}, true},
        {"not a number", {nan, 0, 0}, {10, 10, 0}, false},
    };
    std::vector<CPhysicsSegment> edges;
    // The map keeps the address of each edge across the cases, so the vector must not reallocate;
    // growing it would move the earlier edges and leave stale pointers in the cells.
    edges.reserve(std::size(cases));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        edges.emplace_back(c.start, c.extent);
        map.AddHullEdge(&edges.back());  // out-of-bounds writes would stop ASan here
        map.RemoveDuplicateEdges();
        EXPECT_EQ(!CellsHolding(edges.back(), 1).empty(), c.touchesGrid);
    }
    // Spans columns 0 and 1, as 5 / 50 and 65 / 50 truncate to 0 and 1. Unlike bodies, edges are
    // stored in border cells too. Duplicates are not removed here, so both entries remain visible.
    CPhysicsSegment border({-400, 0, 0}, {60, 0, 0});
    map.AddHullEdge(&border);
    EXPECT_EQ(Occurrences(map.GetCell(0, 8)->hullEdges, &border), 2) << "entered from columns 0 and 1";
}

// A level that is already built keeps its grid and its filed bodies. To change the bounds, Destroy
// has to come first.
TEST_F(LevelMapTest, CreateBuildsTheGridOnce) {
    CTransform unit = At(0, 0);
    map.AddUnit(&unit);
    map.Create(-1000, -1000, 1000, 1000);
    EXPECT_EQ(map.columns, 16) << "a second Create changes nothing";
    EXPECT_EQ(map.GetFilledCells().size(), 1u);
}

TEST_F(LevelMapTest, UnusableBoundsLeaveTheMapNotCreated) {
    TempDir dir;
    SetEngineFolders(dir.path(), dir / "data");
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // One NaN bound, one width of 1e9 that would need about 20 million columns, and one pair whose
    // upper bounds lie below the lower ones.
    const float bounds[][4] = {{nan, 0, 10, 10}, {0, 0, 1e9f, 10}, {100, 100, -100, -100}};
    for (const auto& b : bounds) {
        CLevelMap broken;
        broken.Create(b[0], b[1], b[2], b[3]);
        EXPECT_EQ(broken.created, 0u);
        EXPECT_EQ(broken.cells, nullptr);
        CTransform unit = At(0, 0);
        broken.AddUnit(&unit);  // nothing is filed into a map that was not created
        broken.BuildNeighbourLists();
        EXPECT_TRUE(broken.GetFilledCells().empty());
    }
    SetEngineFolders("", "");
    std::ifstream log(dir / "log.txt");
    std::string line;
    int lines = 0;
    while (std::getline(log, line)) {
        EXPECT_EQ(line, "Failed to create level map");
        ++lines;
    }
    // Each refused Create logs one line, three in all; filing into such a map and building its
    // lists must add none.
    EXPECT_EQ(lines, 3);
}

// After Destroy the global pointer must not refer to the dead grid, and GetCell answers null even
// for coordinates that were valid before, so callers can test the result.
TEST_F(LevelMapTest, DestroyStopsPublishingTheMap) {
    map.Destroy();
    EXPECT_EQ(map.created, 0u);
    EXPECT_EQ(map.cells, nullptr);
    EXPECT_EQ(g_LevelMap, nullptr);
    EXPECT_EQ(map.GetCell(1, 1), nullptr);
    map.Destroy();  // twice is harmless
}

}  // namespace
