#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>

#include <sys/prctl.h>

#include <csignal>

namespace ov::testing {

// A D-Bus session bus of the tests' own. It activates no services, so only
// the tests' stand-ins answer on it, and it ends with the process that
// started it, also when that one is killed.
class PrivateSessionBus {
public:
    PrivateSessionBus() = default;
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;
    ~PrivateSessionBus() {
        daemon_.kill();
        daemon_.waitForFinished();
    }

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
        daemon_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--config-file=") + config_.fileName(), QStringLiteral("--nofork"),
                       QStringLiteral("--nopidfile"), QStringLiteral("--nosyslog"),
                       QStringLiteral("--print-address=1")});
        if (!daemon_.waitForReadyRead(10000)) return false;
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
        return !address_.isEmpty();
    }

    const QString& address() const { return address_; }

    // Makes this bus the session bus of connections the process opens from now on.
    void becomeSessionBus() const { qputenv("DBUS_SESSION_BUS_ADDRESS", address_.toUtf8()); }

private:
    QTemporaryFile config_;
    QProcess daemon_;
    QString address_;
};

}  // namespace ov::testing
