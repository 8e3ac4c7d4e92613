// Links from the update feed: which addresses count as web addresses, and
// what reaches the desktop's opener (a fake "xdg-open" first on PATH that
// records its arguments).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "gui/web_address.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace tarvo {
namespace {

using namespace std::chrono_literals;

TEST(WebAddress, OnlyAbsoluteHttpAndHttpsWithAHost) {
    struct Case {
        std::string address;
        bool web;
    } cases[] = {
        {"https://tarvo.example/download?v=0.3.1#notes", true},
        {"HTTP://EXAMPLE.org/", true},
        {"http://127.0.0.1:4140/overlay", true},
        {"https://tarvo.example", true},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"//host/path", false},
        {"", false},
        {"https://", false},
        {"https:///path", false},
        {"ftp://files.example/", false},
        {"https:/example.org", false},
        {" https://example.org", false},
        {"https://example.org/a b", false},
        {"https://example.org/\nrm -rf /", false},
        {"https://example.org/\t", false},
        {"https://example.org/\x7f", false},
        {"https://example.org/\u00a0", false},
        {"https://example.org/\u2028", false},
        {"https://example.org/\xff", false},
        {"https://пример.example/путь", true},
    };
    for (const Case& c : cases) EXPECT_EQ(is_web_address(c.address), c.web) << c.address;
}

// A fake opener on PATH that appends "<argument count>" and its arguments,
// one per line, to a record file; or ends with `exit_code`.
class FakeOpener {
public:
    explicit FakeOpener(int exit_code = 0)
        : path_("PATH", (dir_.path() + ":" + std::getenv("PATH")).c_str()),
          record_("TARVO_TEST_OPENED", dir_.file("opened.txt").c_str()) {
        std::string script = dir_.file("xdg-open");
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" >> \"$TARVO_TEST_OPENED\"\nexit "
                              << exit_code << "\n";
        chmod(script.c_str(), 0755);
    }

    // The recorded lines once `lines` are there (or what is there after 10 s).
    std::vector<std::string> wait_for(std::size_t lines) const {
        std::vector<std::string> got;
        for (auto deadline = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < deadline;) {
            got.clear();
            std::ifstream in(dir_.file("opened.txt"));
            for (std::string line; std::getline(in, line);) got.push_back(line);
            if (got.size() >= lines) break;
            std::this_thread::sleep_for(20ms);
        }
        return got;
    }

private:
    test::TempDir dir_;
    test::ScopedEnv path_;
    test::ScopedEnv record_;
};

TEST(WebLink, OnlyWebAddressesReachTheOpenerAsOneArgument) {
    FakeOpener opener;
    for (const char* refused : {"javascript:alert(1)", "file:///etc/passwd", "//host", "", "https://a b.example/",
                                "https://example.org/\nx"}) {
        EXPECT_FALSE(open_web_link(refused)) << refused;
    }
    EXPECT_TRUE(open_web_link("https://tarvo.example/a?b=c&d=$(id)"));
    std::vector<std::string> first = opener.wait_for(2);
    EXPECT_EQ(first, (std::vector<std::string>{"1", "https://tarvo.example/a?b=c&d=$(id)"}));
    EXPECT_TRUE(open_web_link("HTTP://EXAMPLE.org/"));
    EXPECT_EQ(opener.wait_for(4), (std::vector<std::string>{"1", "https://tarvo.example/a?b=c&d=$(id)", "1",
                                                            "HTTP://EXAMPLE.org/"}));
}

// Stderr goes to a file of its own while this lives, so that what a thread
// writes later can be waited for without a moment in which it is not caught.
class StderrToFile {
public:
    StderrToFile() : saved_(::dup(STDERR_FILENO)) {
        const int file = ::open(dir_.file("stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(file, STDERR_FILENO);
        ::close(file);
    }
    ~StderrToFile() {
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }

    // What was written once it holds `wanted` (or what is there after 10 s).
    std::string wait_for(std::string_view wanted) const {
        std::string text;
        for (auto deadline = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < deadline;) {
            std::ifstream in(dir_.file("stderr.txt"));
            text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            if (text.find(wanted) != std::string::npos) break;
            std::this_thread::sleep_for(20ms);
        }
        return text;
    }

private:
    test::TempDir dir_;
    int saved_;
};

TEST(WebLink, AFailedOpenerIsOneLine) {
    {
        FakeOpener opener(3);
        StderrToFile err;
        EXPECT_TRUE(open_web_link("https://tarvo.example/"));
        EXPECT_EQ(err.wait_for("code 3"), "gui: xdg-open ended with code 3\n");
    }
    test::TempDir empty;
    test::ScopedEnv path("PATH", empty.path().c_str());
    testing::internal::CaptureStderr();
    EXPECT_TRUE(open_web_link("https://tarvo.example/"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "gui: cannot start xdg-open: No such file or directory\n");
}

}  // namespace
}  // namespace tarvo
