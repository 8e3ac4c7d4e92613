/*
 * Each frame is cleared to opaque black at the framebuffer's current pixel size, and then the
 * toolkit's draw data is rendered on top and shown.
 */
#include "gui/frame_present.h"

#include <GLFW/glfw3.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

namespace tarvo {

void present_frame(GLFWwindow* window) {
    int width = 0, height = 0;
    // The size is in pixels, which can differ from the window size under content scaling.
    glfwGetFramebufferSize(window, &width, &height);
    glViewport(0, 0, width, height);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    glfwSwapBuffers(window);
}

}  // namespace tarvo
