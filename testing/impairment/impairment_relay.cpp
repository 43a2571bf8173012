/*
 * Carries UDP datagrams between many clients and one target on a single thread of its own. Each
 * pass of that thread polls the front socket and one back socket per client, asks the
 * `LinkDirection` concerned when each datagram received is to come out, and keeps the bytes in a
 * heap by due time until they are sent. Callers on other threads change settings and read counts
 * through the mutex, which also covers the map of target-side addresses; the back sockets and the
 * heap belong to the thread alone. The thread starts last in construction and is joined before any
 * member is destroyed.
 */
#include "testing/impairment/impairment_relay.hpp"

#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace ov::testing {

namespace {

// Datagrams taken from one socket before the relay looks at the others and
// at what is due, so that a busy direction neither starves the other nor
// delays deliveries.
constexpr int receive_batch = 32;

// Reads `errno`, so it has to come straight after the call that failed, before anything else can
// overwrite it.
std::system_error system_failure(const char* what) {
    return {errno, std::generic_category(), what};
}

// Callers pass port 0, so the system picks a free port, which `local_address` then reads back.
client::UniqueFd bound_udp_socket(const asio::ip::udp::endpoint& at) {
    client::UniqueFd fd(::socket(at.protocol().family(), SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd) throw system_failure("impairment relay socket");
    // Room for a full window's worth of datagrams between two passes of the thread.
    const int buffer = 4 << 20;
    ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    if (::bind(fd.get(), at.data(), static_cast<socklen_t>(at.size())) != 0) {
        throw system_failure("impairment relay bind");
    }
    return fd;
}

asio::ip::udp::endpoint local_address(int fd) {
    asio::ip::udp::endpoint local;
    socklen_t length = static_cast<socklen_t>(local.capacity());
    if (::getsockname(fd, local.data(), &length) != 0) throw system_failure("impairment relay getsockname");
    // The endpoint was offered to the kernel at full capacity, enough for either address family;
    // this cuts it to the length actually written.
    local.resize(length);
    return local;
}

}  // namespace

// Members are built in the order the class declares them, so `front_` is bound before `address_`
// asks for its port. The down direction's seed is the up direction's with some bits flipped, so
// one option seeds two different random sequences.
ImpairmentRelay::ImpairmentRelay(asio::ip::udp::endpoint target, Options options)
    : target_(std::move(target)),
      front_(bound_udp_socket({options.front, 0})),
      wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      address_(local_address(front_.get())),
      up_(options.up, options.seed),
      down_(options.down, options.seed ^ 0x9e3779b97f4a7c15ULL) {
    if (!wake_) throw system_failure("impairment relay eventfd");
    up_.set_return_delay(options.down.delay);
    down_.set_return_delay(options.up.delay);
    // `run` uses every member set up above, so nothing may be initialised after this point without
    // the lock.
    thread_ = std::thread([this] { run(); });
}

// The write makes the eventfd readable, which ends the wait in `run` at once. Datagrams still
// pending are discarded, and the join keeps the sockets open until the thread has stopped using
// them.
ImpairmentRelay::~ImpairmentRelay() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(wake_.get(), &one, sizeof one);
    thread_.join();
}

// The up delay is also the way back for acknowledgements of the down direction's competing flows,
// so both directions change under one lock and no datagram is judged with only half of the change.
void ImpairmentRelay::set_up(const Impairment& impairment) {
    std::lock_guard lock(mutex_);
    up_.set(impairment);
    down_.set_return_delay(impairment.delay);
}

void ImpairmentRelay::set_down(const Impairment& impairment) {
    std::lock_guard lock(mutex_);
    down_.set(impairment);
    up_.set_return_delay(impairment.delay);
}

void ImpairmentRelay::set_both(const Impairment& impairment) {
    std::lock_guard lock(mutex_);
    up_.set(impairment);
    down_.set(impairment);
    up_.set_return_delay(impairment.delay);
    down_.set_return_delay(impairment.delay);
}

LinkDirection::Counts ImpairmentRelay::up_counts() const {
    std::lock_guard lock(mutex_);
    return up_.counts();
}

LinkDirection::Counts ImpairmentRelay::down_counts() const {
    std::lock_guard lock(mutex_);
    return down_.counts();
}

std::optional<asio::ip::udp::endpoint> ImpairmentRelay::target_side_of(
    const asio::ip::udp::endpoint& client) const {
    std::lock_guard lock(mutex_);
    auto it = target_sides_.find(client);
    if (it == target_sides_.end()) return std::nullopt;
    return it->second;
}

void ImpairmentRelay::run() {
    // Larger than any UDP payload, so no datagram is cut short.
    std::vector<std::uint8_t> buffer(65536);
    std::vector<pollfd> fds;
    std::vector<asio::ip::udp::endpoint> clients;
    for (;;) {
        // Slot 0 is the wake-up, slot 1 the front socket, and slot i from 2 on belongs to
        // `clients[i - 2]`. The list is rebuilt each pass because receiving from a new client adds
        // a back socket, which is first polled on the next pass.
        fds.assign({{wake_.get(), POLLIN, 0}, {front_.get(), POLLIN, 0}});
        clients.clear();
        for (const auto& [client, fd] : back_) {
            fds.push_back({fd.get(), POLLIN, 0});
            clients.push_back(client);
        }
        timespec wait{0, 50'000'000};
        if (!pending_.empty()) {
            // A datagram already overdue would give a negative timeout, which ppoll rejects, hence
            // the floor of zero. One due in 1.5 s gives 1 s and 500,000,000 ns.
            const auto until = std::max(pending_.top().due - Clock::now(), Clock::duration::zero());
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(until).count();
            wait = {static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
        }
        if (::ppoll(fds.data(), fds.size(), &wait, nullptr) < 0 && errno != EINTR) return;
        if (fds[0].revents & POLLIN) return;
        if (fds[1].revents & POLLIN) receive_from_clients(buffer);
        for (std::size_t i = 2; i < fds.size(); ++i) {
            if (fds[i].revents & POLLIN) receive_from_target(fds[i].fd, clients[i - 2], buffer);
        }
        // Comes after receiving, so a datagram with no delay to serve leaves in the same pass that
        // took it in.
        send_due();
    }
}

void ImpairmentRelay::receive_from_clients(std::vector<std::uint8_t>& buffer) {
    for (int i = 0; i < receive_batch; ++i) {
        asio::ip::udp::endpoint client;
        socklen_t length = static_cast<socklen_t>(client.capacity());
        const auto n = ::recvfrom(front_.get(), buffer.data(), buffer.size(), 0, client.data(), &length);
        // The socket does not block, so an empty queue ends the batch here. Zero is no end but a
        // datagram without payload, and is passed on like the others.
        if (n < 0) return;
        client.resize(length);
        const int back = back_socket_for(client);
        // Dropped before reaching `up_`, so such a datagram appears in none of the counts.
        if (back < 0) continue;
        schedule(up_, back, target_, {buffer.begin(), buffer.begin() + n});
    }
}

void ImpairmentRelay::receive_from_target(int back_fd, const asio::ip::udp::endpoint& client,
                                          std::vector<std::uint8_t>& buffer) {
    for (int i = 0; i < receive_batch; ++i) {
        const auto n = ::recv(back_fd, buffer.data(), buffer.size(), 0);
        if (n < 0) return;
        schedule(down_, front_.get(), client, {buffer.begin(), buffer.begin() + n});
    }
}

// Known clients are looked up first, so they are still served when the limit is reached. Entries
// are not erased while the relay runs, which keeps the descriptors stored in `pending_` valid.
int ImpairmentRelay::back_socket_for(const asio::ip::udp::endpoint& client) {
    if (const auto found = back_.find(client); found != back_.end()) return found->second.get();
    if (back_.size() >= max_clients) return -1;
    // The system picks the source address, so the target sees the relay on
    // the same kind of address (loopback or not) as it is reached on.
    auto fd = bound_udp_socket({target_.address().is_v4() ? asio::ip::address(asio::ip::address_v4::any())
                                                          : asio::ip::address(asio::ip::address_v6::any()),
                                0});
    // Connecting fixes the source address, so the address read below is a concrete one rather than
    // the wildcard, and the socket then takes datagrams from the target only.
    if (::connect(fd.get(), target_.data(), static_cast<socklen_t>(target_.size())) != 0) return -1;
    {
        std::lock_guard lock(mutex_);
        target_sides_.emplace(client, local_address(fd.get()));
    }
    // Taken before the move, which hands the descriptor over to the map.
    const int raw = fd.get();
    back_.emplace(client, std::move(fd));
    return raw;
}

void ImpairmentRelay::schedule(LinkDirection& direction, int from_fd, const asio::ip::udp::endpoint& to,
                               std::vector<std::uint8_t> bytes) {
    std::vector<Clock::time_point> deliveries;
    {
        std::lock_guard lock(mutex_);
        deliveries = direction.offer(bytes.size(), Clock::now());
    }
    // A lost datagram has no deliveries and queues nothing. For a duplicate the first round copies
    // the bytes and the last one moves them; both share a due time, and `next_order_` sets which
    // goes first.
    for (std::size_t i = 0; i < deliveries.size(); ++i) {
        auto copy = i + 1 < deliveries.size() ? bytes : std::move(bytes);
        pending_.push({deliveries[i], next_order_++, from_fd, to, std::move(copy)});
    }
}

void ImpairmentRelay::send_due() {
    const auto now = Clock::now();
    while (!pending_.empty() && pending_.top().due <= now) {
        const Datagram& datagram = pending_.top();
        // The front socket serves all clients and needs the destination each time, while a back
        // socket is already connected to the target.
        if (datagram.from_fd == front_.get()) {
            ::sendto(datagram.from_fd, datagram.bytes.data(), datagram.bytes.size(), 0, datagram.to.data(),
                     static_cast<socklen_t>(datagram.to.size()));
        } else {
            ::send(datagram.from_fd, datagram.bytes.data(), datagram.bytes.size(), 0);
        }
        pending_.pop();
    }
}

}  // namespace ov::testing
