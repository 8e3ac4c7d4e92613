/*
 * Answers the overlay's media requests. An image or sound index is mapped to a line of the preset
 * element's list, and that file is opened and sent uncached; icons are served from the loaded icon
 * set with a day's caching. The path is looked up under the settings lock, which is released when
 * media_path returns, so the file is opened without it.
 */
#include "overlay_http/media_routes.h"

#include <optional>

#include "common/text.h"
#include "icons/icon_set.h"
#include "overlay_http/element_entries.h"
#include "overlay_http/media_file.h"

namespace tarvo {

namespace {

std::string lower_extension(std::string_view path) {
    std::size_t slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    std::size_t dot = name.rfind('.');
    // A name with no dot, or one that starts with a dot, such as "README" or ".png", has no
    // extension.
    if (dot == std::string_view::npos || dot == 0) return {};
    // E.g. "/a/b/Photo.JPG" gives "jpg".
    return ascii_lower(name.substr(dot + 1));
}

// Answers the file at `path` with no-store, or 404; called without any lock.
// The file is opened here and sent from its descriptor by the server.
OverlayAnswer answer_file(const std::optional<std::string>& path, std::string_view (*content_type)(std::string_view)) {
    std::optional<MediaFile> file = path ? open_media_file(*path) : std::nullopt;
    // A missing path (no preset, no element or no such line) and a file that will not open both
    // give 404.
    if (!file) return empty_answer(404);
    OverlayAnswer answer;
    answer.status = 200;
    answer.headers = {{"Cache-Control", "no-store"}, {"Content-Type", content_type(*path)}};
    answer.body = std::move(*file);
    return answer;
}

}  // namespace

std::string_view image_content_type(std::string_view path) {
    std::string extension = lower_extension(path);
    if (extension == "png") return "image/png";
    if (extension == "gif") return "image/gif";
    if (extension == "bmp") return "image/bmp";
    if (extension == "svg") return "image/svg+xml";
    if (extension == "webp") return "image/webp";
    // An unknown or missing extension falls back to JPEG, and "jpg" and "jpeg" arrive here too.
    return "image/jpeg";
}

std::string_view sound_content_type(std::string_view path) {
    std::string extension = lower_extension(path);
    if (extension == "ogg") return "audio/ogg";
    if (extension == "wav") return "audio/wav";
    // Anything but ogg or wav is labelled as MPEG audio.
    return "audio/mpeg";
}

std::optional<std::string> media_path(const OverlayHandlerState& state, std::string_view element_id, bool alt,
                                      std::uint64_t index) {
    auto settings = state.settings->lock();
    // The port picks the preset, so each server answers from its own preset's elements.
    const Preset* preset = preset_for_port(*settings, state.port);
    if (preset == nullptr) return std::nullopt;
    auto element = preset->elements.find(std::string(element_id));
    if (element == preset->elements.end()) return std::nullopt;
    // The same split the entries use, so index i here is item i of the page's list; e.g. index 2
    // with two lines gives none.
    std::vector<std::string> lines = content_lines(alt ? element->second.content_alt : element->second.content);
    if (index >= lines.size()) return std::nullopt;
    return std::move(lines[static_cast<std::size_t>(index)]);
}

OverlayAnswer overlay_image(const OverlayHandlerState& state, std::uint64_t index) {
    return answer_file(media_path(state, "images", false, index), image_content_type);
}

OverlayAnswer overlay_sound(const OverlayHandlerState& state, std::string_view kind, std::uint64_t index) {
    // Any kind other than "loss" reads the win list.
    return answer_file(media_path(state, "sounds", kind == "loss", index), sound_content_type);
}

OverlayAnswer overlay_icon(std::string_view id) {
    const GameIcons* icons = loaded_icons();
    std::optional<IconBytes> png = icons ? icon_lookup(*icons, id) : std::nullopt;
    // A missing icon set, an unknown id and bytes that test false all give 404.
    if (!png || !*png) return empty_answer(404);
    OverlayAnswer answer;
    answer.status = 200;
    answer.headers = {{"Cache-Control", "public, max-age=86400"}, {"Content-Type", "image/png"}};
    // The icon set is never changed or freed once it is filled.
    answer.body = LastingBytes{**png};
    return answer;
}

}  // namespace tarvo
