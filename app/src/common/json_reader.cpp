/*
 * StrictBuilder builds the tree from the SAX events of nlohmann's sax_parse. Scalars go through
 * put, and containers go through open and close, which keep a stack of pointers to the open
 * containers and a matching path of keys and indexes. key checks a name against the innermost
 * object and holds it for the next value placed there. Each value is counted against max_values,
 * and each container is checked against max_depth before it is placed. The first failure message
 * is kept, and parse_json_strict turns a false parse into an error that carries that message.
 */
#include "common/json_reader.h"

#include <string>
#include <vector>

namespace tarvo {

namespace {

using json = nlohmann::json;

// Builds the document from SAX events so that duplicate keys and depth can be
// checked while reading; the DOM parser would silently keep the last key.
class StrictBuilder : public nlohmann::json_sax<json> {
public:
    explicit StrictBuilder(StrictJsonOptions options) : options_(options) {}

    bool null() override { return put(json(nullptr)); }
    bool boolean(bool value) override { return put(json(value)); }
    bool number_integer(number_integer_t value) override { return put(json(value)); }
    bool number_unsigned(number_unsigned_t value) override { return put(json(value)); }
    bool number_float(number_float_t value, const string_t&) override { return put(json(value)); }
    bool string(string_t& value) override { return put(json(std::move(value))); }
    bool binary(binary_t&) override { return fail("binary values are not json"); }

    bool start_object(std::size_t) override { return open(json::object()); }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(json::array()); }
    bool end_array() override { return close(); }

    bool key(string_t& name) override {
        json& object = *stack_.back();
        // Key events only come inside an object, so the back of the stack is that object. When a
        // duplicate is allowed, place later assigns to the same slot, so the last value wins.
        if (object.contains(name) && !duplicates_allowed_here()) {
            return fail("duplicate key \"" + name + "\"");
        }
        pending_key_ = std::move(name);
        return true;
    }

    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) override {
        // As in fail, only the first message is kept; `position` is the byte offset the parser
        // reports.
        if (error_.empty()) error_ = "invalid json at byte " + std::to_string(position) + ": " + trim_message(ex.what());
        return false;
    }

    json take() { return std::move(root_); }
    const std::string& error() const { return error_; }

private:
    static std::string trim_message(std::string message) {
        // "[json.exception.parse_error.101] parse error at line 1, column 2: ..." -> the reason only.
        std::size_t colon = message.rfind(": ");
        // rfind takes the last ": ", so a reason that itself holds ": " keeps only its final part.
        return colon == std::string::npos ? message : message.substr(colon + 2);
    }

    bool duplicates_allowed_here() const {
        // When the callback is set, it overrides allow_duplicate_keys entirely. It gets the path
        // of the innermost open object, which is empty for a top-level object.
        if (options_.duplicate_keys_allowed_at) return options_.duplicate_keys_allowed_at(path_);
        return options_.allow_duplicate_keys;
    }

    bool fail(std::string message) {
        if (error_.empty()) error_ = std::move(message);
        return false;
    }

    // Places a value into the open container (or as the root) and returns where it lives.
    json* place(json value) {
        if (stack_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        json& parent = *stack_.back();
        if (parent.is_array()) {
            parent.push_back(std::move(value));
            return &parent.back();
        }
        // pending_key_ was set by the key event that comes before each member value.
        json& slot = parent[pending_key_];
        slot = std::move(value);
        return &slot;
    }

    bool count_value() {
        // Values are counted before they are placed, so the tree never grows past the budget. With
        // max_values 3, "[1,2,3]" fails on the 3: the array counts 1, then 1 and 2 bring it to 3.
        if (++values_ > options_.max_values) return fail("json holds too many values");
        return true;
    }

    bool put(json value) {
        if (!count_value()) return false;
        place(std::move(value));
        return true;
    }

    bool open(json container) {
        // stack_.size() is the current depth, so the top-level container opens at depth 1. With
        // max_depth 64, the 65th nested container fails.
        if (stack_.size() + 1 > options_.max_depth) return fail("json nested too deeply");
        if (!count_value()) return false;
        if (!stack_.empty()) {
            const json& parent = *stack_.back();
            // The step is taken before placing: parent.size() is the index the new container is
            // about to get.
            if (parent.is_array()) path_.emplace_back(parent.size());
            else path_.emplace_back(pending_key_);
        }
        // Values only go into the innermost open container, so a parent gets no push_back while a
        // child is open, and the pointers held on the stack to open containers stay valid.
        stack_.push_back(place(std::move(container)));
        return true;
    }

    bool close() {
        stack_.pop_back();
        // The root has no path step, so a step is popped only when a parent is still open.
        if (!stack_.empty()) path_.pop_back();
        return true;
    }

    StrictJsonOptions options_;
    json root_;
    std::vector<json*> stack_;
    // Steps from the top level to the innermost open container.
    JsonPath path_;
    std::string pending_key_;
    std::string error_;
    std::size_t values_ = 0;
};

}  // namespace

Result<nlohmann::json> parse_json_strict(std::string_view text, StrictJsonOptions options) {
    // These bytes are the UTF-8 byte-order mark; it is refused before parsing starts.
    if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
        static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF) {
        return make_error("json text starts with a byte-order mark");
    }
    StrictBuilder builder(options);
    // The final `true` is strict mode: text left after the top-level value fails the parse.
    bool ok = json::sax_parse(text.begin(), text.end(), &builder, json::input_format_t::json, true);
    if (!ok) {
        std::string error = builder.error();
        // This is the fallback for a failure that left no message.
        return make_error(error.empty() ? "invalid json" : error);
    }
    return builder.take();
}

}  // namespace tarvo
