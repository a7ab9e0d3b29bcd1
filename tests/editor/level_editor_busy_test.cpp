// Label: threads (the loading thread draws the editor's busy objects); ThreadSanitizer runs these tests.
// The editor's busy screen: the loading screen's art, drawn by the loading
// thread while a long operation keeps the main thread from its frames.
#include <gtest/gtest.h>

#include "editor/level_editor.h"
#include "engine/core/engine.h"
#include "engine/core/loading_thread.h"
#include "engine/render/graphic_object.h"
#include "engine/render/renderer.h"
#include "game/resource_manager.h"
#include "platform/gfx/null/null_device.h"
#include "tests/game/level_fixture.h"
#include "tests/game/level_fixture_editor.h"

namespace {

class LevelEditorBusyTest : public LevelTest {};

TEST_F(LevelEditorBusyTest, TheLoadingThreadDrawsTheBusyArtOnlyBetweenBeginAndEndBusy) {
    StartRenderer();
    auto* device = dynamic_cast<GfxNullDevice*>(renderer->GetDevice());
    ASSERT_NE(device, nullptr) << "headless: the null back-end";
    CResourceManager resources;
    CLevelEditor& editor = MakeEditor();

    CGraphicObject* const back = editor.busyObjects[0];
    CGraphicObject* const animation = editor.busyObjects[1];
    ASSERT_NE(back, nullptr);
    ASSERT_NE(animation, nullptr);
    EXPECT_EQ(back->mesh, GetResourceMesh(kMeshBlack));
    EXPECT_EQ(animation->animation, GetResourceAnimation(kAnimationLoading));
    ASSERT_NE(back->mesh, nullptr) << "a rectangle with nothing to draw";
    ASSERT_NE(animation->mesh, nullptr) << "an animation with nothing to draw";
    EXPECT_EQ(back->layer, 10000.0f);
    EXPECT_EQ(animation->layer, 10001.0f);
    EXPECT_EQ(editor.busyList.GetCount(), 2);
    for (const CGraphicObject* object : {back, animation})
        EXPECT_EQ(object->visible, 0u) << "hidden until the editor is busy";
    EXPECT_EQ(engine->loadingRecord, nullptr);

    const uint32_t scenesBefore = device->scenes;
    editor.BeginBusy();
    for (const CGraphicObject* object : {back, animation})
        EXPECT_EQ(object->visible, 1u);
    ASSERT_NE(engine->loadingRecord, nullptr) << "the loading thread runs";
    EXPECT_EQ(engine->loadingRecord->objects, &editor.busyList);
    editor.EndBusy();

    EXPECT_EQ(engine->loadingRecord, nullptr) << "the loading thread stopped";
    EXPECT_EQ(engine->loadingThread, nullptr);
    for (const CGraphicObject* object : {back, animation})
        EXPECT_EQ(object->visible, 0u);
    // The thread draws once before it first looks at its stop flag.
    EXPECT_GT(device->scenes, scenesBefore);
}

}  // namespace
