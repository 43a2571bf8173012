/*
 * Turns JSON text into a document through nlohmann's SAX events, so that a repeated member name
 * can be refused before its value is read. Events fill the tree from the root down, with a stack
 * of open containers telling where the next value goes. A failing event returns false, which stops
 * the parser, and its error waits in the builder until the end, when the caller gets either that
 * error or the document.
 */
#include "client/token/strict_json.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ov::client {
namespace {

using nlohmann::json;

// SAX handler that builds the document and stops at the first repeated
// member name.
class StrictDomBuilder {
public:
    bool null() { return put(nullptr); }
    bool boolean(bool value) { return put(value); }
    bool number_integer(json::number_integer_t value) { return put(value); }
    bool number_unsigned(json::number_unsigned_t value) { return put(value); }
    bool number_float(json::number_float_t value, const json::string_t&) { return put(value); }
    bool string(json::string_t& value) { return put(std::move(value)); }
    bool binary(json::binary_t&) { return fail(Error("binary values are not JSON")); }

    bool start_object(std::size_t) { return open(json::object()); }
    bool start_array(std::size_t) { return open(json::array()); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    // Creates the member as null at once and remembers its slot for the value event that follows.
    // In {"a":1,"a":2} the second key already finds "a" and fails.
    bool key(json::string_t& name) {
        json& object = *open_.back();
        if (object.contains(name)) return fail(Error("duplicate object member"));
        member_ = &object[name];
        return true;
    }

    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) {
        // nlohmann's own text quotes the input it choked on; only the offset
        // is kept.
        const std::size_t offset = position == 0 ? 0 : position - 1;
        // The root value is already whole here, so what failed is the text after it.
        if (complete_)
            return fail(Error("unexpected data after the JSON value at byte " + std::to_string(offset)));
        return fail(Error("invalid JSON at byte " + std::to_string(offset)));
    }

    // The stored error goes first because it says more than the parser's plain false. Text such as
    // [1] parses well and is still refused, since its root is an array.
    Result<json> finish(bool parsed) && {
        if (error_) return std::move(*error_);
        if (!parsed || !complete_) return Error("invalid JSON");
        if (!root_.is_object()) return Error("JSON value is not an object");
        return std::move(root_);
    }

private:
    // Places a value where the document expects the next one and returns it.
    template <class V>
    json* place(V&& value) {
        if (open_.empty()) {
            root_ = json(std::forward<V>(value));
            return &root_;
        }
        json& parent = *open_.back();
        if (parent.is_array()) {
            parent.emplace_back(std::forward<V>(value));
            return &parent.back();
        }
        *member_ = json(std::forward<V>(value));
        return member_;
    }

    template <class V>
    bool put(V&& value) {
        place(std::forward<V>(value));
        complete_ = open_.empty();
        return true;
    }

    bool open(json container) {
        // The pointer stays valid while the container is open: its parent gets no new element
        // until this one closes, so a parent array cannot reallocate under it.
        open_.push_back(place(std::move(container)));
        return true;
    }

    bool close() {
        open_.pop_back();
        complete_ = open_.empty();
        return true;
    }

    bool fail(Error error) {
        if (!error_) error_ = std::move(error);
        return false;
    }

    json root_;
    std::vector<json*> open_;
    json* member_ = nullptr;
    bool complete_ = false;
    std::optional<Error> error_;
};

}  // namespace

Result<json> read_json_object(std::string_view text) {
    StrictDomBuilder builder;
    const bool parsed = json::sax_parse(text, &builder, json::input_format_t::json, /*strict=*/true,
                                        /*ignore_comments=*/false);
    return std::move(builder).finish(parsed);
}

}  // namespace ov::client
