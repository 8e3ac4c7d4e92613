// Sizes are points at any display scale: at a content scale of 2 the fonts
// are built at twice their point sizes, the style's sizes and the floating
// windows' default sizes double, and a change of scale during the run builds
// the fonts again at the next font step; a scale the window system reports
// badly is made usable.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "gui/window_scale.h"
#include "support/headless_gui.h"
#include "support/temp_dir.h"

namespace tarvo {
namespace {

using test::HeadlessGui;

ImVec2 size_of(const ItemNote& window) { return ImVec2(window.max.x - window.min.x, window.max.y - window.min.y); }

TEST(WindowScale, FontsStyleAndWindowsArePointsTimesTheScale) {
    const ImGuiStyle toolkit_style;
    for (float scale : {1.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        test::TempDir home;
        GuiApp app = test::make_gui_app(home.file("tarvo.db"));
        app.first_run = false;
        app.editor_element = "match_panel";
        app.history_open = true;
        HeadlessGui gui;
        gui.set_content_scale(scale);
        ImGui::GetIO().DisplaySize = ImVec2(1000 * scale, 660 * scale);
        gui.frame(app);
        gui.frame(app);

        for (std::size_t size = 0; size < kAtlasFonts; ++size) {
            EXPECT_EQ(window_font(static_cast<FontSize>(size))->FontSize, kFontPoints[size] * scale);
        }
        const ImGuiStyle& style = ImGui::GetStyle();
        EXPECT_EQ(style.FramePadding.x, toolkit_style.FramePadding.x * scale);
        EXPECT_EQ(style.ItemSpacing.y, toolkit_style.ItemSpacing.y * scale);
        EXPECT_EQ(style.ScrollbarSize, toolkit_style.ScrollbarSize * scale);
        EXPECT_EQ(ui_scale(), scale);

        std::optional<ItemNote> editor = gui.find("Edit — Match_Panel", "window");
        ASSERT_TRUE(editor);
        EXPECT_EQ(size_of(*editor).x, 340 * scale);
        EXPECT_EQ(size_of(*editor).y, 420 * scale);
        std::optional<ItemNote> history = gui.find("Match history", "window");
        ASSERT_TRUE(history);
        EXPECT_EQ(size_of(*history).x, 720 * scale);
        EXPECT_EQ(size_of(*history).y, 420 * scale);
        // Text follows the fonts: the panel's title is as high as its 24-point font.
        std::optional<ItemNote> tarvo = gui.find("tarvo", "text");
        ASSERT_TRUE(tarvo);
        EXPECT_NEAR(tarvo->max.y - tarvo->min.y, 24 * scale, 1);
    }
}

TEST(WindowScale, AChangeOfScaleBuildsTheFontsAgainAndKeepsTheCharactersAdded) {
    test::TempDir home;
    GuiApp app = test::make_gui_app(home.file("tarvo.db"));
    app.first_run = false;
    app.app_settings->lock()->language = Lang::zh_hans;
    app.tag_text = "安娜#1";
    HeadlessGui gui(FontSearch{"", {"/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"}});
    gui.frames_for(app, 0.1);
    ASSERT_TRUE(window_font(FontSize::body)->FindGlyphNoFallback(U'娜'));
    gui.frame(app);
    EXPECT_FALSE(gui.last_frame_rebuilt_fonts());

    gui.set_content_scale(2);  // the window moved to a monitor scaled to 200 %
    gui.frame(app);
    EXPECT_TRUE(gui.last_frame_rebuilt_fonts());
    EXPECT_EQ(window_font(FontSize::body)->FontSize, 32);
    EXPECT_TRUE(window_font(FontSize::body)->FindGlyphNoFallback(U'娜'));
    EXPECT_EQ(ui_scale(), 2);
    gui.frame(app);
    EXPECT_FALSE(gui.last_frame_rebuilt_fonts());
}

TEST(WindowScale, ABadlyReportedScaleIsMadeUsable) {
    struct Case {
        float reported;
        float used;
    } cases[] = {
        {1.0f, 1.0f},
        {1.5f, 1.5f},
        {2.0f, 2.0f},
        {0.0f, 1.0f},
        {-2.0f, 1.0f},
        {std::numeric_limits<float>::quiet_NaN(), 1.0f},
        {std::numeric_limits<float>::infinity(), 1.0f},
        {0.25f, 0.5f},
        {10.0f, 4.0f},
    };
    for (const Case& c : cases) EXPECT_EQ(usable_scale(c.reported), c.used) << c.reported;
}

}  // namespace
}  // namespace tarvo
