/*
 * Keeps a bounded list of ids in order of arrival and searches it from front to back.
 */
#include "app/host/answered_requests.hpp"

#include <algorithm>

namespace ov::app {

void AnsweredRequests::add(const QString& id) {
    if (contains(id)) return;
    // With 256 ids held, a new one pushes out the oldest. A repeated id returned above, keeping
    // its old place.
    if (ids_.size() == capacity) ids_.pop_front();
    ids_.push_back(id);
}

bool AnsweredRequests::contains(const QString& id) const {
    return std::find(ids_.begin(), ids_.end(), id) != ids_.end();
}

}  // namespace ov::app
