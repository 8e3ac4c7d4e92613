/*
 * Converts values from the strict JSON reader into typed results. JsonRecordReader maps a field
 * list, at construction, onto an object's members (by key or alias) or onto an array's positions,
 * keeping one pointer per field, with null meaning not given. Each read call then takes the next
 * field in order through next_value, converts it with one of the json_read functions, and writes
 * the output only on success. The first error is kept, and later reads change nothing.
 */
#include "common/json_record.h"

#include <limits>

namespace tarvo {

namespace {

template <class T>
Result<T> read_unsigned(const nlohmann::json& value, const char* expected) {
    // The strict reader keeps unsigned integers apart from signed ones and from
    // floats, so 5.0, 1e3 and -0 never arrive as unsigned integers.
    if (!value.is_number_unsigned()) {
        return make_error(std::string("expected ") + expected + ", found " + json_value_description(value));
    }
    auto number = value.get<std::uint64_t>();
    // Every value is read as 64 bits first, then range-checked. For u32, 4294967296 fails here;
    // for u64 this never fails.
    if (number > std::numeric_limits<T>::max()) {
        return make_error(std::string("expected ") + expected + ", found " + json_value_description(value));
    }
    return static_cast<T>(number);
}

}  // namespace

Result<std::uint32_t> json_read_u32(const nlohmann::json& value) {
    return read_unsigned<std::uint32_t>(value, "an unsigned 32-bit integer");
}

Result<std::uint64_t> json_read_u64(const nlohmann::json& value) {
    return read_unsigned<std::uint64_t>(value, "an unsigned 64-bit integer");
}

Result<double> json_read_f64(const nlohmann::json& value) {
    if (!value.is_number()) return make_error("expected a number, found " + json_value_description(value));
    // An integer is converted to double, so a large u64 is rounded to the nearest double.
    return value.get<double>();
}

Result<bool> json_read_bool(const nlohmann::json& value) {
    if (!value.is_boolean()) return make_error("expected a boolean, found " + json_value_description(value));
    return value.get<bool>();
}

Result<std::string> json_read_text(const nlohmann::json& value) {
    if (!value.is_string()) return make_error("expected a string, found " + json_value_description(value));
    return value.get<std::string>();
}

std::string json_value_description(const nlohmann::json& value) {
    switch (value.type()) {
        case nlohmann::json::value_t::null: return "null";
        case nlohmann::json::value_t::boolean: return "a boolean";
        case nlohmann::json::value_t::number_integer:
        case nlohmann::json::value_t::number_unsigned:
        // dump gives the number's own text, so -1 reads "the number -1".
        case nlohmann::json::value_t::number_float: return "the number " + value.dump();
        case nlohmann::json::value_t::string: return "a string";
        case nlohmann::json::value_t::array: return "a list";
        case nlohmann::json::value_t::object: return "an object";
        default: return "a value that is not json";
    }
}

JsonRecordReader::JsonRecordReader(const nlohmann::json& value, std::string_view description,
                                   std::span<const JsonField> fields)
    : description_(description), fields_(fields), values_(fields.size(), nullptr) {
    if (value.is_object()) {
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const JsonField& field = fields[i];
            auto found = value.find(field.key);
            // The reader keeps pointers into `value`, so that JSON must outlive every read.
            if (found != value.end()) values_[i] = &*found;
            if (field.alias.empty()) continue;
            auto alias = value.find(field.alias);
            if (alias == value.end()) continue;
            // An object holding both the key and the alias fails here. values_ is left partly
            // filled, but ok() is false, so reads do nothing.
            if (values_[i] != nullptr) {
                fail("duplicate field `" + std::string(field.key) + "` in " + description_);
                return;
            }
            values_[i] = &*alias;
        }
        return;
    }
    if (value.is_array()) {
        // Fields without a default must all be there; the others may be left off the end.
        std::size_t shortest = 0;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            // shortest is one past the last field without a default. For fields a, b(default), c,
            // d(default) it is 3, so arrays of 3 or 4 elements pass.
            if (!fields[i].has_default) shortest = i + 1;
        }
        if (value.size() < shortest || value.size() > fields.size()) {
            fail("invalid length " + std::to_string(value.size()) + ", expected " + description_ + " with " +
                 std::to_string(fields.size()) + (fields.size() == 1 ? " element" : " elements"));
            return;
        }
        // Element i goes to field i; fields past the array's end stay null, which means missing.
        for (std::size_t i = 0; i < value.size(); ++i) values_[i] = &value[i];
        return;
    }
    fail("invalid type: " + json_value_description(value) + ", expected " + description_);
}

const nlohmann::json* JsonRecordReader::next_value() {
    // next_ advances even after a failure, so fail_field's next_ - 1 is always the field just
    // taken.
    std::size_t index = next_++;
    if (!ok() || index >= fields_.size()) return nullptr;
    const nlohmann::json* value = values_[index];
    // Only a missing field fails here; a JSON null is a real value and is left to the caller.
    if (value == nullptr && fields_[index].required) {
        fail("missing field `" + std::string(fields_[index].key) + "` in " + description_);
    }
    return value;
}

template <class T>
void JsonRecordReader::read_optional(std::optional<T>& out, Result<T> (*read_value)(const nlohmann::json&)) {
    const nlohmann::json* value = next_value();
    // A missing field and a JSON null both leave `out` as it was.
    if (value == nullptr || value->is_null()) return;
    Result<T> read = read_value(*value);
    if (!read) return fail_field(read.error());
    out = std::move(*read);
}

void JsonRecordReader::read(std::optional<std::string>& out) { read_optional(out, json_read_text); }
void JsonRecordReader::read(std::optional<std::uint32_t>& out) { read_optional(out, json_read_u32); }
void JsonRecordReader::read(std::optional<std::uint64_t>& out) { read_optional(out, json_read_u64); }
void JsonRecordReader::read(std::optional<double>& out) { read_optional(out, json_read_f64); }
void JsonRecordReader::read(std::optional<bool>& out) { read_optional(out, json_read_bool); }

void JsonRecordReader::read(std::string& out) {
    const nlohmann::json* value = next_value();
    // A missing field keeps the caller's value, while a JSON null reaches json_read_text and fails
    // as the wrong type.
    if (value == nullptr) return;
    Result<std::string> read = json_read_text(*value);
    if (!read) return fail_field(read.error());
    out = std::move(*read);
}

void JsonRecordReader::read(std::uint32_t& out) {
    const nlohmann::json* value = next_value();
    if (value == nullptr) return;
    Result<std::uint32_t> read = json_read_u32(*value);
    if (!read) return fail_field(read.error());
    out = *read;
}

void JsonRecordReader::fail(std::string message) {
    if (error_.empty()) error_ = std::move(message);
}

void JsonRecordReader::fail_field(const std::string& reason) {
    // Both guards still give a name when no field has been read yet or the index runs past the
    // fields.
    std::size_t index = next_ == 0 ? 0 : next_ - 1;
    std::string key = index < fields_.size() ? std::string(fields_[index].key) : std::string("?");
    fail("field `" + key + "` of " + description_ + ": " + reason);
}

}  // namespace tarvo
