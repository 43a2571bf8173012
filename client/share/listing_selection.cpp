/*
 * Keeps the best entries of a folder in a bounded heap while names are offered, then looks up and
 * sorts what is left. The heap's top is the name that ranks last, so one comparison tells whether
 * a newcomer gets in.
 */
#include "client/share/listing_selection.hpp"

#include <algorithm>
#include <tuple>
#include <utility>

namespace ov::client::share {

bool ListingSelection::ranks_before(const Kept& a, const Kept& b) {
    // `!folder` is false for folders, and false sorts before true.
    return std::forward_as_tuple(!a.folder, a.lower, a.name) <
           std::forward_as_tuple(!b.folder, b.lower, b.name);
}

ListingSelection::ListingSelection(std::size_t limit, LookUp look_up)
    : limit_(limit), look_up_(std::move(look_up)) {}

void ListingSelection::offer(std::string name, ReportedType type) {
    std::optional<proto::RemoteEntry> entry;
    if (type == ReportedType::Unknown) {
        entry = look_up_(name);
        if (!entry) return;
    }
    const bool folder = entry ? entry->dir : type == ReportedType::Folder;
    const bool full = kept_.size() >= limit_;
    // A file never takes the place of a folder.
    if (full && (limit_ == 0 || (!folder && kept_.front().folder))) return;

    // Braces evaluate from left to right, so the lower-case form is made before `name` is moved
    // away.
    Kept candidate{folder, lower_case_(name), std::move(name), std::move(entry)};
    if (full) {
        if (!ranks_before(candidate, kept_.front())) return;
        std::pop_heap(kept_.begin(), kept_.end(), ranks_before);
        kept_.pop_back();
    }
    kept_.push_back(std::move(candidate));
    std::push_heap(kept_.begin(), kept_.end(), ranks_before);
}

std::vector<proto::RemoteEntry> ListingSelection::take() && {
    for (auto& kept : kept_) {
        if (!kept.entry) kept.entry = look_up_(kept.name);
        if (kept.entry) kept.folder = kept.entry->dir;
    }
    std::erase_if(kept_, [](const Kept& kept) { return !kept.entry; });
    // A look-up may have changed `folder`, which breaks the heap order, so this is a full sort.
    std::sort(kept_.begin(), kept_.end(), ranks_before);
    std::vector<proto::RemoteEntry> entries;
    entries.reserve(kept_.size());
    for (auto& kept : kept_) entries.push_back(std::move(*kept.entry));
    return entries;
}

}  // namespace ov::client::share
