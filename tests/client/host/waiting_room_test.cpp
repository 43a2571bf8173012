/*
 * Seats connections in a waiting room one after another and checks which still hold their place,
 * against one limit for the whole room and one for each source address. The tests keep every
 * returned place alive while later ones enter, because a destroyed place frees its seat and nobody
 * would have to give way.
 */
#include "client/host/waiting_room.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ov::client {
namespace {

struct RoomCase {
    std::string name;
    std::size_t capacity;
    std::size_t per_address;
    // The source address of each newcomer, in order of arrival.
    std::vector<std::string> arrivals;
    // Whether each newcomer still holds its place once all have arrived.
    std::vector<bool> still_waiting;
};

TEST(WaitingRoom, NewcomersTakeThePlacesOfTheLongestWaiting) {
    const std::vector<RoomCase> cases = {
        {"room_for_all", 3, 3, {"10.0.0.1", "10.0.0.2", "10.0.0.1"}, {true, true, true}},
        {"full_room_gives_up_the_oldest", 2, 2, {"10.0.0.1", "10.0.0.2", "10.0.0.3"}, {false, true, true}},
        {"crowded_address_gives_up_its_own_oldest",
         4,
         2,
         {"10.0.0.9", "10.0.0.1", "10.0.0.1", "10.0.0.1"},
         {true, false, true, true}},
        {"v4_and_v6_addresses_count_apart", 4, 1, {"10.0.0.1", "::ffff:10.0.0.2", "::1"}, {true, true, true}},
        {"zero_limits_still_seat_the_newest", 0, 0, {"10.0.0.1", "10.0.0.2"}, {false, true}},
    };
    for (const RoomCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto room = std::make_shared<WaitingRoom>(c.capacity, c.per_address);
        std::vector<std::unique_ptr<WaitingRoom::Place>> places;
        for (const std::string& address : c.arrivals) {
            places.push_back(room->enter(asio::ip::make_address(address), nullptr).place);
        }
        for (std::size_t i = 0; i < places.size(); ++i)
            EXPECT_EQ(!places[i]->gone(), c.still_waiting[i]) << i;
    }
}

TEST(WaitingRoom, AnAdmittedConnectionLeavesItsPlaceToTheNext) {
    auto room = std::make_shared<WaitingRoom>(2, 2);
    const auto address = asio::ip::make_address("10.0.0.1");
    auto first = room->enter(address, nullptr).place;
    auto second = room->enter(address, nullptr).place;
    // Frees the seat while `first` itself is still alive, so the two seats have one occupant when
    // `third` enters.
    first->leave();
    EXPECT_TRUE(first->gone());
    auto third = room->enter(address, nullptr).place;
    // The room had space again: nobody gave way.
    EXPECT_FALSE(second->gone());
    EXPECT_FALSE(third->gone());
    // A dropped place is free as well.
    second.reset();
    auto fourth = room->enter(address, nullptr).place;
    EXPECT_FALSE(third->gone());
    EXPECT_FALSE(fourth->gone());
}

}  // namespace
}  // namespace ov::client
