/*
 * Keeps an error as a list of messages, outermost first; wrapping puts the new message in front
 * and moves the cause's messages in behind it.
 */
#include "proto/base/error.hpp"

#include <algorithm>
#include <utility>

namespace ov {

Error::Error(std::string message) { chain_.push_back(std::move(message)); }

Error::Error(std::string message, Error cause) {
    chain_.reserve(cause.chain_.size() + 1);
    chain_.push_back(std::move(message));
    std::move(cause.chain_.begin(), cause.chain_.end(), std::back_inserter(chain_));
}

std::vector<std::string> Error::causes() const { return {chain_.begin() + 1, chain_.end()}; }

// "disk full" wrapped in "write failed" reads "write failed: disk full"; without causes the
// message stands alone.
std::string Error::text() const {
    std::string out = chain_.front();
    for (auto it = chain_.begin() + 1; it != chain_.end(); ++it) {
        out += ": ";
        out += *it;
    }
    return out;
}

bool Error::mentions(std::string_view needle) const {
    return std::any_of(chain_.begin(), chain_.end(),
                       [needle](const std::string& m) { return m == needle; });
}

Error Error::context(std::string outer) const& { return Error(std::move(outer), *this); }

// On a temporary the chain's strings are moved, not copied.
Error Error::context(std::string outer) && { return Error(std::move(outer), std::move(*this)); }

}  // namespace ov
