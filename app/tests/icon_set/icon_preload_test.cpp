/*
 * Checks the one-line stdout summary of the icon preload and, end to end, that the preload builds
 * icons from an install found under a Wine prefix and that the overlay server then serves them.
 * The first test feeds icon_preload_line hand-built icons and names. The second calls
 * icon_preload_thread directly on demo game files, so its build ends before the next assertions
 * run. It then reads the process-wide icon set through loaded_icons, unit_name and an HTTP
 * request.
 */
#include "main/icon_preload.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "icons/names_icons_builder.h"
#include "overlay_test_support.h"
#include "support/game_images.h"
#include "support/game_storage.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace tarvo {
namespace {

TEST(IconPreloadLine, OneLineForEachOutcome) {
    ObjectNames names;
    names[{0, ObjectKind::unit}] = {{"hfoo", "Footman"}, {"hpea", "Peasant"}};
    names[{1, ObjectKind::item}] = {{"stwp", "Zwój"}};
    GameIcons icons{"/games/Warcraft III", {{"hfoo", std::make_shared<const std::string>("png")}}};
    // The name count adds every list under every key: 2 unit names plus 1 item name give 3.
    EXPECT_EQ(icon_preload_line(icons, &names), "icons: 1 and 3 names from /games/Warcraft III\n");
    EXPECT_EQ(icon_preload_line(icons, nullptr), "icons: 1 and 0 names from /games/Warcraft III\n");
    EXPECT_EQ(icon_preload_line(make_error("no Warcraft III install found"), nullptr),
              "icons: none \u2014 no Warcraft III install found\n");
}

// The only test that fills the process-wide cells: the thread body's one
// build, found through the Wine prefix, then served by the overlay.
TEST(IconPreload, TheBuiltIconsAreServedAndTheFirstSetStays) {
    test::TempDir temp;
    const std::filesystem::path install =
        std::filesystem::path(temp.path()) / "drive_c" / "Program Files (x86)" / "Warcraft III";
    test::write_game_storage(install, test::demo_game_files());
    // The install is looked up through WINEPREFIX, so pointing it at the temp directory makes the
    // drive_c tree built above the one install found.
    test::ScopedEnv wine("WINEPREFIX", temp.path().c_str());

    test::OverlayServers servers;
    std::uint16_t port = test::free_loopback_port();
    servers.serve({test::preset_on(port)});
    httplib::Result before = test::http_get(port, "/overlay/icon/HFOO");
    ASSERT_TRUE(before);
    EXPECT_EQ(before->status, 404);  // until the build ends

    testing::internal::CaptureStdout();
    icon_preload_thread();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "icons: 5 and 8 names from " + install.string() + "\n");
    ASSERT_NE(loaded_icons(), nullptr);
    EXPECT_FALSE(set_icon_set(std::nullopt));  // the first value stays
    ASSERT_NE(loaded_icons(), nullptr);
    EXPECT_EQ(unit_name(0, "hfoo"), "Footman");
    EXPECT_EQ(unit_name(1, "hfoo"), "Piechur");

    std::optional<IconBytes> png = icon_lookup(*loaded_icons(), "hfoo");
    ASSERT_TRUE(png.has_value());
    // The request uses the upper-case code, yet the body must equal the bytes stored under the
    // lower-case one.
    httplib::Result answer = test::http_get(port, "/overlay/icon/HFOO");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->get_header_value("Content-Type"), "image/png");
    EXPECT_EQ(answer->body, **png);
    EXPECT_EQ(test::decode_reference_png(answer->body).width, 64);
}

}  // namespace
}  // namespace tarvo
