/*
 * Drives a separate fake game program for tests. The constructor writes a PE image file, starts
 * the program with pipes on its standard input and output, and waits for its ready line. After
 * that, each method sends one text command and expects a line starting with "ok", whose remaining
 * words go back to the caller. Addresses, sizes and values travel as lowercase hex without a
 * prefix. stop() closes both streams and kills and reaps the process; the destructor and a failed
 * start both call it.
 */
#include "fake_game.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <cstring>
#include <sstream>
#include <stdexcept>

#ifndef TARVO_FAKE_GAME_PATH
#error "TARVO_FAKE_GAME_PATH must name the fake game program"
#endif

namespace tarvo::test {

namespace {

const char* protection_word(Protection p) {
    switch (p) {
        case Protection::read_write: return "rw";
        case Protection::read_only: return "r";
        case Protection::none: return "none";
    }
    // An out-of-range Protection value falls back to "rw".
    return "rw";
}

std::string hex(std::uint64_t value) {
    char buffer[32];
    // The value is written in base 16 with no prefix: 255 becomes "ff".
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, 16);
    return std::string(buffer, end);
}

std::uint64_t parse_hex(const std::string& text) {
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    // Empty text or any trailing non-hex character throws, and the message names the text the fake
    // sent.
    if (ec != std::errc() || end != text.data() + text.size()) throw std::runtime_error("fake game sent " + text);
    return value;
}

std::vector<std::string> words_of(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

std::string read_line(FILE* in) {
    std::string line;
    // At end of file the partial or empty line is returned, so a fake that has ended gives no
    // words.
    for (int c; (c = std::fgetc(in)) != EOF && c != '\n';) line.push_back(static_cast<char>(c));
    return line;
}

}  // namespace

FakeGame::FakeGame(FakeGameOptions options) {
    // A write to a fake that has ended must fail, not end the test process.
    ::signal(SIGPIPE, SIG_IGN);
    if (options.image_dir) {
        std::filesystem::create_directories(*options.image_dir);
        image_path_ = *options.image_dir + "/" + options.exe_name;
    } else {
        image_path_ = dir_.file(options.exe_name);
    }
    write_binary_file(image_path_, build_pe_image(options.image));

    // argv0 can replace the program name the fake sees; --parent passes this process's pid.
    std::vector<std::string> args{options.argv0.value_or(image_path_), "--parent", std::to_string(::getpid())};
    if (options.map_image) {
        args.insert(args.end(), {"--image", image_path_, "--layout",
                                 options.layout == ImageLayout::whole_file ? "file" : "header"});
    }
    std::vector<char*> argv;
    // argv holds pointers into args, so args must stay alive until execv.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    int to_child[2], from_child[2];
    // O_CLOEXEC keeps the pipe ends out of the exec'd program, except the two dup2 copies, which
    // do not carry the flag.
    if (::pipe2(to_child, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    if (::pipe2(from_child, O_CLOEXEC) != 0) {
        ::close(to_child[0]);
        ::close(to_child[1]);
        throw std::runtime_error("pipe failed");
    }
    pid_ = ::fork();
    if (pid_ == 0) {
        // Only async-signal-safe calls between fork and exec.
        ::dup2(to_child[0], 0);
        ::dup2(from_child[1], 1);
        ::execv(TARVO_FAKE_GAME_PATH, argv.data());
        ::_exit(127);
    }
    ::close(to_child[0]);
    ::close(from_child[1]);
    // The child's ends are closed first, so a fake that dies gives end of file on from_game_
    // rather than a hang.
    if (pid_ < 0) {
        ::close(to_child[1]);
        ::close(from_child[0]);
        throw std::runtime_error("fork failed");
    }
    to_game_ = ::fdopen(to_child[1], "w");
    from_game_ = ::fdopen(from_child[0], "r");
    // Blocks until the fake prints "ready <image base> <image size>" in hex.
    std::vector<std::string> ready = words_of(read_line(from_game_));
    if (ready.size() != 3 || ready[0] != "ready") {
        stop();
        throw std::runtime_error("the fake game did not start");
    }
    image_base_ = parse_hex(ready[1]);
    image_size_ = parse_hex(ready[2]);
}

FakeGame::~FakeGame() { stop(); }

void FakeGame::stop() {
    if (to_game_ != nullptr) std::fclose(to_game_);
    if (from_game_ != nullptr) std::fclose(from_game_);
    to_game_ = from_game_ = nullptr;
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        // Setting pid_ to -1 makes a later stop(), such as the one in the destructor, skip the
        // kill.
        pid_ = -1;
    }
}

std::vector<std::string> FakeGame::command(const std::string& line) {
    if (to_game_ == nullptr) throw std::runtime_error("the fake game has ended");
    if (std::fputs((line + "\n").c_str(), to_game_) < 0 || std::fflush(to_game_) != 0) {
        throw std::runtime_error("the fake game does not listen");
    }
    std::vector<std::string> answer = words_of(read_line(from_game_));
    if (answer.empty() || answer[0] != "ok") {
        // The line is cut to 80 characters because a write command carries every byte as two hex
        // digits.
        throw std::runtime_error("fake game: " + line.substr(0, 80) + " -> " +
                                 (answer.empty() ? std::string("no answer") : answer[0]));
    }
    answer.erase(answer.begin());
    return answer;
}

std::uint64_t FakeGame::allocate(std::size_t size, Protection protection, std::uint64_t at) {
    std::string line = "alloc " + hex(size) + " " + protection_word(protection);
    // An at of 0 leaves the choice of address to the fake.
    if (at != 0) line += " " + hex(at);
    return parse_hex(command(line).at(0));
}

void FakeGame::write(std::uint64_t address, std::span<const std::uint8_t> bytes) {
    // An empty write sends no command at all.
    if (bytes.empty()) return;
    std::string line = "write " + hex(address) + " ";
    static constexpr char kDigits[] = "0123456789abcdef";
    for (std::uint8_t b : bytes) {
        // The high nibble comes first: byte 0x0A becomes "0a".
        line.push_back(kDigits[b >> 4]);
        line.push_back(kDigits[b & 0xF]);
    }
    command(line);
}

void FakeGame::write_u32(std::uint64_t address, std::uint32_t value) {
    std::uint8_t b[4];
    // Bytes go out little-endian: 0x11223344 is sent as 44 33 22 11.
    for (int i = 0; i < 4; ++i) b[i] = static_cast<std::uint8_t>(value >> (8 * i));
    write(address, b);
}

void FakeGame::write_u64(std::uint64_t address, std::uint64_t value) {
    std::uint8_t b[8];
    for (int i = 0; i < 8; ++i) b[i] = static_cast<std::uint8_t>(value >> (8 * i));
    write(address, b);
}

void FakeGame::write_cstring(std::uint64_t address, std::string_view text) {
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    // The trailing zero byte ends the C string in the fake.
    bytes.push_back(0);
    write(address, bytes);
}

void FakeGame::fill(std::uint64_t address, std::size_t size, std::uint8_t value) {
    command("fill " + hex(address) + " " + hex(size) + " " + hex(value));
}

void FakeGame::protect(std::uint64_t address, std::size_t size, Protection protection) {
    command("protect " + hex(address) + " " + hex(size) + " " + protection_word(protection));
}

void FakeGame::release(std::uint64_t address, std::size_t size) { command("free " + hex(address) + " " + hex(size)); }

std::uint64_t FakeGame::map_shared(std::size_t size) { return parse_hex(command("map_shared " + hex(size)).at(0)); }

std::uint64_t FakeGame::map_file(const std::string& path) { return parse_hex(command("map_file " + path).at(0)); }

void FakeGame::exit_and_wait(int code) {
    if (to_game_ == nullptr) return;
    // Unlike command(), this reads no answer: the fake exits on its own and waitpid reaps it.
    // Clearing pid_ before stop() keeps stop from sending SIGKILL to a pid that has already been
    // reaped.
    std::fputs(("exit " + hex(static_cast<std::uint64_t>(code)) + "\n").c_str(), to_game_);
    std::fflush(to_game_);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
    stop();
}

}  // namespace tarvo::test
