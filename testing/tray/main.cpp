// orvane-test-tray-watcher: a tray register for a desktop without one (a
// bare X server in tests), on the session bus of DBUS_SESSION_BUS_ADDRESS.
// It prints "ready" once it owns its name, then "registered <item>" and
// "unregistered <item>" as tray items come and go; it runs until SIGTERM or
// SIGINT, then ends as a program ends by itself, with status 0.
#include <signal.h>
#include <sys/signalfd.h>

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdio>

#include "testing/tray/status_notifier_watcher.hpp"

namespace {

void say(const char* what, const QString& item = {}) {
    std::printf("%s%s%s\n", what, item.isEmpty() ? "" : " ", item.toUtf8().constData());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    // Taken from a descriptor, before any thread starts, so that none
    // takes them instead.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    const int stopped = signalfd(-1, &stopSignals, SFD_CLOEXEC);
    if (stopped < 0) {
        std::perror("orvane-test-tray-watcher: signalfd");
        return 1;
    }

    QCoreApplication application(argc, argv);
    QSocketNotifier stop(stopped, QSocketNotifier::Read);
    QObject::connect(&stop, &QSocketNotifier::activated, &application, &QCoreApplication::quit);
    ov::testing::StatusNotifierWatcher watcher(QDBusConnection::sessionBus());
    if (!watcher.publish()) {
        std::fprintf(stderr, "orvane-test-tray-watcher: cannot take %s on the session bus\n",
                     ov::testing::StatusNotifierWatcher::serviceName);
        return 1;
    }
    QObject::connect(&watcher, &ov::testing::StatusNotifierWatcher::StatusNotifierItemRegistered,
                     [](const QString& item) { say("registered", item); });
    QObject::connect(&watcher, &ov::testing::StatusNotifierWatcher::StatusNotifierItemUnregistered,
                     [](const QString& item) { say("unregistered", item); });
    say("ready");
    return QCoreApplication::exec();
}
