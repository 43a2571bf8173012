#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ov {

// The engine's error: a message and the chain of causes beneath it.
// `text()` joins the message and each cause with ": ", outermost first.
class Error {
public:
    explicit Error(std::string message);

    // Wraps `cause` beneath a new outer message.
    Error(std::string message, Error cause);

    // The outermost message only.
    const std::string& message() const { return chain_.front(); }

    // Messages of the causes, nearest first.
    std::vector<std::string> causes() const;

    std::string text() const;

    // True when the message or any cause equals `needle`.
    bool mentions(std::string_view needle) const;

    // Returns this error beneath a new outer message.
    Error context(std::string outer) const&;
    Error context(std::string outer) &&;

    friend bool operator==(const Error&, const Error&) = default;

private:
    std::vector<std::string> chain_;
};

}  // namespace ov
