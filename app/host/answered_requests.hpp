#pragma once

#include <QString>

#include <cstddef>
#include <deque>

namespace ov::app {

// The session ids of the latest requests this host answered (accepted,
// refused or turned away), so that a request the server brings again is not
// asked anew. Holds at most `capacity` ids, forgetting the oldest first.
class AnsweredRequests {
public:
    static constexpr std::size_t capacity = 256;

    void add(const QString& id);
    bool contains(const QString& id) const;

private:
    std::deque<QString> ids_;  // oldest first
};

}  // namespace ov::app
