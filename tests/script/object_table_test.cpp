/*
 * Checks the table that finds script objects by name and scope. Some tests file objects by hand in
 * a bare table, others let objects register with an engine as they are constructed. Among objects
 * with the same name and scope the earliest registered wins, and the scope is read from the object
 * at lookup time. A version number tells holders of a name's slot when to fetch it again.
 */
#include "script/object_table.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "script/script_var.h"
#include "tests/script/script_fixture.h"

namespace {

// Objects outside any engine, filed by hand.
class Loose : public NX_CScriptObject {
public:
    // Without an engine nothing registers the object, so a test decides when it is filed. The
    // scope belongs to the base class and is therefore assigned in the body.
    Loose(const std::string& name, uint32_t scope) : NX_CScriptObject(nullptr, "Loose", name) { scriptScope = scope; }
    std::string Execute(const std::string&, const NX_CPtrArray&) override { return "ok"; }
};

std::vector<std::string> Order(const ScriptObjectTable& table) {
    std::vector<std::string> names;
    for (int32_t i = 0; i < table.GetCount(); ++i)
        names.push_back(table.GetAt(i)->scriptName + "/" + std::to_string(table.GetAt(i)->scriptScope));
    return names;
}

}  // namespace

TEST(ScriptObjectTable, FirstOfANameAndScopeInRegistrationOrder) {
    ScriptObjectTable table;
    // a1 and a2 share name and scope, so registration order alone separates them; a3 differs by
    // scope.
    Loose a1("a", 0), b("b", 0), a2("a", 0), a3("a", 5), c("c", 0);
    for (Loose* object : {&a1, &b, &a2, &a3, &c})
        table.Add(object);
    EXPECT_EQ(table.Find("a", 0), &a1);
    EXPECT_EQ(table.Find("a", 5), &a3);
    EXPECT_EQ(table.Find("a", 6), nullptr);
    EXPECT_EQ(table.Find("A", 0), nullptr) << "case matters";

    table.Remove(&a1);
    EXPECT_EQ(table.Find("a", 0), &a2) << "the next one in registration order";
    EXPECT_EQ(Order(table), (std::vector<std::string>{"b/0", "a/0", "a/5", "c/0"})) << "the others keep their order";
    table.Add(&a1);
    EXPECT_EQ(table.Find("a", 0), &a2) << "registered again, it comes last";
    EXPECT_EQ(Order(table), (std::vector<std::string>{"b/0", "a/0", "a/5", "c/0", "a/0"}));

    // Creators set the scope after registration; lookups read it then.
    b.scriptScope = 9;
    EXPECT_EQ(table.Find("b", 0), nullptr);
    EXPECT_EQ(table.Find("b", 9), &b);
}

TEST(ScriptObjectTable, VersionMovesWithEveryChangeAndSlotsFollow) {
    ScriptObjectTable table;
    Loose a("a", 0);
    const uint64_t empty = table.Version();
    EXPECT_EQ(table.Slot("a"), nullptr);
    table.Add(&a);
    EXPECT_NE(table.Version(), empty);
    const ScriptObjectTable::NameSlot* slot = table.Slot("a");
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(ScriptObjectTable::FindIn(slot, 0), &a);
    const uint64_t added = table.Version();
    // The slot fetched above is not used past this point: the name's last object is gone, and the
    // changed version says so.
    table.Remove(&a);
    EXPECT_NE(table.Version(), added);
    EXPECT_EQ(table.Slot("a"), nullptr) << "a name nobody carries leaves the hash";
    table.Remove(&a);  // not registered: nothing happens
    EXPECT_EQ(table.GetCount(), 0);
}

TEST(ScriptObjectTable, CountsVariablesByTag) {
    TestScriptEngine engine;
    // The engine may hold variables of its own, so the counts are compared with this starting
    // value.
    const int32_t modules = engine.CountVariables();
    auto* first = new NX_CScriptVar(&engine, "x", "1");
    new NX_CScriptVar(&engine, "y", "2");
    EXPECT_EQ(engine.CountVariables(), modules + 2);
    delete first;
    EXPECT_EQ(engine.CountVariables(), modules + 1);
    // The reset also removes y, which nothing here deletes, and whatever was counted at the start.
    engine.ResetScripts(1);
    EXPECT_EQ(engine.CountVariables(), 0);
}

TEST_F(ScriptFixture, ManyObjectsOfOneNameFindTheirScope) {
    // A local in every thread's scope beside one global: each lookup finds
    // its own, and the global is the first of scope 0 however many locals
    // came before it.
    std::vector<std::unique_ptr<ProbeObject>> locals;
    for (uint32_t scope = 1; scope <= 200; ++scope) {
        locals.push_back(std::make_unique<ProbeObject>(&engine, "v"));
        // The constructor has already registered the object by now, so its scope changes while it
        // is in the table.
        locals.back()->scriptScope = scope;
    }
    ProbeObject global(&engine, "v");
    for (uint32_t scope = 1; scope <= 200; ++scope)
        EXPECT_EQ(engine.FindObject("v", scope), locals[scope - 1].get());
    EXPECT_EQ(engine.FindObject("v", 0), &global);
    // A scope without an object of that name gives null, not the global one; falling back to scope
    // 0 is left to the caller.
    EXPECT_EQ(engine.FindObject("v", 201), nullptr);
}
