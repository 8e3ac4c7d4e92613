// Storages written to hurt the reader: a file that names one large record
// over and over, and pipes where the storage's files should be.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include <gtest/gtest.h>

#include "casc/casc_storage.h"
#include "support/storage_builder.h"
#include "support/temp_dir.h"

namespace tarvo {
namespace {

using test::StorageBuilder;
using test::TempDir;

TEST(HostileStorage, RepeatedSpanIsCutAtTheFileCap) {
    TempDir temp;
    StorageBuilder builder;
    // One megabyte that compresses to about a kilobyte, named 200 times by one file.
    KeyPrefix span = builder.add_content(std::string(1u << 20, 'x'));
    KeyPrefix root = builder.add_root({{"bomb.bin", std::vector<KeyPrefix>(200, span)}, {"three.bin", {span, span, span}}});
    builder.set_vfs_root(root);
    builder.write(temp.path());
    Result<CascStorage> storage = casc_open(temp.path());
    ASSERT_TRUE(storage) << storage.error();

    constexpr std::size_t kCap = 8u << 20;
    Result<std::string> bomb = casc_read_file(*storage, "Bomb.bin", kCap);
    EXPECT_EQ(bomb.error(), "Bomb.bin: the file decodes to more than 8388608 bytes");
    Result<std::string> three = casc_read_file(*storage, "three.bin", 3u << 20);  // exactly at the cap
    ASSERT_TRUE(three) << three.error();
    EXPECT_EQ(*three, std::string(3u << 20, 'x'));
    EXPECT_FALSE(casc_read_file(*storage, "three.bin", (3u << 20) - 1));

    // Read in pieces, the cap holds over all the file's records alike.
    std::size_t handed_on = 0;
    auto count = [&](std::string_view piece) {
        handed_on += piece.size();
        return Status{};
    };
    EXPECT_EQ(casc_read_file_pieces(*storage, "Bomb.bin", count, kCap).error(),
              "Bomb.bin: the file decodes to more than 8388608 bytes");
    EXPECT_LE(handed_on, kCap);
    handed_on = 0;
    EXPECT_TRUE(casc_read_file_pieces(*storage, "three.bin", count, 3u << 20));
    EXPECT_EQ(handed_on, 3u << 20);
    EXPECT_EQ(casc_read_file_pieces(*storage, "three.bin", count, (3u << 20) - 1).error(),
              "three.bin: the file decodes to more than 3145727 bytes");
    EXPECT_EQ(casc_read_file_pieces(*storage, "none.bin", count).error(), "no such file in the storage: none.bin");
}

// casc_open of a storage where `replaced` is a pipe that nobody writes. When
// the call has not returned after a while, the pipe is opened for writing and
// closed, so that the reader sees its end and the test fails instead of hanging.
Result<CascStorage> open_with_pipe(const std::filesystem::path& install, const std::filesystem::path& replaced) {
    std::filesystem::remove(replaced);
    EXPECT_EQ(::mkfifo(replaced.c_str(), 0600), 0);
    auto opening = std::async(std::launch::async, [&] { return casc_open(install); });
    if (opening.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ADD_FAILURE() << "casc_open waits on the pipe " << replaced;
        int writer = ::open(replaced.c_str(), O_WRONLY);
        if (writer >= 0) ::close(writer);
    }
    return opening.get();
}

TEST(HostileStorage, PipesInPlaceOfStorageFilesAreRefusedAtOnce) {
    TempDir temp;
    std::filesystem::path install = temp.path();
    StorageBuilder builder;
    KeyPrefix file = builder.add_content("content");
    builder.set_vfs_root(builder.add_root({{"a.txt", {file}}}));
    std::filesystem::path data = install / "Data" / "data";

    builder.write(install);
    EXPECT_EQ(open_with_pipe(install, install / ".build.info").error(), "no .build.info: not a regular file");

    std::filesystem::remove(install / ".build.info");  // writing to the pipe would wait for a reader
    builder.write(install);
    std::filesystem::path index;
    for (const auto& entry : std::filesystem::directory_iterator(data)) {
        if (entry.path().extension() == ".idx") index = entry.path();
    }
    ASSERT_FALSE(index.empty());
    EXPECT_EQ(open_with_pipe(install, index).error(), index.string() + ": not a regular file");

    std::filesystem::remove(index);
    builder.write(install);
    ASSERT_TRUE(casc_open(install)) << "the rewritten storage opens";
    EXPECT_EQ(open_with_pipe(install, data / "data.000").error(), (data / "data.000").string() + ": not a regular file");
}

}  // namespace
}  // namespace tarvo
