/*
 * Keeps the waiting connections in arrival order and evicts the oldest suitable one when a
 * newcomer finds no room. Each `Place` knows its entry only by ticket, so an evicted connection
 * learns of it through `gone`, and its later `leave` finds nothing to remove.
 */
#include "client/host/waiting_room.hpp"

#include <algorithm>
#include <utility>

namespace ov::client {

// A limit of zero would make `enter` evict from an empty list.
WaitingRoom::WaitingRoom(std::size_t capacity, std::size_t per_address)
    : capacity_(std::max<std::size_t>(capacity, 1)), per_address_(std::max<std::size_t>(per_address, 1)) {}

WaitingRoom::Place::Place(std::shared_ptr<WaitingRoom> room, std::uint64_t ticket)
    : room_(std::move(room)), ticket_(ticket) {}

void WaitingRoom::Place::leave() {
    room_->remove(ticket_);
}

bool WaitingRoom::Place::gone() const {
    return !room_->holds(ticket_);
}

WaitingRoom::Entered WaitingRoom::enter(const asio::ip::address& address,
                                        std::shared_ptr<QuicConnection> connection) {
    std::lock_guard lock(mutex_);
    auto same_address = [&address](const Occupant& occupant) { return occupant.address == address; };
    // Stays null when the evicted connection no longer exists, as the room holds only weak
    // references.
    std::shared_ptr<QuicConnection> displaced;
    auto give_way = [&](std::list<Occupant>::iterator occupant) {
        displaced = occupant->connection.lock();
        occupants_.erase(occupant);
    };
    // The address limit is tested first, so a crowded address loses its own place, not another's.
    // One eviction is enough, since each call adds one entry.
    if (static_cast<std::size_t>(std::ranges::count_if(occupants_, same_address)) >= per_address_) {
        give_way(std::ranges::find_if(occupants_, same_address));
    } else if (occupants_.size() >= capacity_) {
        give_way(occupants_.begin());
    }
    // Tickets are not reused, so a stale `Place` cannot remove a newcomer's entry.
    const std::uint64_t ticket = next_ticket_++;
    occupants_.push_back({ticket, address, std::move(connection)});
    return {std::make_unique<Place>(shared_from_this(), ticket), std::move(displaced)};
}

void WaitingRoom::remove(std::uint64_t ticket) {
    std::lock_guard lock(mutex_);
    std::erase_if(occupants_, [ticket](const Occupant& occupant) { return occupant.ticket == ticket; });
}

bool WaitingRoom::holds(std::uint64_t ticket) const {
    std::lock_guard lock(mutex_);
    return std::ranges::any_of(occupants_,
                               [ticket](const Occupant& occupant) { return occupant.ticket == ticket; });
}

}  // namespace ov::client
