/*
 * Runs its own GLFW window, ImGui context and OpenGL backend to show one message with a Close
 * button, and tears all of it down before returning. open_notice_window sets up GLFW and the
 * hidden window. load_font builds an atlas covering the default ranges plus the message's own
 * characters. draw_notice lays out one full-viewport frame. show_notice_window owns the order:
 * context, scale, font, backends, an input-driven loop, then shutdown.
 */
#include "gui/notice_window.h"

#include <span>
#include <vector>

#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include "gui/fonts/embedded_font.h"
#include "gui/frame_present.h"
#include "gui/window_icon.h"
#include "gui/window_scale.h"

namespace tarvo {

namespace {

constexpr const char* kNoticeTitle = "tarvo";
constexpr WindowSize kNoticePoints{520, 130};
constexpr float kTextPoints = 16.0f;
// Without input the window waits this long between frames.
constexpr double kIdleSeconds = 0.25;

GLFWwindow* open_notice_window() {
    glfwSetErrorCallback(nullptr);  // no display is not an error here
    if (!glfwInit()) return nullptr;
    // Shown once its first frame is drawn, at its size in points.
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
    glfwWindowHint(GLFW_SCALE_TO_MONITOR, GLFW_TRUE);
    // Width and height are in points; with scale-to-monitor set, GLFW enlarges the window on a
    // high-density monitor.
    GLFWwindow* window = glfwCreateWindow(kNoticePoints.width, kNoticePoints.height, kNoticeTitle, nullptr, nullptr);
    if (!window) {
        // Terminated here because the caller gets null and never reaches the cleanup in
        // show_notice_window.
        glfwTerminate();
        return nullptr;
    }
    std::vector<unsigned char> icon = window_icon_pixels();
    GLFWimage image{kWindowIconSize, kWindowIconSize, icon.data()};
    glfwSetWindowIcon(window, 1, &image);
    glfwMakeContextCurrent(window);
    glfwSwapInterval(1);
    return window;
}

// The message is outside text (a folder's name): the font holds whatever of
// it DejaVu Sans has.
void load_font(const std::string& message, float scale) {
    ImGuiIO& io = ImGui::GetIO();
    ImFontGlyphRangesBuilder builder;
    builder.AddRanges(io.Fonts->GetGlyphRangesDefault());
    builder.AddText(message.c_str());
    ImVector<ImWchar> ranges;  // read by the build below only
    builder.BuildRanges(&ranges);
    ImFontConfig config;
    // The TTF bytes belong to the embedded font, so the atlas must not free them; the const_cast
    // only satisfies the non-const parameter.
    config.FontDataOwnedByAtlas = false;
    std::span<const unsigned char> bytes = dejavu_sans_bytes();
    io.Fonts->AddFontFromMemoryTTF(const_cast<unsigned char*>(bytes.data()), static_cast<int>(bytes.size()),
                                   kTextPoints * scale, &config, ranges.Data);
    // Must run while ranges is in scope, since the font config only points into that array.
    io.Fonts->Build();
}

// One frame; true when the user asked to close.
bool draw_notice(const std::string& message) {
    bool close = false;
    ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->Pos);
    ImGui::SetNextWindowSize(viewport->Size);
    ImGui::Begin("##notice", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
    // A wrap position of 0 wraps at the window's right edge, so a long message stays within the
    // fixed width.
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(message.c_str());
    ImGui::PopTextWrapPos();
    const char* label = "Close";
    ImVec2 button(ImGui::CalcTextSize(label).x + points(32), 0);
    // Puts the button at the bottom right, one window padding in from both edges.
    ImGui::SetCursorPos(ImVec2(ImGui::GetWindowWidth() - button.x - ImGui::GetStyle().WindowPadding.x,
                               ImGui::GetWindowHeight() - ImGui::GetFrameHeight() -
                                   ImGui::GetStyle().WindowPadding.y));
    close = ImGui::Button(label, button);
    // Enter or Escape pressed while the notice has focus closes it just as the button does.
    close |= ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter)) ||
             ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape));
    ImGui::End();
    return close;
}

}  // namespace

bool show_notice_window(const std::string& message) {
    GLFWwindow* window = open_notice_window();
    if (!window) return false;
    float scale_x = 1, scale_y = 1;
    glfwGetWindowContentScale(window, &scale_x, &scale_y);
    // Only the horizontal content scale is used, passed through usable_scale before it sizes the
    // style and the font.
    const float scale = usable_scale(scale_x);

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // the toolkit stores nothing
    io.LogFilename = nullptr;
    apply_ui_scale(scale);
    load_font(message, scale);
    // `&&` skips the OpenGL init when the GLFW backend fails; started then gates both the loop and
    // the backend shutdown.
    bool started = ImGui_ImplGlfw_InitForOpenGL(window, true) && ImGui_ImplOpenGL3_Init("#version 130");

    bool shown = false;
    while (started && !glfwWindowShouldClose(window)) {
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplGlfw_NewFrame();
        ImGui::NewFrame();
        if (draw_notice(message)) glfwSetWindowShouldClose(window, GLFW_TRUE);
        ImGui::Render();
        present_frame(window);
        if (!shown) {
            // Drawn again at once: what a window showed before it was mapped is not kept.
            glfwShowWindow(window);
            shown = true;
            // continue skips the wait, so the second draw follows at once.
            continue;
        }
        // Sleeps until input arrives or the timeout passes, so an idle notice redraws four times a
        // second rather than at the display rate.
        glfwWaitEventsTimeout(kIdleSeconds);
    }

    if (started) {
        ImGui_ImplOpenGL3_Shutdown();
        ImGui_ImplGlfw_Shutdown();
    }
    ImGui::DestroyContext();
    glfwDestroyWindow(window);
    glfwTerminate();
    return started;
}

}  // namespace tarvo
