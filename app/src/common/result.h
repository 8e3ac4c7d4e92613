// A value or an error sentence: the way every fallible operation reports.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace tarvo {

// The error of a failed operation: a lower-case English sentence.
struct Error {
    std::string message;
};

inline Error make_error(std::string message) { return Error{std::move(message)}; }

template <class T>
class Result {
public:
    Result(T value) : value_(std::move(value)) {}
    Result(Error error) : error_(std::move(error.message)) {}

    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }

    T& value() & { return *value_; }
    const T& value() const& { return *value_; }
    T&& value() && { return std::move(*value_); }
    T* operator->() { return &*value_; }
    const T* operator->() const { return &*value_; }
    T& operator*() & { return *value_; }
    const T& operator*() const& { return *value_; }

    // The error sentence; empty when the operation succeeded.
    const std::string& error() const { return error_; }

    T value_or(T fallback) const& { return ok() ? *value_ : std::move(fallback); }

private:
    std::optional<T> value_;
    std::string error_;
};

// Success or an error sentence, for operations without a value.
class Status {
public:
    Status() = default;
    Status(Error error) : error_(std::move(error.message)), failed_(true) {}

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    const std::string& error() const { return error_; }

private:
    std::string error_;
    bool failed_ = false;
};

}  // namespace tarvo
