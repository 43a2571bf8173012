/*
 * Matches listings to waiting requests by req and path, oldest first; the order comes from a
 * running counter, so removals do not shift it.
 */
#include "client/viewer/asked_listings.hpp"

#include <algorithm>

namespace ov::client::viewer {

void AskedListings::ask(std::uint32_t req, std::string path) {
    // With 64 waiting, a 65th pushes out the oldest.
    if (asked_.size() == max_asked) asked_.pop_front();
    asked_.push_back({made_++, req, std::move(path)});
}

std::optional<std::uint64_t> AskedListings::answer(std::uint32_t req, std::string_view path) {
    const auto found = std::find_if(asked_.begin(), asked_.end(), [req, path](const Asked& asked) {
        return asked.req == req && asked.path == path;
    });
    if (found == asked_.end()) return std::nullopt;
    const std::uint64_t order = found->order;
    asked_.erase(found);
    return order;
}

}  // namespace ov::client::viewer
