#include "client/viewer/asked_listings.hpp"

#include <algorithm>

namespace ov::client::viewer {

void AskedListings::ask(std::uint32_t req, std::string path) {
    if (asked_.size() == max_asked) asked_.pop_front();
    asked_.emplace_back(req, std::move(path));
}

bool AskedListings::answer(std::uint32_t req, std::string_view path) {
    const auto found = std::find_if(asked_.begin(), asked_.end(), [req, path](const auto& asked) {
        return asked.first == req && asked.second == path;
    });
    if (found == asked_.end()) return false;
    asked_.erase(found);
    return true;
}

}  // namespace ov::client::viewer
