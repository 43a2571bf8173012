#include "app/core/boot_clock.hpp"

#include <QSocketNotifier>

#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>

namespace ov::app {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

class BootClockTimer final : public ClockTimer {
public:
    BootClockTimer() : fd_(::timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC)) {
        if (fd_ < 0) qFatal("cannot create a boot-time timer: %s", std::strerror(errno));
        notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read);
        QObject::connect(notifier_, &QSocketNotifier::activated, this, &BootClockTimer::expired);
    }

    ~BootClockTimer() override {
        // The notifier may be the one delivering the timeout that ends this
        // timer's owner: it is released by the event loop, not here.
        notifier_->setEnabled(false);
        notifier_->deleteLater();
        ::close(fd_);
    }

    void start(milliseconds delay) override {
        // A zero expiry would disarm the timer: the shortest delay is 1 ns.
        // The longest is what nanoseconds can count; more would overflow.
        static constexpr milliseconds longest = std::chrono::duration_cast<milliseconds>(nanoseconds::max());
        const nanoseconds wait = std::max<nanoseconds>(std::min(delay, longest), nanoseconds(1));
        itimerspec spec{};
        spec.it_value.tv_sec = std::chrono::duration_cast<std::chrono::seconds>(wait).count();
        spec.it_value.tv_nsec = (wait % std::chrono::seconds(1)).count();
        arm(spec);
        active_ = true;
    }

    void stop() override {
        arm(itimerspec{});
        active_ = false;
    }

    bool isActive() const override { return active_; }

private:
    void arm(const itimerspec& spec) {
        // Setting a timerfd also clears expirations not yet read.
        if (::timerfd_settime(fd_, 0, &spec, nullptr) != 0) {
            qFatal("cannot set a boot-time timer: %s", std::strerror(errno));
        }
    }

    void expired() {
        std::uint64_t expirations = 0;
        // Nothing to read: the timer was stopped or restarted after it fired.
        if (::read(fd_, &expirations, sizeof expirations) != ssize_t(sizeof expirations)) return;
        active_ = false;
        emit timeout();
    }

    int fd_;
    QSocketNotifier* notifier_;
    bool active_ = false;
};

}  // namespace

milliseconds BootClock::now() const {
    timespec ts{};
    ::clock_gettime(CLOCK_BOOTTIME, &ts);
    return std::chrono::duration_cast<milliseconds>(std::chrono::seconds(ts.tv_sec) +
                                                    nanoseconds(ts.tv_nsec));
}

std::unique_ptr<ClockTimer> BootClock::createTimer() {
    return std::make_unique<BootClockTimer>();
}

}  // namespace ov::app
