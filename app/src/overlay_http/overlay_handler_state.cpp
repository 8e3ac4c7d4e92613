/*
 * Finds a server's preset by a linear scan of the settings' presets, stopping at the first match.
 */
#include "overlay_http/overlay_handler_state.h"

namespace tarvo {

const Preset* preset_for_port(const AppSettings& settings, std::uint16_t port) {
    for (const Preset& preset : settings.presets) {
        if (preset.port == port) return &preset;
    }
    return nullptr;
}

}  // namespace tarvo
