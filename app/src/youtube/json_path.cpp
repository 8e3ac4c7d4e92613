/*
 * Walks a path of keys and indexes through a parsed document: value_at returns a pointer into
 * root, or nullptr at the first step that does not fit. string_at also requires a string. The
 * pointers live only as long as root.
 */
#include "youtube/json_path.h"

namespace tarvo {

const nlohmann::json* value_at(const nlohmann::json& root, std::initializer_list<JsonStep> path) {
    const nlohmann::json* value = &root;
    for (const JsonStep& step : path) {
        if (step.is_index) {
            // The kind and bounds are checked first, so a bad step ends the walk with nullptr
            // instead of indexing out of range.
            if (!value->is_array() || step.index >= value->size()) return nullptr;
            value = &(*value)[step.index];
        } else {
            if (!value->is_object()) return nullptr;
            auto found = value->find(step.key);
            if (found == value->end()) return nullptr;
            value = &*found;
        }
    }
    return value;
}

const std::string* string_at(const nlohmann::json& root, std::initializer_list<JsonStep> path) {
    const nlohmann::json* value = value_at(root, path);
    return value != nullptr && value->is_string() ? value->get_ptr<const std::string*>() : nullptr;
}

}  // namespace tarvo
