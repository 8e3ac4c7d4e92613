// Typed reads of values from parse_json_strict, for records that come from
// outside (the ladder service, the update feed). A record is read from a JSON
// object by key or from a JSON array of its field values in declaration order;
// any value of the wrong type fails the whole record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"

namespace tarvo {

// An integer written without fraction or exponent, 0 to 4294967295: 5.0, 1e3,
// -1 and -0 fail.
Result<std::uint32_t> json_read_u32(const nlohmann::json& value);
// The same rule, 0 to 18446744073709551615.
Result<std::uint64_t> json_read_u64(const nlohmann::json& value);
// Any number; an integer becomes the nearest double.
Result<double> json_read_f64(const nlohmann::json& value);
Result<bool> json_read_bool(const nlohmann::json& value);
Result<std::string> json_read_text(const nlohmann::json& value);

// "a string", "null", "an integer", ... for error sentences.
std::string json_value_description(const nlohmann::json& value);

// A JSON array whose every element is read by `read_element` (T from a
// JSON value); one element that fails fails the list.
template <class T, class ReadElement>
Result<std::vector<T>> json_read_list(const nlohmann::json& value, ReadElement read_element) {
    if (!value.is_array()) return make_error("invalid type: " + json_value_description(value) + ", expected a list");
    std::vector<T> out;
    out.reserve(value.size());
    for (const nlohmann::json& element : value) {
        Result<T> item = read_element(element);
        if (!item) return make_error(item.error());
        out.push_back(std::move(*item));
    }
    return out;
}

struct JsonField {
    std::string_view key;
    // A second key for the same field; an object holding both fails.
    std::string_view alias = {};
    // Has a value when the key is missing (lists, counts, texts with a default):
    // such fields may be left off the end of the array form.
    bool has_default = false;
    // Fails the record when the key is missing.
    bool required = false;
};

// Reads the fields of one record in declaration order. The first failure is
// kept and every later read does nothing, so a reader calls read() for each
// field and checks ok() once at the end.
class JsonRecordReader {
public:
    // `description` names the record in errors ("struct Match").
    JsonRecordReader(const nlohmann::json& value, std::string_view description, std::span<const JsonField> fields);

    bool ok() const { return error_.empty(); }
    Error error() const { return make_error(error_); }

    // Optional fields: missing or null gives absent.
    void read(std::optional<std::string>& out);
    void read(std::optional<std::uint32_t>& out);
    void read(std::optional<std::uint64_t>& out);
    void read(std::optional<double>& out);
    void read(std::optional<bool>& out);
    // Plain fields: missing keeps the value given; null fails.
    void read(std::string& out);
    void read(std::uint32_t& out);

    // A list: missing keeps it empty; null or an element that fails fails.
    template <class T, class ReadElement>
    void read_list(std::vector<T>& out, ReadElement read_element) {
        const nlohmann::json* value = next_value();
        if (value == nullptr) return;
        Result<std::vector<T>> list = json_read_list<T>(*value, read_element);
        if (!list) return fail_field(list.error());
        out = std::move(*list);
    }

private:
    // The value of the next field, or nullptr when it is not given or a failure
    // is already recorded (missing required fields fail here).
    const nlohmann::json* next_value();
    template <class T>
    void read_optional(std::optional<T>& out, Result<T> (*read_value)(const nlohmann::json&));
    void fail(std::string message);
    // A failure of the field read last, named by its key.
    void fail_field(const std::string& reason);

    std::string description_;
    std::span<const JsonField> fields_;
    std::vector<const nlohmann::json*> values_;
    std::size_t next_ = 0;
    std::string error_;
};

}  // namespace tarvo
