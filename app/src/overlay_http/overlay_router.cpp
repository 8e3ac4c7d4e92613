/*
 * Turns one decoded request into an answer. answer_overlay_request checks the Host first, then
 * match_route sorts the path into a route by exact path or prefix, and the method decides whether
 * the route is read, refused with 405 or rejected. route_read parses the path parameters and hands
 * them to the page, snapshot or media routes, turning a parameter error into a 400 that carries
 * the parser's text. Any exception a route throws is caught by the single try in
 * answer_overlay_request.
 */
#include "overlay_http/overlay_router.h"

#include <exception>
#include <string>

#include "common/standard_streams.h"
#include "overlay_http/media_routes.h"
#include "overlay_http/overlay_snapshot.h"
#include "overlay_http/page/overlay_page.h"
#include "overlay_http/request_host.h"
#include "overlay_http/route_params.h"

namespace tarvo {

namespace {

// Route::none is the default of RouteMatch and stands for any path no route has.
enum class Route { none, page, data, image, icon, sound };

struct RouteMatch {
    Route route = Route::none;
    // Views into the request's path, so they are valid only as long as that path is.
    std::string_view first;   // the parameters, each one path segment
    std::string_view second;
};

// One non-empty segment without "/", the whole of `text`.
bool is_segment(std::string_view text) { return !text.empty() && text.find('/') == std::string_view::npos; }

// Only the shape is checked here, not the values: "/overlay/image/3" and "/overlay/image/abc" both
// match the image route, while "/overlay/image/", "/overlay/image/3/x" and "/overlay/" match
// nothing, because the comparisons are exact.
RouteMatch match_route(std::string_view path) {
    if (path == "/overlay") return {Route::page, {}, {}};
    if (path == "/overlay/data") return {Route::data, {}, {}};
    for (auto [prefix, route] : {std::pair{std::string_view("/overlay/image/"), Route::image},
                                 std::pair{std::string_view("/overlay/icon/"), Route::icon}}) {
        // The two prefixes differ, so the order of the list does not matter.
        if (path.starts_with(prefix) && is_segment(path.substr(prefix.size()))) {
            return {route, path.substr(prefix.size()), {}};
        }
    }
    constexpr std::string_view kSound = "/overlay/sound/";
    if (path.starts_with(kSound)) {
        std::string_view rest = path.substr(kSound.size());
        // The first slash splits kind from index: "/overlay/sound/win/2" gives "win" and "2";
        // "/overlay/sound/win/2/3" fails because "2/3" holds a slash, and "/overlay/sound//2"
        // fails because the kind is empty.
        std::size_t slash = rest.find('/');
        if (slash != std::string_view::npos && is_segment(rest.substr(0, slash)) && is_segment(rest.substr(slash + 1))) {
            return {Route::sound, rest.substr(0, slash), rest.substr(slash + 1)};
        }
    }
    return {};
}

OverlayAnswer overlay_page() {
    OverlayAnswer answer;
    answer.status = 200;
    answer.headers = {{"Content-Type", "text/html; charset=utf-8"}};
    answer.body = LastingBytes{overlay_page_html()};
    return answer;
}

// Unlike the other failures, this 400 has a body: the parser's error text.
OverlayAnswer reject_parameter(const std::string& text) {
    OverlayAnswer answer;
    answer.status = 400;
    answer.headers = {{"Content-Type", "text/plain; charset=utf-8"}};
    answer.body = text;
    return answer;
}

// Parameters are parsed only here, after the method check, so a POST to "/overlay/image/abc" gets
// 405 rather than 400.
OverlayAnswer route_read(const OverlayHandlerState& state, const RouteMatch& match) {
    switch (match.route) {
    case Route::page:
        return overlay_page();
    case Route::data:
        return overlay_data(state);
    case Route::image: {
        Result<std::uint64_t> index = parse_index_path(match.first);
        if (!index) return reject_parameter(index.error());
        return overlay_image(state, *index);
    }
    case Route::icon: {
        Result<std::string> id = parse_text_path(match.first);
        if (!id) return reject_parameter(id.error());
        return overlay_icon(*id);
    }
    case Route::sound: {
        Result<KindIndex> params = parse_kind_index_path(match.first, match.second);
        if (!params) return reject_parameter(params.error());
        return overlay_sound(state, params->kind, params->index);
    }
    case Route::none:
        break;
    }
    // Reached only for Route::none, since every other case returns.
    return empty_answer(404);
}

// These five get 405 on a known path; any other method that is not GET or HEAD, such as TRACE,
// gets 400.
bool is_refused_method(std::string_view method) {
    return method == "POST" || method == "PUT" || method == "PATCH" || method == "DELETE" || method == "OPTIONS";
}

}  // namespace

OverlayAnswer answer_overlay_request(const OverlayHandlerState& state, const OverlayRequest& request) {
    // The Host check comes before the path and the method, so a foreign Host gets 403 even on an
    // unknown path.
    if (!is_loopback_host(request.host)) return empty_answer(403);
    // The match is needed before the method check: it decides between 404 and 405 for a refused
    // method.
    RouteMatch match = match_route(request.path);
    if (request.method != "GET" && request.method != "HEAD") {
        if (!is_refused_method(request.method)) return empty_answer(400);
        if (match.route == Route::none) return empty_answer(404);
        OverlayAnswer refused = empty_answer(405);
        refused.headers = {{"Allow", "GET, HEAD"}};
        return refused;
    }
    // Kept when the thrown object is not a std::exception, which the catch-all below catches
    // without a message.
    std::string reason = "unknown failure";
    try {
        return route_read(state, match);
    } catch (const std::exception& e) {
        reason = e.what();
    } catch (...) {
    }
    // Reached only after a catch, so one line is written per failed request.
    write_stderr_line("overlay: request failed: " + reason);
    return empty_answer(500);
}

}  // namespace tarvo
