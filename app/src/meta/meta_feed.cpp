/*
 * Fetches the two update-feed documents over HTTP and parses each into its record. A shared
 * routine builds the address, sends one GET, sorts failures by the stage the client reports,
 * checks the status and hands the body to the parser. Each logged failure is one line, flushed at
 * once.
 */
#include "meta/meta_feed.h"

#include <optional>
#include <string>

#include "http/http_status.h"

namespace tarvo {

namespace {

// Used both for a body that broke off and for one that did not parse, so the two failures read the
// same in the log.
std::string not_parsed_line(std::string_view name, const std::string& address) {
    return "meta: " + std::string(name) + " could not be parsed: error decoding response body for url (" + address + ")\n";
}

// One document: absent on any failure, with the line the failure calls for.
template <class Document, class Parse>
std::optional<Document> fetch_document(HttpClient& client, std::string_view base, std::string_view name,
                                       Parse parse, std::ostream& errors) {
    std::string address = std::string(base) + "/" + std::string(name);
    HttpRequest request = HttpRequest::get(address);
    request.max_body_bytes = kFeedMaxBodyBytes;
    request.read_error_body = false;
    // Starts at exchange, so a failure the client leaves unmarked counts as no answer and logs
    // nothing.
    HttpFailureStage failed_at = HttpFailureStage::exchange;
    Result<HttpResponse> response = client.send(request, &failed_at);
    // A body that broke off after the head came is a document that could not be read.
    if (!response && failed_at == HttpFailureStage::body) {
        errors << not_parsed_line(name, address) << std::flush;
        return std::nullopt;
    }
    if (!response) return std::nullopt;
    if (response->status < 200 || response->status > 299) {
        errors << "meta: " + std::string(name) + " returned " + status_with_reason(response->status) + "\n"
               << std::flush;
        return std::nullopt;
    }
    Result<Document> document = parse(response->body);
    if (!document) {
        errors << not_parsed_line(name, address) << std::flush;
        return std::nullopt;
    }
    return std::move(*document);
}

}  // namespace

MetaFeed fetch_meta(HttpClient& client, std::string_view base, std::ostream& errors) {
    MetaFeed feed;
    // The changelog is fetched even when info failed; each member is absent only on its own
    // failure.
    feed.info = fetch_document<Info>(client, base, "info.json", parse_info_json, errors);
    feed.changelog = fetch_document<Changelog>(client, base, "changelog.json", parse_changelog_json, errors);
    return feed;
}

}  // namespace tarvo
