/*
 * Drives and inspects an X server for window tests over one Xlib connection held in Impl, opened
 * with retries by the constructor and closed by the destructor. A test first finds a window with
 * wait_for_window, which polls the root's children by title, viewability and optionally
 * _NET_WM_PID. It then passes the returned id to the query methods (size, minimum size, icon
 * length, pixel capture) or the input methods (click, pointer move, wheel, resize, close request).
 * Input is synthesized with pointer warps and XSendEvent; methods ending in XSync wait for the
 * server to process their requests, while the others only flush. Protocol errors are swallowed by
 * the installed handler, so a failed request shows up only as a zero or empty result.
 */
#include "x_display.h"

#include <chrono>
#include <stdexcept>
#include <thread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stb_image_write.h>

namespace tarvo::test {

namespace {

// Windows may vanish between listing and asking: such errors are not failures here.
int ignore_errors(Display*, XErrorEvent*) { return 0; }

// Scales the field of `pixel` selected by `mask` to 0..255 by shifting the mask down to its lowest
// set bit. Example: mask 0xF800 shifts by 11 to 0x1F (31); a field of 16 gives 16*255/31 = 131,
// and 31 gives 255. A zero mask returns 0 early, because the shift loop would otherwise never end.
std::uint8_t channel(unsigned long pixel, unsigned long mask) {
    if (mask == 0) return 0;
    int shift = 0;
    while (!(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    return static_cast<std::uint8_t>(((pixel >> shift) & mask) * 255 / mask);
}

}  // namespace

struct XDisplay::Impl {
    Display* display = nullptr;
};

bool Screenshot::save_png(const std::string& path) const {
    // The row stride of width*3 matches the tightly packed rows that grab builds; the result is
    // false when the file cannot be written.
    return stbi_write_png(path.c_str(), width, height, 3, rgb.data(), width * 3) != 0;
}

XDisplay::XDisplay() : impl_(new Impl) {
    // The server resets when its last client leaves, as between two tests; a
    // connection made during the reset is refused, so it is tried again.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Retries every 50 ms for up to 5 seconds before giving up.
    impl_->display = XOpenDisplay(nullptr);
    while (!impl_->display && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        impl_->display = XOpenDisplay(nullptr);
    }
    if (!impl_->display) {
        // Freed by hand because the destructor does not run when a constructor throws.
        delete impl_;
        throw std::runtime_error("no X display");
    }
    // The handler is process-wide and stays installed after this connection is closed.
    XSetErrorHandler(ignore_errors);
}

XDisplay::~XDisplay() {
    XCloseDisplay(impl_->display);
    delete impl_;
}

namespace {

// Reads one 32-bit CARDINAL; a missing property, another type or format, or any count other than
// one gives nullopt. Xlib hands format-32 data back as longs, hence the unsigned long read.
std::optional<long> window_pid(Display* display, Window window) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::optional<long> pid;
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL,
                           &type, &format, &count, &after, &data) == Success &&
        data && count == 1 && format == 32) {
        pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
    }
    if (data) XFree(data);
    return pid;
}

}  // namespace

std::optional<unsigned long> XDisplay::wait_for_window(const std::string& title, std::chrono::milliseconds timeout,
                                                       std::optional<long> pid) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    Display* display = impl_->display;
    // Polls every 50 ms; a timeout of zero or less returns nullopt without looking at any window.
    while (std::chrono::steady_clock::now() < deadline) {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
            std::optional<unsigned long> found;
            // Only direct children of the root are checked, and the first match in the order
            // XQueryTree lists them wins.
            for (unsigned int i = 0; i < count && !found; ++i) {
                char* name = nullptr;
                XWindowAttributes attributes{};
                if (XFetchName(display, children[i], &name) && name) {
                    if (title == name && XGetWindowAttributes(display, children[i], &attributes) &&
                        attributes.map_state == IsViewable && (!pid || window_pid(display, children[i]) == pid)) {
                        found = children[i];
                    }
                    XFree(name);
                }
            }
            if (children) XFree(children);
            if (found) return found;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return std::nullopt;
}

std::pair<int, int> XDisplay::size(unsigned long window) {
    XWindowAttributes attributes{};
    // If the query fails, the zero-initialized attributes make the result (0, 0).
    XGetWindowAttributes(impl_->display, window, &attributes);
    return {attributes.width, attributes.height};
}

SizeHints XDisplay::size_hints(unsigned long window) {
    XSizeHints hints{};
    long supplied = 0;
    SizeHints out;
    // Only the minimum size is read; without the PMinSize flag, min_size stays empty.
    if (XGetWMNormalHints(impl_->display, window, &hints, &supplied) && (hints.flags & PMinSize)) {
        out.min_size = std::make_pair(hints.min_width, hints.min_height);
    }
    return out;
}

std::size_t XDisplay::icon_values(unsigned long window) {
    Atom icon = XInternAtom(impl_->display, "_NET_WM_ICON", False);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    // Asks for up to 1 << 20 values; an absent property comes back with format 0, so 0 is
    // returned. The count covers every value in the property, not the number of images.
    if (XGetWindowProperty(impl_->display, window, icon, 0, 1 << 20, False, XA_CARDINAL, &type, &format, &items,
                           &after, &data) != Success) {
        return 0;
    }
    if (data) XFree(data);
    return format == 32 ? items : 0;
}

Screenshot XDisplay::grab(unsigned long window) {
    auto [width, height] = size(window);
    Screenshot shot;
    XImage* image = XGetImage(impl_->display, window, 0, 0, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    // An unreadable window, for example one not viewable, yields a screenshot with zero size and
    // no pixels.
    if (!image) return shot;
    shot.width = width;
    shot.height = height;
    shot.rgb.reserve(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            unsigned long pixel = XGetPixel(image, x, y);
            shot.rgb.push_back(channel(pixel, image->red_mask));
            shot.rgb.push_back(channel(pixel, image->green_mask));
            shot.rgb.push_back(channel(pixel, image->blue_mask));
        }
    }
    XDestroyImage(image);
    return shot;
}

namespace {

// A press or release of `button` at (x, y), as the server sends it.
void send_button(Display* display, unsigned long window, int type, unsigned int button, int x, int y) {
    XEvent event{};
    event.xbutton.type = type;
    event.xbutton.window = window;
    event.xbutton.root = DefaultRootWindow(display);
    event.xbutton.x = x;
    event.xbutton.y = y;
    event.xbutton.button = button;
    event.xbutton.same_screen = True;
    event.xbutton.time = CurrentTime;
    // A release reports the button as still held in `state`, as the server does for a real
    // release; only Button1 gets this mask here.
    if (type == ButtonRelease && button == Button1) event.xbutton.state = Button1Mask;
    // The event mask matches the event type, so the event goes to clients selecting presses or
    // releases.
    XSendEvent(display, window, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event);
}

}  // namespace

void XDisplay::click(unsigned long window, int x, int y) {
    using namespace std::chrono_literals;
    Display* display = impl_->display;
    // The toolkit reads the pointer only while its window has the focus.
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XWarpPointer(display, None, window, 0, 0, 0, 0, x, y);
    XSync(display, False);
    // Each pause of 300 ms lets the toolkit draw at least one frame after the step, so a click
    // takes about 900 ms.
    std::this_thread::sleep_for(300ms);  // a frame or more sees the pointer there
    for (int type : {ButtonPress, ButtonRelease}) {
        send_button(display, window, type, Button1, x, y);
        XSync(display, False);
        std::this_thread::sleep_for(300ms);
    }
}

void XDisplay::point_at(unsigned long window, int x, int y) {
    Display* display = impl_->display;
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    // The same focus and warp as click, without waiting for a frame afterwards.
    XWarpPointer(display, None, window, 0, 0, 0, 0, x, y);
    XSync(display, False);
}

void XDisplay::wheel_down(unsigned long window, int x, int y) {
    // Button5 is the wheel's downward step; there is no sync or pause, so the caller must wait for
    // its effect.
    for (int type : {ButtonPress, ButtonRelease}) send_button(impl_->display, window, type, Button5, x, y);
    XFlush(impl_->display);
}

void XDisplay::resize(unsigned long window, int width, int height) {
    XResizeWindow(impl_->display, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSync(impl_->display, False);
}

std::string XDisplay::resources() {
    Display* display = impl_->display;
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    std::string text;
    // Accepts up to 1 << 20 values; anything other than 8-bit text, or an absent property, returns
    // an empty string.
    if (XGetWindowProperty(display, DefaultRootWindow(display), XA_RESOURCE_MANAGER, 0, 1 << 20, False, XA_STRING,
                           &type, &format, &items, &after, &data) == Success &&
        data) {
        if (format == 8) text.assign(reinterpret_cast<const char*>(data), items);
        XFree(data);
    }
    return text;
}

void XDisplay::set_resources(const std::string& resources) {
    Display* display = impl_->display;
    Window root = DefaultRootWindow(display);
    // An empty string deletes the property, so resources() afterwards also returns an empty
    // string.
    if (resources.empty()) {
        XDeleteProperty(display, root, XA_RESOURCE_MANAGER);
    } else {
        XChangeProperty(display, root, XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(resources.data()), static_cast<int>(resources.size()));
    }
    XSync(display, False);
}

// Sends the WM_DELETE_WINDOW protocol message that a window manager sends for its close button;
// the client decides whether to close.
void XDisplay::request_close(unsigned long window) {
    Display* display = impl_->display;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With NoEventMask, the event goes to the client that created the window.
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

}  // namespace tarvo::test
