// Menus on the renderer's null back-end: the meshes, textures, effects and
// draw order of what a page shows, and that nothing outlives the menu.
#include "engine/render/effect.h"
#include "engine/render/render_mesh.h"
#include "engine/render/texture.h"
#include "tests/engine/gui/gui_fixture.h"
#include "tests/engine/render/render_fixture.h"

namespace {

// Stands on the renderer's fixture instead of GuiTest and brings just the font, cursor and menu it
// needs. No sound or click volume is set, as nothing is pressed here.
class GuiRenderTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        // Both pictures are 8 x 8, hence the 64 pixel values each.
        WriteContainer({{"textures\\GUI\\menushadow.tga", MakeTga(8, 8, std::vector<uint32_t>(64, 0x80000000))},
                        {"textures\\GUI\\menubox.tga", MakeTga(8, 8, std::vector<uint32_t>(64, 0xFFFFFFFF))}});
        StartRenderer();
    }
    void TearDown() override {
        // The menu's meshes and objects were made with this renderer, so they have to go while it
        // still runs.
        menu.reset();
        RenderTest::TearDown();
    }

    FakeFont font;
    MenuCursor cursor;
    std::unique_ptr<CMenu> menu;
};

}  // namespace

TEST_F(GuiRenderTest, APageDrawsFramesWithTheirTexturesAndEffectsInLayers) {
    // Both counts are taken before the menu exists; the end of the test compares against them.
    const int32_t meshesBefore = g_RenderMeshCount;
    const int32_t objectsBefore = g_GraphicObjectCount;
    CTexture* box = renderer->GetTexture("textures\\GUI\\menubox.tga");
    ASSERT_NE(box, nullptr);
    MenuDesc desc;
    desc.cursor = &cursor;
    // A one-frame fade lets the single UpdateMenu below bring the page to a fade of 1.
    desc.style.fadeFrames = 1;
    desc.style.font = &font;
    desc.style.backgroundTexture = box;
    desc.style.knobTexture = box;
    desc.style.shadow = 1;
    // Each channel gets a different value, so a mix-up of red and blue would show in the checks on
    // the background.
    desc.style.colour[0] = 0.5f;
    desc.style.colour[1] = 0.25f;
    desc.style.colour[2] = 1.0f;
    menu = std::make_unique<CMenu>(desc);
    MenuPageDesc pageDesc;
    pageDesc.id = 1;
    CMenuPage* page = new CMenuPage(pageDesc, menu.get());
    menu->AddPage(page);
    MenuPanelDesc panelDesc;
    panelDesc.size = {300.0f, 200.0f, 0.0f};
    panelDesc.columns = 1;
    // Three items in one column of two rows leave one row over, which is what makes the panel need
    // its scroll knob.
    panelDesc.visibleRows = 2;
    CMenuPanel* panel = new CMenuPanel(panelDesc, page);
    page->AddPanel(panel);
    for (int i = 0; i < 3; ++i) {
        MenuItemDesc item;
        std::snprintf(item.text, sizeof item.text, "Item %d", i);
        panel->AddItem(new CMenuItem(item, panel));
    }
    menu->UpdatePages();
    menu->ShowPage(1);
    UpdateMenu(*menu, 0);
    ASSERT_EQ(page->fade, 1.0f);

    const CMenuItem& first = *panel->items->Get<CMenuItem>(0);
    ASSERT_NE(first.backgroundMesh, nullptr);
    EXPECT_EQ(first.backgroundMesh->triangleCount, 18u);
    EXPECT_EQ(first.backgroundMesh->texture, box);
    EXPECT_EQ(first.backgroundMesh->vertexFormat, kGfxFvfPosTex);
    ASSERT_NE(first.background->effect, nullptr);
    EXPECT_EQ(first.background->effect->id, kEffectIdColorize);
    EXPECT_EQ(first.background->colorRed, 0.5f);
    EXPECT_EQ(first.background->colorBlue, 1.0f);
    EXPECT_EQ(first.background->overlay, 1u);
    ASSERT_NE(panel->shadowMesh, nullptr);
    // The style only switches the shadow on and names no texture for it; the panel finds this one
    // itself, which is why SetUp puts it in the container.
    EXPECT_STREQ(panel->shadowMesh->texture->name, "textures\\GUI\\menushadow.tga");
    EXPECT_EQ(panel->shadow->effect->id, kEffectIdAlpha);
    ASSERT_NE(panel->knobMesh, nullptr);
    EXPECT_EQ(panel->knob->effect->id, kEffectIdColorize);

    // The overlay pass draws the shadow first, then the items and scroll
    // parts above it; the third item, scrolled out, is not drawn.
    renderer->BuildDrawLists(*engine->objectList);
    std::vector<const CGraphicObject*> overlay(renderer->GetOverlayList(),
                                               renderer->GetOverlayList() + renderer->GetOverlayCount());
    ASSERT_EQ(overlay.size(), 4u) << "shadow, two item backgrounds, knob (no arrow mesh given)";
    EXPECT_EQ(overlay[0], panel->shadow);
    EXPECT_EQ(overlay[0]->layer, panel->drawOrder);
    // Starts at 1 because entry 0 is the shadow, one layer lower than the rest.
    for (size_t i = 1; i < overlay.size(); ++i)
        EXPECT_EQ(overlay[i]->layer, panel->drawOrder + 1.0f);
    EXPECT_EQ(std::count(overlay.begin(), overlay.end(), panel->items->Get<CMenuItem>(2)->background), 0);

    // Reset here rather than in TearDown so that the counts can be read while the renderer is
    // still alive.
    menu.reset();
    EXPECT_EQ(g_GraphicObjectCount, objectsBefore);
    // A mesh waiting in releaseMeshes still counts as existing, so the queue's length is taken off
    // first. Graphic objects have no such allowance: they must be gone at once.
    EXPECT_EQ(g_RenderMeshCount - renderer->releaseMeshes->GetCount(), meshesBefore)
        << "every mesh is deleted or waits for the next drawn frame";
}
