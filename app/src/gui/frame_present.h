// The end of every window's frame: the toolkit's draw lists into the window's
// framebuffer, which is then shown. Window thread, its context current.
#pragma once

struct GLFWwindow;

namespace tarvo {

// Call after ImGui::Render().
void present_frame(GLFWwindow* window);

}  // namespace tarvo
