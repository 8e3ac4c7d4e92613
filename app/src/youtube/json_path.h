// Reading a value deep inside one of YouTube's documents: a path of member
// keys and array indexes, where any missing step gives nothing.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tarvo {

// One step of a path: a member key or an array index.
struct JsonStep {
    JsonStep(const char* key) : key(key) {}
    JsonStep(std::size_t index) : index(index), is_index(true) {}
    std::string_view key;
    std::size_t index = 0;
    bool is_index = false;
};

// The value at the path (null JSON included), or nullptr when a step is missing.
const nlohmann::json* value_at(const nlohmann::json& root, std::initializer_list<JsonStep> path);

// The string at the path; a value of any other kind counts as missing.
const std::string* string_at(const nlohmann::json& root, std::initializer_list<JsonStep> path);

}  // namespace tarvo
