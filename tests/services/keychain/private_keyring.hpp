#pragma once

#include <QString>

#include <memory>
#include <optional>
#include <string>

#include "testing/process/child_process.hpp"

namespace ov::testing {

// A GNOME Keyring daemon on a D-Bus session bus of the test's own. The bus
// is started once per test process, the first time a keyring is made (GLib
// keeps one session connection per process); it carries no other service
// and activates none. Each keyring keeps its files in a fresh temporary
// folder; the daemon can be stopped and started again on the same files.
class PrivateKeyring {
public:
    static constexpr const char* password = "orvane test password";

    PrivateKeyring();
    PrivateKeyring(const PrivateKeyring&) = delete;
    PrivateKeyring& operator=(const PrivateKeyring&) = delete;
    ~PrivateKeyring();

    // Starts the daemon and unlocks the login keyring with the password,
    // creating it the first time.
    void startUnlocked();
    // Starts the daemon without unlocking anything: an existing keyring
    // stays locked, and without one there is no keyring at all.
    void startLocked();
    // Locks the login keyring of the running daemon, as a screen lock may.
    void lock();
    void stop();

    // How many items carry these "service" and "account" attributes.
    int itemCount(const QString& service, const QString& account) const;

private:
    void start(bool unlock);

    std::string folder_;
    std::optional<ChildProcess> daemon_;
};

}  // namespace ov::testing
