/*
 * Tests how overlay media is found and served: the content type chosen from a path's extension,
 * the checks a file must pass before it is opened, and the image, sound and icon routes answered
 * by a real loopback server. The MediaServer fixture writes files into a temporary directory and
 * serves presets whose element content lists paths one per line. It then fetches them by index
 * with http_get. Media answers are read from disk on each request and marked no-store, while icons
 * come from the process-wide icon set and may be cached for a day.
 */
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "icons/icon_set.h"
#include "overlay_http/media_file.h"
#include "overlay_http/media_routes.h"
#include "overlay_test_support.h"
#include "support/temp_dir.h"

namespace tarvo {
namespace {

using test::free_loopback_port;
using test::http_get;
using test::OverlayServers;
using test::preset_with_content;

// The stream is a temporary that is closed at the end of the statement, so the bytes are on disk
// before the next line opens the file.
void write_file(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// The type comes from the text after the last dot of the last path part, compared without case.
// With no extension, an empty one, a dot file such as ".png", a dot only in a folder name, or an
// unknown byte, the type falls back to image/jpeg or audio/mpeg. With "a.tar.png" only the final
// "png" counts.
TEST(MediaContentTypes, ByExtensionIgnoringCase) {
    const std::pair<const char*, const char*> images[] = {
        {"a.png", "image/png"},          {"/x/b.GIF", "image/gif"},       {"c.bmp", "image/bmp"},
        {"d.Svg", "image/svg+xml"},      {"e.webp", "image/webp"},        {"photo.JPEG", "image/jpeg"},
        {"photo.jpg", "image/jpeg"},     {"photo", "image/jpeg"},         {".png", "image/jpeg"},
        {"/dir/.png", "image/jpeg"},     {"dir.png/photo", "image/jpeg"}, {"a.tar.png", "image/png"},
        {"trailing.", "image/jpeg"},     {"x.p\xffng", "image/jpeg"},     {"https://host/cat.gif", "image/gif"},
    };
    for (auto [path, type] : images) EXPECT_EQ(image_content_type(path), type) << path;
    const std::pair<const char*, const char*> sounds[] = {
        {"a.ogg", "audio/ogg"}, {"b.WAV", "audio/wav"}, {"c.mp3", "audio/mpeg"}, {"d", "audio/mpeg"}, {".ogg", "audio/mpeg"},
    };
    for (auto [path, type] : sounds) EXPECT_EQ(sound_content_type(path), type) << path;
}

// The bytes a descriptor gives from its start.
std::string read_all(const MediaFile& file) {
    std::string bytes;
    char buffer[4096];
    // pread reads at explicit offsets, so the result does not depend on the descriptor's current
    // position. A return of 0 (end) or -1 (error) ends the loop.
    for (off_t offset = 0;;) {
        ssize_t got = ::pread(file.fd(), buffer, sizeof buffer, offset);
        if (got <= 0) break;
        bytes.append(buffer, static_cast<std::size_t>(got));
        offset += got;
    }
    return bytes;
}

// The cap is inclusive: a 3-byte file opens under a cap of 3 and not under a cap of 2. An empty
// file opens with size 0, while folders, missing paths and a FIFO give no file.
TEST(MediaFile, OnlyRegularFilesUnderTheCap) {
    test::TempDir dir;
    write_file(dir.file("small.bin"), std::string("a\0b", 3));
    std::optional<MediaFile> small = open_media_file(dir.file("small.bin"));
    ASSERT_TRUE(small);
    EXPECT_EQ(small->size(), 3u);
    EXPECT_EQ(read_all(*small), std::string("a\0b", 3));
    write_file(dir.file("empty.bin"), "");
    std::optional<MediaFile> empty = open_media_file(dir.file("empty.bin"));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->size(), 0u);
    EXPECT_TRUE(open_media_file(dir.file("small.bin"), 3));
    EXPECT_FALSE(open_media_file(dir.file("small.bin"), 2));
    EXPECT_FALSE(open_media_file(dir.path()));
    EXPECT_FALSE(open_media_file(dir.file("missing.png")));
    ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0600), 0);
    EXPECT_FALSE(open_media_file(dir.file("pipe")));  // and does not wait for a writer
}

// Members are destroyed in reverse order, so `servers` stops every server before `dir` and its
// files are removed.
struct MediaServer : testing::Test {
    test::TempDir dir;
    OverlayServers servers;
    std::uint16_t port = free_loopback_port();

    // A media answer has status 200, the exact bytes, the type from the extension, and no-store,
    // so a replaced file is never taken from a cache.
    void expect_served(const std::string& path, const std::string& bytes, const std::string& type) {
        httplib::Result answer = http_get(port, path);
        ASSERT_TRUE(answer) << path;
        EXPECT_EQ(answer->status, 200) << path;
        EXPECT_EQ(answer->body, bytes) << path;
        EXPECT_EQ(answer->get_header_value("Content-Type"), type) << path;
        EXPECT_EQ(answer->get_header_value("Cache-Control"), "no-store") << path;
    }
    // A 404 carries no body and no Cache-Control header.
    void expect_missing(const std::string& path) {
        httplib::Result answer = http_get(port, path);
        ASSERT_TRUE(answer) << path;
        EXPECT_EQ(answer->status, 404) << path;
        EXPECT_EQ(answer->body, "") << path;
        EXPECT_FALSE(answer->has_header("Cache-Control")) << path;
    }
};

TEST_F(MediaServer, ImagesByTheirIndexInTheList) {
    write_file(dir.file("a.png"), "PNG bytes");
    write_file(dir.file("b.GIF"), "GIF bytes");
    // Spaces around a path are trimmed and the empty line is skipped, so index 0 is a.png and
    // index 1 is b.GIF.
    servers.serve({preset_with_content(port, "images", "  " + dir.file("a.png") + "  \n\n" + dir.file("b.GIF"))});
    expect_served("/overlay/image/0", "PNG bytes", "image/png");
    expect_served("/overlay/image/1", "GIF bytes", "image/gif");
    // A leading plus, also when percent-encoded as %2B, is accepted, so both paths read as index
    // 1.
    expect_served("/overlay/image/+1", "GIF bytes", "image/gif");
    expect_served("/overlay/image/%2B1", "GIF bytes", "image/gif");
    expect_missing("/overlay/image/2");
    // The largest u64 still parses, so an index past the list answers 404 rather than 400.
    expect_missing("/overlay/image/18446744073709551615");

    // A replaced file is served anew: nothing is cached.
    write_file(dir.file("a.png"), "new PNG bytes");
    expect_served("/overlay/image/0", "new PNG bytes", "image/png");
}

TEST_F(MediaServer, FoldersMissingFilesAndAddressesAnswer404) {
    write_file(dir.file("photo"), "JPEG bytes");
    servers.serve({preset_with_content(port, "images",
                                       dir.path() + "\n" + dir.file("missing.png") + "\nhttps://example.test/cat.png\n" +
                                           dir.file("photo"))});
    // A folder, a missing file and an address each still take an index, so the photo stays at 3.
    // It has no extension and goes out as image/jpeg.
    expect_missing("/overlay/image/0");
    expect_missing("/overlay/image/1");
    expect_missing("/overlay/image/2");
    expect_served("/overlay/image/3", "JPEG bytes", "image/jpeg");
}

TEST_F(MediaServer, MissingElementOrPresetAnswers404) {
    write_file(dir.file("a.png"), "PNG bytes");
    servers.serve({preset_with_content(port, "notes", dir.file("a.png"))});
    // The element is "notes", not "images" or "sounds", so neither route finds a list.
    expect_missing("/overlay/image/0");
    expect_missing("/overlay/sound/win/0");
    servers.serve({test::preset_on(port)});  // no elements at all
    expect_missing("/overlay/image/0");
}

TEST_F(MediaServer, SoundsFromTheWinOrTheLossList) {
    write_file(dir.file("win.ogg"), "win sound");
    write_file(dir.file("loss.WAV"), "loss sound");
    write_file(dir.file("loss2.mp3"), "second loss");
    // `content` is the win list and `content_alt` the loss list. A CR LF pair separates lines just
    // as a bare LF does.
    servers.serve({preset_with_content(port, "sounds", dir.file("win.ogg"),
                                       dir.file("loss.WAV") + "\r\n" + dir.file("loss2.mp3"))});
    expect_served("/overlay/sound/loss/0", "loss sound", "audio/wav");
    expect_served("/overlay/sound/loss/1", "second loss", "audio/mpeg");
    // Only the lower-case "loss" picks the loss list. Any other kind, in any case, gets the win
    // list, which has only index 0.
    for (const char* kind : {"win", "Loss", "LOSS", "x"}) {
        expect_served(std::string("/overlay/sound/") + kind + "/0", "win sound", "audio/ogg");
        expect_missing(std::string("/overlay/sound/") + kind + "/1");
    }
}

// The icon set is process-wide and set once, so one test covers before and after.
TEST_F(MediaServer, IconsAppearOnceTheIconSetIsLoaded) {
    servers.serve({test::preset_on(port)});
    expect_missing("/overlay/icon/hfoo");

    GameIcons icons;
    icons.install = "/games/Warcraft III";
    auto footman = std::make_shared<const std::string>("footman png");
    icons.icons["hfoo"] = footman;
    icons.icons["ärger"] = std::make_shared<const std::string>("umlaut png");
    // The first set succeeds.
    ASSERT_TRUE(set_icon_set(std::move(icons)));
    EXPECT_FALSE(set_icon_set(std::nullopt));  // the first one stays
    ASSERT_NE(loaded_icons(), nullptr);

    // Icon names match without regard to case. Unlike media, icon answers may be cached for 86400
    // seconds, one day.
    for (const char* path : {"/overlay/icon/hfoo", "/overlay/icon/HFOO", "/overlay/icon/hFoO"}) {
        httplib::Result answer = http_get(port, path);
        ASSERT_TRUE(answer) << path;
        EXPECT_EQ(answer->status, 200) << path;
        EXPECT_EQ(answer->body, "footman png") << path;
        EXPECT_EQ(answer->get_header_value("Content-Type"), "image/png") << path;
        EXPECT_EQ(answer->get_header_value("Cache-Control"), "public, max-age=86400") << path;
    }
    httplib::Result unicode = http_get(port, "/overlay/icon/%C3%84RGER");  // "ÄRGER", full lower-casing
    ASSERT_TRUE(unicode);
    EXPECT_EQ(unicode->body, "umlaut png");
    // A name that is not in the set answers 404.
    expect_missing("/overlay/icon/hkni");
}

}  // namespace
}  // namespace tarvo
