/*
 * Builds presets for a port, sends GET requests to the loopback servers, and holds the live state,
 * settings and supervisor that the overlay server tests share. serve() writes the presets and then
 * runs one supervisor pass, and that pass is what starts or stops servers. The destructor's pass
 * with no presets stops every server a test started.
 */
#include "overlay_test_support.h"

#include <poll.h>
#include <sys/socket.h>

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

int get_kept_alive(LoopbackSocket& socket, const std::string& path) {
    // A raw HTTP/1.1 request leaves the connection open. 0 means the send failed, no bytes came
    // within 5 s, or the peer closed.
    if (!socket.send_all("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")) return 0;
    std::string answer;
    char buffer[64 * 1024];
    for (;;) {
        std::size_t head_end = answer.find("\r\n\r\n");
        std::size_t length_at = answer.find("Content-Length: ");
        // The answer is done once the head has ended, Content-Length lies inside the head, and the
        // body has that many bytes. For example, a head whose blank line starts at byte 100 with a
        // length of 5 needs 109 bytes.
        if (head_end != std::string::npos && length_at < head_end &&
            answer.size() >= head_end + 4 + std::stoul(answer.substr(length_at + 16))) {
            return raw_status(answer);
        }
        pollfd ready{socket.fd(), POLLIN, 0};
        if (::poll(&ready, 1, 5000) <= 0) return 0;
        ssize_t got = ::recv(socket.fd(), buffer, sizeof buffer, 0);
        if (got <= 0) return 0;
        answer.append(buffer, static_cast<std::size_t>(got));
    }
}

Shared<AppSettings> settings_without_presets() {
    auto settings = make_shared_guarded<AppSettings>();
    // Presets are cleared so that no server starts before a test calls serve.
    settings->lock()->presets.clear();
    return settings;
}

OverlayServers::~OverlayServers() {
    try {
        // A pass with no presets stops the servers. Any exception is swallowed here because a
        // destructor must not throw.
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
