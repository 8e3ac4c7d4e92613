// The update feed's documents: the information document ("info.json") and the
// changelog ("changelog.json"), and their strict readers. Every field may be
// left out and then keeps its default; nothing is sorted, trimmed or checked
// against anything else.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace tarvo {

struct Link {
    std::string label;
    std::string url;

    bool operator==(const Link&) const = default;
};

struct Info {
    std::string message;
    std::vector<Link> links;

    bool operator==(const Info&) const = default;
};

struct ChangelogEntry {
    std::string version;
    std::string date;
    std::vector<std::string> changes;

    bool operator==(const ChangelogEntry&) const = default;
};

struct Changelog {
    std::string latest;
    std::vector<ChangelogEntry> entries;

    bool operator==(const Changelog&) const = default;
};

// The feed as fetched; a document that could not be obtained is absent.
struct MetaFeed {
    std::optional<Info> info;
    std::optional<Changelog> changelog;

    bool operator==(const MetaFeed&) const = default;
};

// Each reads a whole body: one JSON object (or array of the field values in
// order), white space after it and nothing else; no byte-order mark, no
// repeated key, no null where a text or list belongs.
Result<Info> parse_info_json(std::string_view body);
Result<Changelog> parse_changelog_json(std::string_view body);

}  // namespace tarvo
