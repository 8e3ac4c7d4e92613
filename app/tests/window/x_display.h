// The test's side of the X display: finding the program's window, reading
// what it told the window manager, grabbing its pixels and closing it the way
// a window manager does.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarvo::test {

struct Screenshot {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;  // row by row from the top

    // Saves it as PNG; false on failure.
    bool save_png(const std::string& path) const;
};

struct SizeHints {
    std::optional<std::pair<int, int>> min_size;
};

class XDisplay {
public:
    XDisplay();  // the display of $DISPLAY; throws when there is none
    ~XDisplay();
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    // The first mapped top-level window with this title, waiting up to
    // `timeout`; with `pid`, only one of that process (_NET_WM_PID).
    std::optional<unsigned long> wait_for_window(const std::string& title, std::chrono::milliseconds timeout,
                                                 std::optional<long> pid = std::nullopt);

    std::pair<int, int> size(unsigned long window);
    SizeHints size_hints(unsigned long window);
    // The number of 32-bit values of the window's _NET_WM_ICON property.
    std::size_t icon_values(unsigned long window);
    Screenshot grab(unsigned long window);
    // Gives the window the input focus, moves the pointer to (x, y) inside it
    // and presses and releases the left button there.
    void click(unsigned long window, int x, int y);
    // Gives the window the focus and moves the pointer there, at once.
    void point_at(unsigned long window, int x, int y);
    // One step of the wheel down at (x, y), at once.
    void wheel_down(unsigned long window, int x, int y);
    // Resizes it, as a window manager does when the user drags its edge.
    void resize(unsigned long window, int width, int height);
    // Sends WM_DELETE_WINDOW, as a window manager's close button does.
    void request_close(unsigned long window);

    // The resources that programs read when they connect (what xrdb loads:
    // "Xft.dpi:\t192\n" asks for a display scale of 2), and setting them;
    // the empty text removes them.
    std::string resources();
    void set_resources(const std::string& resources);

private:
    struct Impl;
    Impl* impl_;
};

// The display's resources set for a scope, as they were after it.
class ScopedResources {
public:
    ScopedResources(XDisplay& display, const std::string& resources)
        : display_(display), before_(display.resources()) {
        display_.set_resources(resources);
    }
    ~ScopedResources() { display_.set_resources(before_); }
    ScopedResources(const ScopedResources&) = delete;
    ScopedResources& operator=(const ScopedResources&) = delete;

private:
    XDisplay& display_;
    std::string before_;
};

}  // namespace tarvo::test
