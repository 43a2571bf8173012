#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryFile>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <exception>
#include <optional>

#include "testing/process/child_process.hpp"

namespace ov::testing {

// A D-Bus session bus of the tests' own. It activates no services, so only
// the tests' stand-ins answer on it, and it ends with the process that
// started it, also when that one is killed.
class PrivateSessionBus {
public:
    PrivateSessionBus() = default;
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    // Starts the bus daemon; false if it did not come up.
    bool start() {
        if (!config_.open()) return false;
        config_.write(
            "<busconfig>\n"
            "  <type>session</type>\n"
            "  <listen>unix:tmpdir=/tmp</listen>\n"
            "  <auth>EXTERNAL</auth>\n"
            "  <policy context=\"default\">\n"
            "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
            "    <allow eavesdrop=\"true\"/>\n"
            "    <allow own=\"*\"/>\n"
            "  </policy>\n"
            "</busconfig>\n");
        config_.close();
        try {
            daemon_.emplace(
                Launch{.argv = {"dbus-daemon", "--config-file=" + config_.fileName().toStdString(),
                                "--nofork", "--nopidfile", "--nosyslog", "--print-address=1"},
                       .deathSignal = SIGKILL});
        } catch (const std::exception& e) {
            std::fprintf(stderr, "private session bus: %s\n", e.what());
            return false;
        }
        address_ = QString::fromStdString(daemon_->readLine(std::chrono::seconds(10)).value_or(""));
        return !address_.isEmpty();
    }

    const QString& address() const { return address_; }

    // Makes this bus the session bus of connections the process opens from now on.
    void becomeSessionBus() const { qputenv("DBUS_SESSION_BUS_ADDRESS", address_.toUtf8()); }

private:
    QTemporaryFile config_;
    std::optional<ChildProcess> daemon_;
    QString address_;
};

}  // namespace ov::testing
