// Starts the fake game program for integration tests: a child process named
// like the game ("Warcraft III.exe" at the end of argv[0]) that maps a
// generated image file of that name and places the bytes a test asks for.
//
// The fake ends when this object is destroyed, when its standard input ends,
// and when the thread that started it ends (so start it from the test's own
// thread). Every failure to talk to it throws std::runtime_error.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pe_writer.h"
#include "temp_dir.h"

namespace tarvo::test {

enum class ImageLayout {
    whole_file,   // the whole image file is mapped
    header_page,  // the header page from the file, the rest anonymous (as Wine does)
};

struct FakeGameOptions {
    // The file name of the image file and the last component of argv[0].
    std::string exe_name = "Warcraft III.exe";
    // The whole argv[0]; by default the image file's path. A Windows path
    // ("C:\\Games\\Warcraft III\\Warcraft III.exe") looks like a client under Wine.
    std::optional<std::string> argv0;
    // The folder that keeps the image file (created when missing); by default
    // a temporary folder of the fake's own. An install folder here makes the
    // client look like the installed game.
    std::optional<std::string> image_dir;
    bool map_image = true;
    ImageLayout layout = ImageLayout::whole_file;
    PeImageOptions image;
};

enum class Protection { read_write, read_only, none };

class FakeGame {
public:
    explicit FakeGame(FakeGameOptions options = {});
    FakeGame(const FakeGame&) = delete;
    FakeGame& operator=(const FakeGame&) = delete;
    ~FakeGame();

    std::uint32_t pid() const { return static_cast<std::uint32_t>(pid_); }
    // The image file on disk; its base and size in the fake (0 when not mapped).
    const std::string& image_path() const { return image_path_; }
    std::uint64_t image_base() const { return image_base_; }
    std::uint64_t image_size() const { return image_size_; }

    // Anonymous private memory of `size` bytes (zeroed), at `at` when given.
    std::uint64_t allocate(std::size_t size, Protection protection = Protection::read_write, std::uint64_t at = 0);
    // The memory must be writable (allocate read-write, write, then protect).
    void write(std::uint64_t address, std::span<const std::uint8_t> bytes);
    void write_u32(std::uint64_t address, std::uint32_t value);
    void write_u64(std::uint64_t address, std::uint64_t value);
    void write_cstring(std::uint64_t address, std::string_view text);  // the text and a zero byte
    void fill(std::uint64_t address, std::size_t size, std::uint8_t value);
    void protect(std::uint64_t address, std::size_t size, Protection protection);
    void release(std::uint64_t address, std::size_t size);
    // Shared anonymous memory, and a read-only private mapping of a file.
    std::uint64_t map_shared(std::size_t size);
    std::uint64_t map_file(const std::string& path);

    // Ends the fake with an exit code and waits until it is gone.
    void exit_and_wait(int code = 0);

private:
    // Sends one command and returns the words after "ok".
    std::vector<std::string> command(const std::string& line);
    void stop();

    TempDir dir_;
    std::string image_path_;
    pid_t pid_ = -1;
    FILE* to_game_ = nullptr;
    FILE* from_game_ = nullptr;
    std::uint64_t image_base_ = 0;
    std::uint64_t image_size_ = 0;
};

}  // namespace tarvo::test
