// An army read whose process ends while it reads keeps nothing it read.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <memory>

#include <gtest/gtest.h>

#include "reader_fixture.h"
#include "support/army_scenarios.h"

namespace tarvo {
namespace {

// Reads come from the image, as if another process answered at the pid, while
// the process behind the handle (a forked child) is killed at the n-th read.
class EndingMemory final : public ProcessMemory {
public:
    EndingMemory(std::unique_ptr<ProcessMemory> image, std::size_t kill_at) : image_(std::move(image)), kill_at_(kill_at) {
        child_ = ::fork();
        if (child_ == 0) {
            ::pause();
            ::_exit(0);
        }
        int error = 0;
        handle_ = platform::ProcessHandle::open(static_cast<std::uint32_t>(child_), error);
    }
    ~EndingMemory() override { end(); }

    ReadOutcome read(std::uint64_t address, std::span<std::uint8_t> out) const override {
        if (++reads_ == kill_at_) end();
        return image_->read(address, out);
    }
    std::vector<platform::RegionInfo> regions() const override { return image_->regions(); }
    bool still_running() const override { return image_->still_running(); }
    std::uint64_t module_base() const override { return image_->module_base(); }
    std::uint32_t module_size() const override { return image_->module_size(); }
    const platform::ProcessHandle* process_handle() const override { return handle_ ? &*handle_ : nullptr; }

    bool opened() const { return child_ > 0 && handle_.has_value(); }

private:
    void end() const {
        if (child_ <= 0 || ended_) return;
        ended_ = true;
        ::kill(child_, SIGKILL);
        ::waitpid(child_, nullptr, 0);
    }

    std::unique_ptr<ProcessMemory> image_;
    std::size_t kill_at_;
    pid_t child_ = -1;
    std::optional<platform::ProcessHandle> handle_;
    mutable std::atomic<std::size_t> reads_{0};
    mutable bool ended_ = false;
};

// Puts the memory behind the reader's client; returns false when the child could not be opened.
bool end_at_read(test::ImageReader& reader, std::size_t kill_at) {
    auto memory = std::make_unique<EndingMemory>(std::move(reader.client.handle), kill_at);
    const bool opened = memory->opened();
    reader.client.handle = std::move(memory);
    return opened;
}

TEST(LivenessPass, AReadWhoseProcessEndsKeepsNothing) {
    test::ImageReader expected(test::two_player_world());
    const std::vector<PlayerArmy> armies = expected.read();
    ASSERT_FALSE(armies.empty());

    // The process keeps running: the read is the image's read.
    test::ImageReader running(test::two_player_world());
    ASSERT_TRUE(end_at_read(running, 0));
    EXPECT_EQ(running.read(), armies);

    // The process ends during the first read: no armies, and nothing learnt
    // about the registry or the layout stays.
    test::ImageReader first(test::two_player_world());
    ASSERT_TRUE(end_at_read(first, 20));
    EXPECT_TRUE(first.read().empty());
    EXPECT_FALSE(first.state.registry_node);
    EXPECT_FALSE(first.state.layout);
    EXPECT_TRUE(first.state.cached_armies.empty());

    // The process ends during a later read: the layout found before stays, the
    // cached armies go.
    test::ImageReader later(test::two_player_world());
    ASSERT_EQ(later.read(), armies);
    const UnitLayout layout = *later.state.layout;
    ASSERT_TRUE(end_at_read(later, 5));
    EXPECT_TRUE(later.read_later().empty());
    EXPECT_EQ(later.state.layout, layout);
    EXPECT_TRUE(later.state.cached_armies.empty());
}

}  // namespace
}  // namespace tarvo
