/*
 * Checks how an engine names, registers, finds and lets go of script objects. Probe objects come
 * and go around the fixture's engine, which already has its two modules registered and answers
 * lookups by name and scope. The last test makes an engine of its own, because there the engine
 * has to die before the object.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/script/script_fixture.h"

TEST_F(ScriptFixture, GeneratedNamesSkipTakenOnes) {
    ProbeObject first(&engine, "");
    ProbeObject second(&engine, "");
    EXPECT_EQ(first.scriptName, "seObject1");
    EXPECT_EQ(second.scriptName, "seObject2");
    ProbeObject squatter(&engine, "seObject3");
    ProbeObject local(&engine, "seObject4");
    local.scriptScope = 7;  // a local name does not block a global one
    // The name seObject3 is taken globally and passed over; seObject4 is taken only in scope 7, so
    // it is free for an object of scope 0.
    ProbeObject third(&engine, "");
    EXPECT_EQ(third.scriptName, "seObject4");
}

TEST_F(ScriptFixture, RegistrationFollowsLifetime) {
    ProbeObject loose(nullptr, "loose");
    EXPECT_EQ(engine.FindObject("loose", 0), nullptr) << "no engine, never found";
    EXPECT_EQ(loose.scriptName, "loose");
    {
        ProbeObject a(&engine, "same");
        ProbeObject b(&engine, "same");
        EXPECT_EQ(engine.FindObject("same", 0), &a) << "first match wins";
        EXPECT_EQ(engine.FindObject("Same", 0), nullptr) << "case matters";
    }
    EXPECT_EQ(engine.FindObject("same", 0), nullptr);
    // The loose object never counted, and both inner ones left with their block.
    EXPECT_EQ(engine.GetObjectCount(), 2) << "only the two modules are left";
}

TEST_F(ScriptFixture, ScopeSeparatesLocalFromGlobal) {
    ProbeObject global(&engine, "x");
    ProbeObject local(&engine, "x");
    local.scriptScope = 3;
    EXPECT_EQ(engine.FindObject("x", 0), &global);
    EXPECT_EQ(engine.FindObject("x", 3), &local);
    // The scope must match exactly: a lookup in scope 4 does not fall back to the global of that
    // name.
    EXPECT_EQ(engine.FindObject("x", 4), nullptr);
}

TEST_F(ScriptFixture, EngineRegistersItsModules) {
    NX_CScriptObject* essentials = engine.FindObject("se", 0);
    NX_CScriptObject* math = engine.FindObject("math", 0);
    ASSERT_NE(essentials, nullptr);
    ASSERT_NE(math, nullptr);
    EXPECT_EQ(essentials->scriptTag, "SMESS");
    EXPECT_EQ(math->scriptTag, "SMMATH");
    EXPECT_EQ(engine.GetObjectAt(0), essentials) << "essentials first, then math";
    EXPECT_EQ(engine.GetObjectAt(1), math);
}

TEST_F(ScriptFixture, BaseFormatsAnswerError) {
    // The formats switch is off by default, so the test engine passes these calls on to its base
    // class.
    EXPECT_EQ(engine.FormatScore(5), "error");
    EXPECT_EQ(engine.FormatTime(5, 1), "error");
}

TEST(ScriptEngineLifetime, ObjectsOutlivingTheEngineLetGo) {
    ProbeObject* survivor;
    {
        TestScriptEngine engine;
        survivor = new ProbeObject(&engine, "survivor");
    }
    EXPECT_EQ(survivor->scriptEngine, nullptr);
    delete survivor;  // must not reach the dead engine
}
