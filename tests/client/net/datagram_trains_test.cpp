/*
 * Checks how DatagramTrains packs datagrams written one by one into a shared buffer and hands them
 * to a send callback as trains, each with one address and one segment size. The parameterized test
 * asks for a slot, fills it and adds it, then calls finish so that a train still being built goes
 * out too. Its callback cuts each train back into datagrams, which are compared with the expected
 * list. A separate test has the callback refuse what it is offered.
 */
#include "client/net/datagram_trains.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace ov::client {
namespace {

const asio::ip::udp::endpoint here{asio::ip::address_v4::loopback(), 4433};
// Differs from `here` in its port alone, so a change of port must be enough to start a new train.
const asio::ip::udp::endpoint there{asio::ip::address_v4::loopback(), 4434};

struct Datagram {
    std::size_t size;
    const asio::ip::udp::endpoint* to = &here;
};

// A train as sent: its segment size, the lengths of its datagrams as the
// segment size cuts them, and its address.
struct Train {
    std::size_t segment;
    std::vector<std::size_t> sizes;
    bool to_there = false;
};

// Trains are compared as text so that a mismatch shows both lists readably, such as "[segment 90:
// 90 90 40 here]".
std::string describe(const std::vector<Train>& trains) {
    std::string out;
    for (const auto& train : trains) {
        out += "[segment " + std::to_string(train.segment) + ":";
        for (std::size_t size : train.sizes) out += " " + std::to_string(size);
        out += train.to_there ? " there]" : " here]";
    }
    return out;
}

struct Case {
    std::string name;
    std::vector<Datagram> written;
    std::size_t max_datagrams;
    std::vector<Train> expected;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class DatagramTrainsCase : public ::testing::TestWithParam<Case> {};

// Each datagram is filled with its own number, so a datagram moved to the
// wrong place or overwritten shows in the bytes that are sent.
TEST_P(DatagramTrainsCase, SendsEveryDatagramIntactInTrainsOfOneLength) {
    const Case& c = GetParam();
    constexpr std::size_t room = 100;
    // Exactly max_datagrams slots, so the space has to be reused once a train has gone: the case
    // with a limit of 2 passes five datagrams through 200 bytes.
    std::vector<std::uint8_t> buffer(room * c.max_datagrams);
    std::vector<Train> sent;
    std::size_t next_number = 0;  // of the next datagram expected in a train
    bool intact = true;
    DatagramTrains trains(buffer, room, c.max_datagrams,
                          [&](const asio::ip::udp::endpoint& to, std::span<const std::uint8_t> bytes,
                              std::size_t segment) {
                              Train train{segment, {}, to == there};
                              // The last piece may be shorter than the segment: 220 bytes at a
                              // segment of 90 give 90, 90 and 40.
                              for (std::size_t at = 0; at < bytes.size(); at += segment) {
                                  const auto datagram = bytes.subspan(at, std::min(segment, bytes.size() - at));
                                  train.sizes.push_back(datagram.size());
                                  const auto number = static_cast<std::uint8_t>(next_number++);
                                  intact = intact && std::all_of(datagram.begin(), datagram.end(),
                                                                 [number](std::uint8_t b) { return b == number; });
                              }
                              sent.push_back(train);
                              return true;
                          });
    for (std::size_t i = 0; i < c.written.size(); ++i) {
        const auto slot = trains.next();
        ASSERT_EQ(slot.size(), room);
        // The bytes are written before add learns their length, so a datagram that turns out too
        // long for the current train already lies in the buffer and must start the next train
        // unchanged.
        std::memset(slot.data(), static_cast<int>(i), c.written[i].size);
        trains.add(c.written[i].size, *c.written[i].to);
    }
    trains.finish();
    EXPECT_EQ(describe(sent), describe(c.expected));
    EXPECT_TRUE(intact) << "a datagram's bytes were not its own";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DatagramTrainsCase,
    ::testing::Values(
        Case{"EqualLengthsShareOneTrain", {{90}, {90}, {90}}, 8, {{90, {90, 90, 90}}}},
        Case{"AShorterDatagramEndsItsTrain", {{90}, {90}, {40}, {90}}, 8, {{90, {90, 90, 40}}, {90, {90}}}},
        Case{"ALongerDatagramStartsTheNextTrain",
             {{40}, {90}, {90}},
             8,
             {{40, {40}}, {90, {90, 90}}}},
        Case{"ALongerDatagramAfterSeveralMovesWhole",
             {{60}, {60}, {60}, {95}, {95}},
             8,
             {{60, {60, 60, 60}}, {95, {95, 95}}}},
        Case{"AFullTrainGoesAtOnce", {{90}, {90}, {90}, {90}, {90}}, 2, {{90, {90, 90}}, {90, {90, 90}}, {90, {90}}}},
        Case{"AnotherAddressStartsTheNextTrain",
             {{90}, {90, &there}, {90, &there}},
             8,
             {{90, {90}}, {90, {90, 90}, true}}}),
    [](const auto& info) { return info.param.name; });

TEST(DatagramTrains, ARefusedTrainStopsWritingAndLaterDatagramsStillGoOut) {
    std::vector<std::uint8_t> buffer(4 * 100);
    std::vector<std::size_t> offered;
    DatagramTrains trains(buffer, 100, 2,
                          [&](const asio::ip::udp::endpoint&, std::span<const std::uint8_t> bytes, std::size_t) {
                              offered.push_back(bytes.size());
                              return false;  // the socket is full
                          });
    trains.add(80, here);
    EXPECT_TRUE(trains.accepting());
    trains.add(80, here);  // completes the train, which is refused
    EXPECT_FALSE(trains.accepting());
    trains.add(30, here);
    trains.finish();
    // The refused 160 bytes are offered once and not again; the 30-byte datagram added afterwards
    // goes out with finish.
    EXPECT_EQ(offered, (std::vector<std::size_t>{160, 30}));
}

}  // namespace
}  // namespace ov::client
