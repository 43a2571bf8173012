#include "client/net/datagram_trains.hpp"

#include <cstring>

namespace ov::client {

DatagramTrains::DatagramTrains(std::span<std::uint8_t> buffer, std::size_t room, std::size_t max_datagrams,
                               Send send)
    : buffer_(buffer), room_(room), max_datagrams_(max_datagrams), send_(std::move(send)) {}

void DatagramTrains::add(std::size_t size, const asio::ip::udp::endpoint& to) {
    if (count_ > 0 && (size > segment_ || to != to_)) {
        // This datagram cannot join the train: send the train without it and
        // let the datagram start the next one.
        const std::size_t start = used_;
        send_train();
        std::memmove(buffer_.data(), buffer_.data() + start, size);
    }
    if (count_ == 0) {
        to_ = to;
        segment_ = size;
    }
    used_ += size;
    ++count_;
    if (size < segment_ || count_ == max_datagrams_) send_train();
}

void DatagramTrains::send_train() {
    if (count_ > 0 && !send_(to_, buffer_.first(used_), segment_)) refused_ = true;
    used_ = 0;
    count_ = 0;
}

}  // namespace ov::client
