/*
 * Carries a signal from its handler to the Qt event loop over a socket pair. The handler only
 * writes a byte to the descriptor in `g_wakeWriteEnd`; the notifier on the other end then runs
 * `drain`, which emits `received` from ordinary code, where Qt calls are allowed. The constructor
 * readies the sockets before it installs a handler, and the destructor restores the old actions
 * before it closes them.
 */
#include "app/shell/quit_signals.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <QtGlobal>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace ov::app {
namespace {

std::atomic<int> g_wakeWriteEnd{-1};
static_assert(std::atomic<int>::is_always_lock_free, "read from a signal handler");

extern "C" void wakeForQuitSignal(int) {
    // The handler can interrupt code that is about to read errno, which write() may change.
    const int savedErrno = errno;
    const char byte = 1;
    // A full socket already holds a wake-up: a lost byte loses nothing.
    if (const int fd = g_wakeWriteEnd.load(); fd >= 0) (void)!::write(fd, &byte, 1);
    errno = savedErrno;
}

}  // namespace

QuitSignals::QuitSignals(QObject* parent) : QObject(parent) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, wake_.data()) != 0) {
        qWarning("orvane: quit signals are not handled: socketpair failed: %s", std::strerror(errno));
        wake_ = {-1, -1};
        return;
    }
    g_wakeWriteEnd = wake_[1];
    notifier_ = std::make_unique<QSocketNotifier>(wake_[0], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &QuitSignals::drain);

    struct sigaction action {};
    action.sa_handler = wakeForQuitSignal;
    sigemptyset(&action.sa_mask);
    // The reset to the default action is per signal: after a SIGINT, a first SIGTERM still reaches
    // the handler.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (std::size_t i = 0; i < handledSignals.size(); ++i) {
        if (::sigaction(handledSignals[i], nullptr, &previous_[i]) != 0) continue;
        if (previous_[i].sa_handler == SIG_IGN) continue;  // as under nohup: it stays ignored
        installed_[i] = ::sigaction(handledSignals[i], &action, nullptr) == 0;
    }
}

QuitSignals::~QuitSignals() {
    for (std::size_t i = 0; i < handledSignals.size(); ++i) {
        // Signals left ignored or not installed were never changed, so they are skipped.
        if (installed_[i]) ::sigaction(handledSignals[i], &previous_[i], nullptr);
    }
    g_wakeWriteEnd = -1;
    notifier_.reset();
    for (const int fd : wake_) {
        if (fd >= 0) ::close(fd);
    }
}

void QuitSignals::drain() {
    char bytes[16];
    // The socket is non-blocking, so read fails once it is empty and ends the loop; bytes that
    // piled up give one `received`.
    while (::read(wake_[0], bytes, sizeof bytes) > 0) {
    }
    emit received();
}

}  // namespace ov::app
