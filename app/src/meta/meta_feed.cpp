#include "meta/meta_feed.h"

#include <optional>
#include <string>

#include "http/http_status.h"

namespace tarvo {

namespace {

// One document: absent on any failure, with the line the failure calls for.
template <class Document, class Parse>
std::optional<Document> fetch_document(HttpClient& client, std::string_view base, std::string_view name,
                                       Parse parse, std::ostream& errors) {
    std::string address = std::string(base) + "/" + std::string(name);
    Result<HttpResponse> response = client.receive(HttpRequest::get(address));
    if (!response) return std::nullopt;
    if (response->status < 200 || response->status > 299) {
        errors << "meta: " + std::string(name) + " returned " + status_with_reason(response->status) + "\n"
               << std::flush;
        return std::nullopt;
    }
    // A body that broke off is not parsed: what arrived may still read as a document.
    Result<Document> document =
        response->body_error.empty() ? parse(response->body) : Result<Document>(make_error(response->body_error));
    if (!document) {
        errors << "meta: " + std::string(name) + " could not be parsed: error decoding response body for url (" +
                      address + ")\n"
               << std::flush;
        return std::nullopt;
    }
    return std::move(*document);
}

}  // namespace

MetaFeed fetch_meta(HttpClient& client, std::string_view base, std::ostream& errors) {
    MetaFeed feed;
    feed.info = fetch_document<Info>(client, base, "info.json", parse_info_json, errors);
    feed.changelog = fetch_document<Changelog>(client, base, "changelog.json", parse_changelog_json, errors);
    return feed;
}

}  // namespace tarvo
