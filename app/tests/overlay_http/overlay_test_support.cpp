#include "overlay_test_support.h"

namespace tarvo::test {

Preset preset_on(std::uint16_t port, std::string name) {
    Preset preset;
    preset.name = std::move(name);
    preset.port = port;
    return preset;
}

Preset preset_with_content(std::uint16_t port, const std::string& id, std::string content, std::string content_alt) {
    Preset preset = preset_on(port);
    ElementSettings element = default_element_settings();
    element.content = std::move(content);
    element.content_alt = std::move(content_alt);
    preset.elements[id] = element;
    return preset;
}

httplib::Result http_get(std::uint16_t port, const std::string& path, const httplib::Headers& headers) {
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(5);
    client.set_read_timeout(5);
    return client.Get(path.c_str(), headers);
}

Shared<AppSettings> settings_without_presets() {
    auto settings = make_shared_guarded<AppSettings>();
    settings->lock()->presets.clear();
    return settings;
}

OverlayServers::~OverlayServers() {
    try {
        serve({});
    } catch (...) {
    }
}

void OverlayServers::set_presets(std::vector<Preset> presets) { settings->lock()->presets = std::move(presets); }

void OverlayServers::serve(std::vector<Preset> presets) {
    set_presets(std::move(presets));
    supervisor.run_pass();
}

}  // namespace tarvo::test
