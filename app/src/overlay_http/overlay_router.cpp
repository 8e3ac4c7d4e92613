#include "overlay_http/overlay_router.h"

#include <exception>
#include <string>

#include "common/standard_streams.h"
#include "overlay_http/media_routes.h"
#include "overlay_http/overlay_snapshot.h"
#include "overlay_http/page/overlay_page.h"
#include "overlay_http/route_params.h"

namespace tarvo {

namespace {

constexpr const char* kPagePath = R"(/overlay)";
constexpr const char* kDataPath = R"(/overlay/data)";
constexpr const char* kImagePath = R"(/overlay/image/([^/]+))";
constexpr const char* kIconPath = R"(/overlay/icon/([^/]+))";
constexpr const char* kSoundPath = R"(/overlay/sound/([^/]+)/([^/]+))";

void overlay_page(httplib::Response& response) {
    std::string_view page = overlay_page_html();
    response.set_content(page.data(), page.size(), "text/html; charset=utf-8");
}

void reject_parameter(const std::string& text, httplib::Response& response) {
    response.status = 400;
    response.set_content(text, "text/plain; charset=utf-8");
}

void refuse_method(const httplib::Request&, httplib::Response& response) {
    response.status = 405;
    response.set_header("Allow", "GET, HEAD");
}

}  // namespace

void add_overlay_routes(httplib::Server& server, const OverlayHandlerState& state) {
    // The framework compresses text and JSON for clients that accept it; these
    // answers are sent as they are.
    server.set_pre_routing_handler([](const httplib::Request& request, httplib::Response&) {
        const_cast<httplib::Request&>(request).headers.erase("Accept-Encoding");
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // A handler that fails (a poisoned lock) ends only its request.
    server.set_exception_handler([](const httplib::Request&, httplib::Response& response, std::exception_ptr failure) {
        std::string reason = "unknown failure";
        try {
            if (failure) std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            reason = e.what();
        } catch (...) {
        }
        write_stderr_line("overlay: request failed: " + reason);
        response.status = 500;
        response.body.clear();
    });

    server.Get(kPagePath, [](const httplib::Request&, httplib::Response& response) { overlay_page(response); });
    server.Get(kDataPath, [state](const httplib::Request&, httplib::Response& response) { overlay_data(state, response); });
    server.Get(kImagePath, [state](const httplib::Request& request, httplib::Response& response) {
        Result<std::uint64_t> index = parse_index_path(request.matches[1].str());
        if (!index) return reject_parameter(index.error(), response);
        overlay_image(state, *index, response);
    });
    server.Get(kIconPath, [](const httplib::Request& request, httplib::Response& response) {
        Result<std::string> id = parse_text_path(request.matches[1].str());
        if (!id) return reject_parameter(id.error(), response);
        overlay_icon(*id, response);
    });
    server.Get(kSoundPath, [state](const httplib::Request& request, httplib::Response& response) {
        Result<KindIndex> params = parse_kind_index_path(request.matches[1].str(), request.matches[2].str());
        if (!params) return reject_parameter(params.error(), response);
        overlay_sound(state, params->kind, params->index, response);
    });

    for (const char* path : {kPagePath, kDataPath, kImagePath, kIconPath, kSoundPath}) {
        server.Post(path, refuse_method);
        server.Put(path, refuse_method);
        server.Patch(path, refuse_method);
        server.Delete(path, refuse_method);
        server.Options(path, refuse_method);
    }
}

}  // namespace tarvo
