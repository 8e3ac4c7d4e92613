#include "gui/run_gui.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include "common/fatal.h"
#include "common/standard_streams.h"
#include "common/utf8.h"
#include "gui/app_update.h"
#include "gui/fonts/font_texture.h"
#include "gui/fonts/glyph_demand.h"
#include "gui/fonts/window_fonts.h"
#include "gui/frame_present.h"
#include "gui/window_icon.h"
#include "gui/window_scale.h"

namespace tarvo {

namespace {

// Vsync is not honoured everywhere (a virtual display ignores it): frames are
// never closer than this. After input a few frames follow at that pace, so that
// hover and press states settle before the window waits again.
constexpr double kMinFrameSeconds = 1.0 / 60.0;
constexpr int kFramesAfterInput = 3;

// What the callbacks fill; the window thread alone touches it.
struct WindowEvents {
    std::string last_error = "unknown error";
    int input_count = 0;
    std::vector<std::string> dropped_paths;
};

WindowEvents g_events;

void on_glfw_error(int, const char* description) {
    if (description) g_events.last_error = description;
}

[[noreturn]] void window_failed(const std::string& reason) { fatal("failed to start the window: " + reason); }

float content_scale(GLFWwindow* window) {
    float x = 1, y = 1;
    glfwGetWindowContentScale(window, &x, &y);
    return usable_scale(x);
}

// The least inner size, in pixels at the window's scale.
void limit_window_size(GLFWwindow* window, float scale) {
    glfwSetWindowSizeLimits(window, static_cast<int>(kMinimumWindowPoints.width * scale),
                            static_cast<int>(kMinimumWindowPoints.height * scale), GLFW_DONT_CARE, GLFW_DONT_CARE);
}

// Installed before the toolkit's backend, which calls them after its own.
void count_input_events(GLFWwindow* window) {
    glfwSetCursorPosCallback(window, [](GLFWwindow*, double, double) { ++g_events.input_count; });
    glfwSetMouseButtonCallback(window, [](GLFWwindow*, int, int, int) { ++g_events.input_count; });
    glfwSetScrollCallback(window, [](GLFWwindow*, double, double) { ++g_events.input_count; });
    glfwSetKeyCallback(window, [](GLFWwindow*, int, int, int, int) { ++g_events.input_count; });
    glfwSetCharCallback(window, [](GLFWwindow*, unsigned int) { ++g_events.input_count; });
    glfwSetWindowSizeCallback(window, [](GLFWwindow*, int, int) { ++g_events.input_count; });
    // On a monitor of another scale: the limits now, the fonts and style at the next font step.
    glfwSetWindowContentScaleCallback(window, [](GLFWwindow* moved, float, float) {
        ++g_events.input_count;
        limit_window_size(moved, content_scale(moved));
    });
    glfwSetDropCallback(window, [](GLFWwindow*, int count, const char** paths) {
        ++g_events.input_count;
        for (int i = 0; i < count; ++i) g_events.dropped_paths.push_back(decode_utf8_lossy(paths[i]));
    });
}

GLFWwindow* open_window() {
    glfwSetErrorCallback(on_glfw_error);
    if (!glfwInit()) window_failed(g_events.last_error);
    // Shown only once its first frame is drawn (run_gui): until then it would
    // stand blank while the fonts are built. The initial size is in points:
    // the toolkit multiplies it by the monitor's content scale.
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_SCALE_TO_MONITOR, GLFW_TRUE);
    GLFWwindow* window =
        glfwCreateWindow(kInitialWindowPoints.width, kInitialWindowPoints.height, "tarvo", nullptr, nullptr);
    if (!window) window_failed(g_events.last_error);
    limit_window_size(window, content_scale(window));
    std::vector<unsigned char> icon = window_icon_pixels();
    GLFWimage image{kWindowIconSize, kWindowIconSize, icon.data()};
    glfwSetWindowIcon(window, 1, &image);
    glfwMakeContextCurrent(window);
    glfwSwapInterval(1);
    count_input_events(window);
    return window;
}

void start_toolkit(GLFWwindow* window) {
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // the toolkit stores nothing
    io.LogFilename = nullptr;
    ImGui::StyleColorsDark();
    if (!ImGui_ImplGlfw_InitForOpenGL(window, true) || !ImGui_ImplOpenGL3_Init("#version 130") ||
        !ImGui_ImplOpenGL3_CreateDeviceObjects()) {
        window_failed("the OpenGL 3 renderer could not start");
    }
    // The renderer made a texture of the toolkit's default font with its
    // other objects; the window's fonts have their own (FontTexture).
    ImGui_ImplOpenGL3_DestroyFontsTexture();
}

// Whether the context can show a one-byte texture as white with alpha: OpenGL 3.3 swizzles.
bool swizzles_textures(GLFWwindow* window) {
    const int major = glfwGetWindowAttrib(window, GLFW_CONTEXT_VERSION_MAJOR);
    const int minor = glfwGetWindowAttrib(window, GLFW_CONTEXT_VERSION_MINOR);
    return major > 3 || (major == 3 && minor >= 3);
}

void stop_toolkit(GLFWwindow* window) {
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
    glfwDestroyWindow(window);
    glfwTerminate();
}

// Waits for the next frame: at once while frames follow input, else until
// input arrives or the frame's repaint delay passes; never sooner than the
// frame rate allows.
class FramePacer {
public:
    void wait(std::chrono::milliseconds repaint_after) {
        if (frames_left_ > 0) {
            glfwPollEvents();
            --frames_left_;
        } else {
            glfwWaitEventsTimeout(std::chrono::duration<double>(repaint_after).count());
        }
        if (g_events.input_count != input_seen_) {
            input_seen_ = g_events.input_count;
            frames_left_ = kFramesAfterInput;
        }
        double since_last = glfwGetTime() - last_frame_;
        if (since_last < kMinFrameSeconds) {
            std::this_thread::sleep_for(std::chrono::duration<double>(kMinFrameSeconds - since_last));
        }
        last_frame_ = glfwGetTime();
    }

private:
    int frames_left_ = kFramesAfterInput;
    int input_seen_ = 0;
    double last_frame_ = 0;
};

// The largest texture side of the context's renderer; 0 when it does not say.
int texture_limit() {
    GLint pixels = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &pixels);
    return pixels;
}

void draw_frame(GLFWwindow* window, GuiApp& app, WindowFonts& fonts, FontTexture& texture, FrameContext& frame) {
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    update_fonts(app, fonts, atlas, content_scale(window));
    texture.update(fonts.cache(), atlas);
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    ImGui::NewFrame();
    frame.dropped_paths = std::move(g_events.dropped_paths);
    g_events.dropped_paths.clear();
    app_update(app, frame);
    ImGui::Render();
    // Characters this frame met wait for their glyphs: the next frame shows them.
    if (fonts.has_work() || fonts.demand().has_new()) frame.repaint_after = std::chrono::milliseconds(0);
    present_frame(window);
}

}  // namespace

void run_gui(const AppFactory& create_app) {
    GLFWwindow* window = open_window();
    start_toolkit(window);
    GuiApp app = create_app();
    WindowFonts fonts(font_search_from_environment(), [](const std::string& line) { write_stderr_line(line); });
    fonts.set_texture_limit(texture_limit());
    set_glyph_demand(&fonts.demand());
    {
        FontTexture texture(window, swizzles_textures(window));
        FramePacer pacer;
        FrameContext frame;
        draw_frame(window, app, fonts, texture, frame);
        glfwShowWindow(window);  // drawn again at once: what an unmapped window showed is not kept
        while (!glfwWindowShouldClose(window)) {
            const double store_started = glfwGetTime();
            between_frames(app);
            const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::duration<double>(glfwGetTime() - store_started));
            pacer.wait(std::max(frame.repaint_after - spent, std::chrono::milliseconds(0)));
            draw_frame(window, app, fonts, texture, frame);
        }
    }
    set_glyph_demand(nullptr);
    stop_toolkit(window);
}

}  // namespace tarvo
