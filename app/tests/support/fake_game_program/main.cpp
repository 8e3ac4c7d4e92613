// The fake game. Started as
//   <argv0> --parent <pid> [--image <file> [--layout file|header]]
// it maps the image file (whole, or only its header page followed by
// anonymous memory up to SizeOfImage, as Wine loads a program), writes
// "ready <image base> <image size>" and then answers one line per command on
// standard input. Numbers are hexadecimal without "0x"; protections are
// "rw", "r" or "none". Answers are "ok ..." or "error <text>".
//   alloc <size> <protection> [<address>]  -> ok <address>
//   write <address> <hex bytes>            -> ok
//   fill <address> <size> <byte>           -> ok
//   protect <address> <size> <protection>  -> ok
//   free <address> <size>                  -> ok
//   map_shared <size>                      -> ok <address>   (shared anonymous memory)
//   map_file <path>                        -> ok <address>   (a read-only private file mapping)
//   exit <code>                            -> ends with that exit code
// It ends at the end of its input and when its parent ends.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/pe_image.h"

namespace {

constexpr std::size_t kPage = 4096;

bool parse_hex(const std::string& text, std::uint64_t& value) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

bool parse_protection(const std::string& text, int& prot) {
    if (text == "rw") prot = PROT_READ | PROT_WRITE;
    else if (text == "r") prot = PROT_READ;
    else if (text == "none") prot = PROT_NONE;
    else return false;
    return true;
}

std::string hex(std::uint64_t value) {
    char buffer[32];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, 16);
    return std::string(buffer, end);
}

[[noreturn]] void die(const std::string& message) {
    std::cerr << "fake game: " << message << "\n";
    std::exit(2);
}

struct Image {
    std::uint64_t base = 0;
    std::uint64_t size = 0;
};

Image map_image(const std::string& path, const std::string& layout) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) die("cannot open " + path);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_size < static_cast<off_t>(kPage)) die("image file too small");
    auto file_size = static_cast<std::size_t>(info.st_size);
    Image image;
    if (layout == "file") {
        void* p = ::mmap(nullptr, file_size, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
        if (p == MAP_FAILED) die("cannot map the image");
        image = {reinterpret_cast<std::uint64_t>(p), file_size};
    } else if (layout == "header") {
        std::vector<std::uint8_t> header(kPage);
        if (::pread(fd, header.data(), kPage, 0) != static_cast<ssize_t>(kPage)) die("cannot read the header");
        auto size = tarvo::platform::pe_size_of_image(header);
        if (!size || *size < kPage) die("no image size in the header");
        std::size_t length = (*size + kPage - 1) / kPage * kPage;
        void* p = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) die("cannot reserve the image");
        if (::mmap(p, kPage, PROT_READ, MAP_PRIVATE | MAP_FIXED, fd, 0) == MAP_FAILED) die("cannot map the header");
        image = {reinterpret_cast<std::uint64_t>(p), length};
    } else {
        die("unknown layout " + layout);
    }
    ::close(fd);
    return image;
}

std::string run(const std::string& line) {
    std::istringstream in(line);
    std::string command;
    in >> command;
    std::vector<std::string> args;
    for (std::string word; in >> word;) args.push_back(word);
    std::uint64_t a = 0, b = 0, c = 0;
    int prot = 0;
    if (command == "alloc" && (args.size() == 2 || args.size() == 3) && parse_hex(args[0], a) &&
        parse_protection(args[1], prot)) {
        std::uint64_t at = 0;
        if (args.size() == 3 && !parse_hex(args[2], at)) return "error bad address";
        int flags = MAP_PRIVATE | MAP_ANONYMOUS | (at ? MAP_FIXED_NOREPLACE : 0);
        void* p = ::mmap(reinterpret_cast<void*>(at), a, prot, flags, -1, 0);
        if (p == MAP_FAILED) return std::string("error mmap: ") + std::strerror(errno);
        return "ok " + hex(reinterpret_cast<std::uint64_t>(p));
    }
    if (command == "write" && args.size() == 2 && parse_hex(args[0], a) && args[1].size() % 2 == 0) {
        auto* out = reinterpret_cast<std::uint8_t*>(a);
        for (std::size_t i = 0; i < args[1].size(); i += 2) {
            std::uint64_t byte = 0;
            if (!parse_hex(args[1].substr(i, 2), byte)) return "error bad bytes";
            out[i / 2] = static_cast<std::uint8_t>(byte);
        }
        return "ok";
    }
    if (command == "fill" && args.size() == 3 && parse_hex(args[0], a) && parse_hex(args[1], b) &&
        parse_hex(args[2], c)) {
        std::memset(reinterpret_cast<void*>(a), static_cast<int>(c), b);
        return "ok";
    }
    if (command == "protect" && args.size() == 3 && parse_hex(args[0], a) && parse_hex(args[1], b) &&
        parse_protection(args[2], prot)) {
        if (::mprotect(reinterpret_cast<void*>(a), b, prot) != 0) return std::string("error ") + std::strerror(errno);
        return "ok";
    }
    if (command == "free" && args.size() == 2 && parse_hex(args[0], a) && parse_hex(args[1], b)) {
        if (::munmap(reinterpret_cast<void*>(a), b) != 0) return std::string("error ") + std::strerror(errno);
        return "ok";
    }
    if (command == "map_shared" && args.size() == 1 && parse_hex(args[0], a)) {
        void* p = ::mmap(nullptr, a, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) return std::string("error ") + std::strerror(errno);
        return "ok " + hex(reinterpret_cast<std::uint64_t>(p));
    }
    if (command == "map_file" && args.size() == 1) {
        int fd = ::open(args[0].c_str(), O_RDONLY | O_CLOEXEC);
        struct stat info {};
        if (fd < 0 || ::fstat(fd, &info) != 0 || info.st_size == 0) return "error cannot open " + args[0];
        void* p = ::mmap(nullptr, static_cast<std::size_t>(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        ::close(fd);
        if (p == MAP_FAILED) return std::string("error ") + std::strerror(errno);
        return "ok " + hex(reinterpret_cast<std::uint64_t>(p));
    }
    if (command == "exit" && args.size() == 1 && parse_hex(args[0], a)) {
        std::cout.flush();
        std::_Exit(static_cast<int>(a));
    }
    return "error unknown command: " + line;
}

}  // namespace

int main(int argc, char** argv) {
    std::string image_path, layout = "file";
    std::uint64_t parent = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string option = argv[i];
        if (option == "--parent") parent = std::strtoull(argv[i + 1], nullptr, 10);
        else if (option == "--image") image_path = argv[i + 1];
        else if (option == "--layout") layout = argv[i + 1];
        else die("unknown option " + option);
    }
    // End with the test that started us, even when it is killed.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (parent != 0 && static_cast<std::uint64_t>(::getppid()) != parent) return 0;

    Image image;
    if (!image_path.empty()) image = map_image(image_path, layout);
    std::cout << "ready " << hex(image.base) << " " << hex(image.size) << std::endl;
    for (std::string line; std::getline(std::cin, line);) {
        std::cout << run(line) << std::endl;
    }
    return 0;
}
