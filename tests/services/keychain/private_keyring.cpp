/*
 * Runs a private D-Bus session bus and, on it, a GNOME Keyring daemon with its files in a
 * temporary folder. SessionBus is made once per process and publishes its address in the
 * environment; each PrivateKeyring then points the XDG variables at its own folder and starts or
 * stops its daemon. Both starting and stopping wait for the Secret Service name to change hands,
 * so callers can go on at once. libsecret is included first because GLib's headers have a field
 * named `signals`, which Qt can define as a macro.
 */
#include <libsecret/secret.h>

#include "tests/services/keychain/private_keyring.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace ov::testing {
namespace {

constexpr const char* kSecretsName = "org.freedesktop.secrets";
// The limit for each wait: for the bus to print its address, and for the name to gain or lose its
// owner.
constexpr auto kStartTimeout = std::chrono::seconds(20);

void setVariable(const char* name, const std::string& value) {
    ::setenv(name, value.c_str(), 1);
}

std::string makeFolder(const std::filesystem::path& path) {
    std::filesystem::create_directories(path);
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
}

// mkdtemp replaces the six X's inside `pattern` itself, so the string returned is the path of the
// folder just made.
std::string makeTemporaryFolder(const char* prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / prefix).string() + "XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

// The test process's own session bus, up until the process ends.
class SessionBus {
public:
    // A function-local static: the bus starts at the first call, and its destructor runs at normal
    // process exit.
    static SessionBus& instance() {
        static SessionBus bus;
        return bus;
    }

    GDBusConnection* connection() const { return connection_; }

    // Runs GLib's loop until `name` has (or has lost) an owner.
    void waitForName(const char* name, bool owned) {
        // The callbacks are plain C functions that cannot capture, so they reach this state
        // through their data pointer. It lives on the stack, and the watch and the timer must be
        // gone before the function returns.
        struct Wait {
            bool owned;
            bool done = false;
            bool timedOut = false;
        } wait{owned};
        // A context of its own keeps other GLib work out of this loop. It has to be the thread's
        // default before the watch is made, because the watch delivers its callbacks to the
        // context that is the default at that moment.
        GMainContext* context = g_main_context_new();
        g_main_context_push_thread_default(context);
        // The watch first reports the present state and then each change, so a name already in the
        // wanted state ends the wait too. When waiting for an owner, the first "vanished" report
        // leaves `done` false and the loop goes on.
        const guint watch = g_bus_watch_name_on_connection(
            connection_, name, G_BUS_NAME_WATCHER_FLAGS_NONE,
            [](GDBusConnection*, const gchar*, const gchar*, gpointer data) {
                auto* w = static_cast<Wait*>(data);
                w->done = w->done || w->owned;
            },
            [](GDBusConnection*, const gchar*, gpointer data) {
                auto* w = static_cast<Wait*>(data);
                w->done = w->done || !w->owned;
            },
            &wait, nullptr);
        // Without this source the blocking iterations below could wait for ever; 20 seconds become
        // 20000 milliseconds.
        GSource* timeout = g_timeout_source_new(guint(std::chrono::milliseconds(kStartTimeout).count()));
        g_source_set_callback(
            timeout,
            [](gpointer data) {
                static_cast<Wait*>(data)->timedOut = true;
                return gboolean(G_SOURCE_REMOVE);
            },
            &wait, nullptr);
        g_source_attach(timeout, context);
        while (!wait.done && !wait.timedOut) g_main_context_iteration(context, TRUE);
        g_bus_unwatch_name(watch);
        g_source_destroy(timeout);
        g_source_unref(timeout);
        // Runs what is still queued, without blocking, so that the cancelled watch can finish its
        // clean-up on this context before the context is released.
        while (g_main_context_iteration(context, FALSE)) {
        }
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
        // Thrown only after the clean-up, so a timeout leaves no watch and no pushed context
        // behind.
        if (!wait.done) throw std::runtime_error(std::string("timed out waiting for ") + name);
    }

private:
    SessionBus() : folder_(makeTemporaryFolder("ov-bus-")) {
        const std::string config = folder_ + "/bus.conf";
        // The folder stays empty, so the bus finds no service files and cannot start any service
        // on demand.
        const std::string services = makeFolder(folder_ + "/services");
        FILE* file = std::fopen(config.c_str(), "w");
        std::fprintf(file,
                     "<busconfig><type>session</type><listen>unix:dir=%s</listen><auth>EXTERNAL</auth>"
                     "<servicedir>%s</servicedir><policy context=\"default\"><allow send_destination=\"*\" "
                     "eavesdrop=\"true\"/>"
                     "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n",
                     folder_.c_str(), services.c_str());
        // Closing writes the buffered text to disk; the daemon started next has to find the whole
        // configuration.
        std::fclose(file);
        // "--nofork" keeps the daemon as our direct child, so that ending the child ends the bus;
        // "--print-address=1" sends the address to standard output, where it is read next.
        daemon_.emplace(Launch{.argv = {"dbus-daemon", "--config-file=" + config, "--nofork", "--nosyslog",
                                        "--print-address=1"}});
        const std::string address = daemon_->readLine(kStartTimeout).value_or("");
        if (address.empty()) throw std::runtime_error("dbus-daemon gave no address");
        // Must come before g_bus_get_sync, which takes the session bus address from this variable
        // and then shares one connection within the process.
        setVariable("DBUS_SESSION_BUS_ADDRESS", address);

        GError* error = nullptr;
        connection_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        if (connection_ == nullptr) throw std::runtime_error(error->message);
        // The bus goes away before the process does.
        g_dbus_connection_set_exit_on_close(connection_, FALSE);
    }

    ~SessionBus() {
        // The daemon ends first, as its socket and configuration are in the folder removed next.
        daemon_.reset();
        std::filesystem::remove_all(folder_);
    }

    std::string folder_;
    std::optional<ChildProcess> daemon_;
    GDBusConnection* connection_ = nullptr;
};

}  // namespace

// The bus has to exist before any daemon starts. The variables belong to the whole process, so a
// keyring made later turns them to its own folder, and two keyrings should not be used side by
// side.
PrivateKeyring::PrivateKeyring() : folder_(makeTemporaryFolder("ov-keyring-")) {
    SessionBus::instance();
    setVariable("XDG_DATA_HOME", makeFolder(folder_ + "/data"));
    setVariable("XDG_CONFIG_HOME", makeFolder(folder_ + "/config"));
    setVariable("XDG_CACHE_HOME", makeFolder(folder_ + "/cache"));
    setVariable("XDG_RUNTIME_DIR", makeFolder(folder_ + "/runtime"));
}

PrivateKeyring::~PrivateKeyring() {
    // The daemon must be gone before its files are, or it could still write into the folder being
    // removed.
    stop();
    std::filesystem::remove_all(folder_);
}

void PrivateKeyring::startUnlocked() {
    start(true);
}

void PrivateKeyring::startLocked() {
    start(false);
}

void PrivateKeyring::start(bool unlock) {
    // Ends a running daemon first, so a start is also a restart; the folder stays, and with it the
    // stored items.
    stop();
    Launch launch{.argv = {"gnome-keyring-daemon", "--foreground", "--components=secrets"}};
    if (unlock) {
        launch.argv.emplace_back("--unlock");
        // With "--unlock" the daemon reads the password from its standard input up to the end, so
        // no newline is added.
        launch.input = password;
    }
    daemon_.emplace(launch);
    SessionBus::instance().waitForName(kSecretsName, true);
}

void PrivateKeyring::stop() {
    if (!daemon_) return;
    daemon_.reset();
    // Waits until the name is free; otherwise a following start could take the old daemon's
    // ownership for that of the new one.
    SessionBus::instance().waitForName(kSecretsName, false);
}

void PrivateKeyring::lock() {
    GError* error = nullptr;
    SecretService* secrets =
        secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_NONE, nullptr, &error);
    // Each step runs only if the one before gave an object; a null falls through to `locked` being
    // 0 and ends in the exception below.
    SecretCollection* login = secrets
                                  ? secret_collection_for_alias_sync(secrets, SECRET_COLLECTION_DEFAULT,
                                                                     SECRET_COLLECTION_NONE, nullptr, &error)
                                  : nullptr;
    GList* objects = login ? g_list_append(nullptr, login) : nullptr;
    const int locked = objects ? secret_service_lock_sync(secrets, objects, nullptr, nullptr, &error) : 0;
    g_list_free(objects);
    if (login) g_object_unref(login);
    if (secrets) g_object_unref(secrets);
    // The text is copied before the error is freed. "nothing was locked" stands for the case
    // without an error, such as a keyring service that has no default collection.
    const std::string message = error ? error->message : "nothing was locked";
    if (error) g_error_free(error);
    // The list held one collection, so exactly one must have been locked.
    if (locked != 1) throw std::runtime_error("cannot lock the keyring: " + message);
}

// Asks libsecret directly instead of going through the Keychain classes, so it can show duplicates
// that a read of one item would hide.
int PrivateKeyring::itemCount(const QString& service, const QString& account) const {
    SecretSchema schema{};
    schema.name = "any";
    // Matches by the two attributes alone, whatever schema name an item was stored under.
    schema.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
    schema.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
    schema.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
    // Named variables keep the UTF-8 bytes alive while their bare pointers are in use.
    const QByteArray serviceText = service.toUtf8();
    const QByteArray accountText = account.toUtf8();
    GHashTable* attributes = secret_attributes_build(&schema, "service", serviceText.constData(), "account",
                                                     accountText.constData(), nullptr);
    GError* error = nullptr;
    SecretService* secrets =
        secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_NONE, nullptr, &error);
    // Without SECRET_SEARCH_ALL the search would return at most one item, and a duplicate would go
    // unnoticed.
    GList* items =
        secrets ? secret_service_search_sync(secrets, &schema, attributes, SECRET_SEARCH_ALL, nullptr, &error)
                : nullptr;
    const int count = int(g_list_length(items));
    g_list_free_full(items, g_object_unref);
    if (secrets) g_object_unref(secrets);
    g_hash_table_unref(attributes);
    if (error) {
        // A failed search also gives an empty list, so the test is marked as failed lest a count
        // of 0 pass for "no items".
        ADD_FAILURE() << "cannot count items: " << error->message;
        g_error_free(error);
    }
    return count;
}

}  // namespace ov::testing
