#include "overlay_test_support.h"

#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tarvo::test {

namespace {

// Binds a loopback socket to a port of the kernel's choice; returns the port.
std::uint16_t bind_any_port(int fd) {
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) throw std::runtime_error("bind failed");
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

}  // namespace

std::uint16_t free_loopback_port() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    std::uint16_t port = bind_any_port(fd);
    ::close(fd);
    return port;
}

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

PortHolder::PortHolder() : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    port_ = bind_any_port(fd_);
    ::listen(fd_, 4);
}

PortHolder::~PortHolder() { ::close(fd_); }

}  // namespace tarvo::test
