#include "gui/window_placement.h"

#include <algorithm>

// The window's place as the toolkit keeps it, before this frame's Begin (the
// public API tells it only from inside the window, when its frame is already
// drawn at the old place).
#include <imgui_internal.h>

namespace tarvo {

void keep_next_window_inside(const char* title, ImVec2 first_pos, ImVec2 first_size) {
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const ImVec2 area_min = viewport->WorkPos;
    const ImVec2 area_size = viewport->WorkSize;
    ImGui::SetNextWindowSizeConstraints(ImVec2(0, 0), area_size);

    const ImGuiWindow* window = ImGui::FindWindowByName(title);
    const ImVec2 pos = window ? window->Pos : first_pos;
    const ImVec2 size(std::min(window ? window->Size.x : first_size.x, area_size.x),
                      std::min(window ? window->Size.y : first_size.y, area_size.y));
    const ImVec2 inside(std::clamp(pos.x, area_min.x, area_min.x + area_size.x - size.x),
                        std::clamp(pos.y, area_min.y, area_min.y + area_size.y - size.y));
    if (!window) {
        ImGui::SetNextWindowPos(inside);
        ImGui::SetNextWindowSize(first_size);
    } else if (inside.x != pos.x || inside.y != pos.y) {
        ImGui::SetNextWindowPos(inside);
    }
}

}  // namespace tarvo
