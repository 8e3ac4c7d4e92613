// The debug form that diagnostic reports print for values:
//   text      "a \"b\"\n"   (backslash escapes; \u{..} for what cannot be printed)
//   optional  Some(5) / None
//   record    Name { a: 1, b: "x" }
//   tuple     (a, b)
//   list      [a, b]
//   numbers   5, -3, 1523.0, 1e16, true
// A record type gets its form by an overload `std::string debug_form(const T&)`
// in its own namespace, usually written with DebugRecord (in a namespace nested
// in tarvo, add `using tarvo::debug_form;` so the general forms stay visible).
#pragma once

#include <concepts>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "common/number_text.h"

namespace tarvo {

// The text between double quotes, with \" \\ \n \r \t \0 and \u{hex} for
// control, format, separator, private-use, unassigned and combining code points.
// Invalid UTF-8 is decoded lossily first.
std::string debug_quoted(std::string_view text);

template <class T>
concept DebugInteger = std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char> &&
                       !std::same_as<T, char8_t> && !std::same_as<T, char16_t> && !std::same_as<T, char32_t> &&
                       !std::same_as<T, wchar_t>;

inline std::string debug_form(std::string_view text) { return debug_quoted(text); }
inline std::string debug_form(const std::string& text) { return debug_quoted(text); }
inline std::string debug_form(const char* text) { return debug_quoted(text); }
inline std::string debug_form(bool value) { return value ? "true" : "false"; }
inline std::string debug_form(float value) { return debug_number_text(value); }
inline std::string debug_form(double value) { return debug_number_text(value); }
template <DebugInteger T>
std::string debug_form(T value) {
    return std::to_string(value);
}

template <class T>
std::string debug_form(const std::optional<T>& value);
template <class T>
std::string debug_form(const std::vector<T>& values);
template <class A, class B>
std::string debug_form(const std::pair<A, B>& pair);
template <class... T>
std::string debug_form(const std::tuple<T...>& tuple);

template <class T>
std::string debug_form(const std::optional<T>& value) {
    return value ? "Some(" + debug_form(*value) + ")" : "None";
}

template <class T>
std::string debug_form(const std::vector<T>& values) {
    std::string out = "[";
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) out += ", ";
        out += debug_form(values[i]);
    }
    return out + "]";
}

template <class A, class B>
std::string debug_form(const std::pair<A, B>& pair) {
    return "(" + debug_form(pair.first) + ", " + debug_form(pair.second) + ")";
}

template <class... T>
std::string debug_form(const std::tuple<T...>& tuple) {
    std::string out = "(";
    std::apply(
        [&out](const auto&... item) {
            std::size_t index = 0;
            ((out += (index++ > 0 ? ", " : "") + debug_form(item)), ...);
        },
        tuple);
    // A tuple of one keeps its comma, as in (5,).
    if constexpr (sizeof...(T) == 1) out += ",";
    return out + ")";
}

// Builds "Name { a: 1, b: \"x\" }" field by field; without fields it is "Name".
class DebugRecord {
public:
    explicit DebugRecord(std::string_view name) : text_(name) {}

    template <class T>
    DebugRecord& field(std::string_view name, const T& value) {
        return raw_field(name, debug_form(value));
    }
    // A field whose value text is already in its final form (an enumeration name).
    DebugRecord& raw_field(std::string_view name, std::string_view value_text) {
        text_ += has_fields_ ? ", " : " { ";
        text_.append(name).append(": ").append(value_text);
        has_fields_ = true;
        return *this;
    }

    std::string text() const { return has_fields_ ? text_ + " }" : text_; }

private:
    std::string text_;
    bool has_fields_ = false;
};

}  // namespace tarvo
