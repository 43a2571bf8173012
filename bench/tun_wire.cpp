/*
 * Carries packets between two TUN devices on a single thread, holding each for a set time. `run`
 * polls both devices, queues what it reads with a due time, writes out what is due, and sleeps no
 * longer than until the next due time. The queues belong to that thread alone; other threads reach
 * it through the atomic delays and through the eventfd that ends the loop.
 */
#include "bench/tun_wire.hpp"

#include <fcntl.h>
#include <linux/if_tun.h>
#include <net/if.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <stdexcept>
#include <vector>

namespace ov::bench {
namespace {

using Clock = std::chrono::steady_clock;

// Packets taken from one device before the wire looks at the other and at
// what is due, so that neither direction starves the other.
constexpr int read_batch = 64;

struct Packet {
    Clock::time_point due;
    std::vector<std::uint8_t> bytes;
};

// One direction of the wire: reads `from`, holds each packet for its delay,
// then writes it to `to`.
struct Direction {
    int from;
    int to;
    const std::atomic<TunWire::Delay::rep>& delay;
    std::deque<Packet> underway;

    void take(std::vector<std::uint8_t>& buffer) {
        for (int i = 0; i < read_batch; ++i) {
            const ssize_t got = ::read(from, buffer.data(), buffer.size());
            // With a non-blocking descriptor, as `open_tun` gives, an empty device ends the batch
            // here instead of stalling the other direction.
            if (got <= 0) return;
            underway.push_back(
                {Clock::now() + TunWire::Delay(delay.load()), {buffer.begin(), buffer.begin() + got}});
        }
    }

    void deliver_due() {
        const auto now = Clock::now();
        // Looking at the front alone keeps the order when the delay shrinks: a packet read at 0 ms
        // with a 100 ms delay holds back one read at 10 ms with a 20 ms delay, due at 30 ms, until
        // 100 ms.
        while (!underway.empty() && underway.front().due <= now) {
            // A packet the far system refuses is lost, as on a wire.
            [[maybe_unused]] const auto written =
                ::write(to, underway.front().bytes.data(), underway.front().bytes.size());
            underway.pop_front();
        }
    }
};

// The time left to the earlier of the two queue fronts, at most 50 ms and zero when one is
// overdue; 12.5 ms gives {0, 12500000}.
timespec until(const Direction& one, const Direction& other) {
    auto next = Clock::now() + std::chrono::milliseconds(50);
    for (const Direction* direction : {&one, &other}) {
        if (!direction->underway.empty()) next = std::min(next, direction->underway.front().due);
    }
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::max(next - Clock::now(), Clock::duration::zero()))
                        .count();
    return {static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
}

}  // namespace

client::UniqueFd open_tun(const std::string& name) {
    client::UniqueFd fd(::open("/dev/net/tun", O_RDWR | O_NONBLOCK | O_CLOEXEC));
    if (!fd) throw std::runtime_error(std::string("cannot open /dev/net/tun: ") + std::strerror(errno));
    ifreq request{};
    // The request starts zeroed and its last byte is left alone, so a longer name is cut to 15
    // characters and still terminated.
    std::strncpy(request.ifr_name, name.c_str(), IFNAMSIZ - 1);
    request.ifr_flags = IFF_TUN | IFF_NO_PI;
    if (::ioctl(fd.get(), TUNSETIFF, &request) != 0) {
        throw std::runtime_error("cannot make the TUN device " + name + ": " + std::strerror(errno));
    }
    return fd;
}

TunWire::TunWire(client::UniqueFd a, client::UniqueFd b, Delay a_to_b, Delay b_to_a)
    : a_(std::move(a)),
      b_(std::move(b)),
      wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      a_to_b_(a_to_b.count()),
      b_to_a_(b_to_a.count()) {
    if (!wake_) throw std::runtime_error(std::string("tun wire eventfd: ") + std::strerror(errno));
    // Started last, once the members `run` uses are set and the eventfd is known to exist.
    thread_ = std::thread([this] { run(); });
}

TunWire::~TunWire() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(wake_.get(), &one, sizeof one);
    // Joining before the members are destroyed keeps the descriptors open for as long as `run`
    // uses them.
    thread_.join();
}

void TunWire::set_delays(Delay a_to_b, Delay b_to_a) {
    a_to_b_ = a_to_b.count();
    b_to_a_ = b_to_a.count();
}

void TunWire::run() {
    Direction forth{a_.get(), b_.get(), a_to_b_, {}};
    Direction back{b_.get(), a_.get(), b_to_a_, {}};
    std::vector<std::uint8_t> buffer(65536);
    for (;;) {
        pollfd fds[] = {{wake_.get(), POLLIN, 0}, {a_.get(), POLLIN, 0}, {b_.get(), POLLIN, 0}};
        const timespec wait = until(forth, back);
        if (::ppoll(fds, 3, &wait, nullptr) < 0 && errno != EINTR) return;
        if (fds[0].revents & POLLIN) return;
        if (fds[1].revents & POLLIN) forth.take(buffer);
        if (fds[2].revents & POLLIN) back.take(buffer);
        forth.deliver_due();
        back.deliver_due();
    }
}

}  // namespace ov::bench
