#pragma once

#include <asio/ip/address.hpp>

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>

namespace ov::client {

class QuicConnection;

// The places of the connections whose viewer has not been admitted yet.
//
// Places are few and a peer that never says Hello holds one until its time
// runs out, so a newcomer is never turned away for a silent one: from an
// address that holds `per_address` places it takes the place of that
// address's longest waiting connection; when every place is taken, of the
// longest waiting one overall. A viewer says Hello as soon as its connection
// is up and is admitted at once, so it keeps its place unless many more
// peers arrive within that moment.
class WaitingRoom : public std::enable_shared_from_this<WaitingRoom> {
public:
    // Both limits count as at least one.
    WaitingRoom(std::size_t capacity, std::size_t per_address);

    // One connection's place; it is given back when dropped, or on `leave`.
    class Place {
    public:
        Place(std::shared_ptr<WaitingRoom> room, std::uint64_t ticket);
        ~Place() { leave(); }
        Place(const Place&) = delete;
        Place& operator=(const Place&) = delete;

        // The connection no longer waits: its viewer was admitted.
        void leave();
        // True once the place was left or taken by a newcomer.
        bool gone() const;

    private:
        std::shared_ptr<WaitingRoom> room_;
        std::uint64_t ticket_;
    };

    struct Entered {
        std::unique_ptr<Place> place;
        // The connection that gave its place up to the newcomer, to be closed.
        std::shared_ptr<QuicConnection> displaced;
    };
    // A place for `connection` from `address`; there is always one.
    Entered enter(const asio::ip::address& address, std::shared_ptr<QuicConnection> connection);

private:
    struct Occupant {
        std::uint64_t ticket;
        asio::ip::address address;
        std::weak_ptr<QuicConnection> connection;
    };

    void remove(std::uint64_t ticket);
    bool holds(std::uint64_t ticket) const;

    const std::size_t capacity_;
    const std::size_t per_address_;
    mutable std::mutex mutex_;
    std::list<Occupant> occupants_;  // longest waiting first
    std::uint64_t next_ticket_ = 0;
};

}  // namespace ov::client
