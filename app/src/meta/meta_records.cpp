/*
 * Turns the update feed's JSON bodies into Info and Changelog records. Each public parser first
 * runs the strict JSON parser over the whole body, then hands the value to the reader for the top
 * record, which reads its lists of nested records with the reader for that type. When the reader
 * reports an error, the error is returned in place of the partly filled record.
 */
#include "meta/meta_records.h"

#include <nlohmann/json.hpp>

#include "common/json_reader.h"
#include "common/json_record.h"

namespace tarvo {

namespace {

using json = nlohmann::json;

// The tables list each record's field names in the order the readers below read them.
constexpr JsonField kLinkFields[] = {{"label", {}, true}, {"url", {}, true}};
constexpr JsonField kInfoFields[] = {{"message", {}, true}, {"links", {}, true}};
constexpr JsonField kEntryFields[] = {{"version", {}, true}, {"date", {}, true}, {"changes", {}, true}};
constexpr JsonField kChangelogFields[] = {{"latest", {}, true}, {"entries", {}, true}};

Result<Link> read_link(const json& value) {
    JsonRecordReader in(value, "struct Link", kLinkFields);
    Link link;
    in.read(link.label);
    in.read(link.url);
    if (!in.ok()) return in.error();
    return link;
}

Result<Info> read_info(const json& value) {
    JsonRecordReader in(value, "struct Info", kInfoFields);
    Info info;
    in.read(info.message);
    in.read_list(info.links, read_link);
    if (!in.ok()) return in.error();
    return info;
}

Result<ChangelogEntry> read_entry(const json& value) {
    JsonRecordReader in(value, "struct ChangelogEntry", kEntryFields);
    ChangelogEntry entry;
    in.read(entry.version);
    in.read(entry.date);
    in.read_list(entry.changes, json_read_text);
    if (!in.ok()) return in.error();
    return entry;
}

Result<Changelog> read_changelog(const json& value) {
    JsonRecordReader in(value, "struct Changelog", kChangelogFields);
    Changelog changelog;
    in.read(changelog.latest);
    in.read_list(changelog.entries, read_entry);
    if (!in.ok()) return in.error();
    return changelog;
}

}  // namespace

// A body the strict parser rejects becomes an error before any field is looked at;
// parse_changelog_json does the same.
Result<Info> parse_info_json(std::string_view body) {
    Result<json> document = parse_json_strict(body);
    if (!document) return make_error(document.error());
    return read_info(*document);
}

Result<Changelog> parse_changelog_json(std::string_view body) {
    Result<json> document = parse_json_strict(body);
    if (!document) return make_error(document.error());
    return read_changelog(*document);
}

}  // namespace tarvo
