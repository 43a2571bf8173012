/*
 * Reads and operates another program's user interface through blocking D-Bus calls to its AT-SPI
 * objects. AccessibilityBus::connect() asks the session bus for the address of the separate
 * accessibility bus, application() finds a process's root object there, and from that root
 * children(), find() and findAll() walk the tree. Every request goes through ask(), which turns an
 * error, a timeout or an empty reply into nullopt; the methods then answer with an empty value or
 * false. An Accessible holds only a connection, a service name and a path, so nothing read is
 * cached.
 */
#include "tests/e2e/accessible.hpp"

#include <QAtomicInt>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QVariant>

namespace ov::testing {
namespace {

// Limits one call, not a whole walk: find() and findAll() make several calls for each object they
// visit.
constexpr int kCallTimeoutMs = 5000;
const QString kRootPath = QStringLiteral("/org/a11y/atspi/accessible/root");
const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");

// The one reply of a call; an error reply, or none in time, gives nothing.
std::optional<QVariant> ask(const QDBusConnection& bus, const QString& service, const QString& path,
                            const QString& interface, const QString& method,
                            const QVariantList& arguments = {}) {
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
    call.setArguments(arguments);
    const QDBusMessage reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
    // The check for empty arguments also guards front() below, as a method without a result
    // replies with none.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
    return reply.arguments().front();
}

std::optional<QVariant> property(const QDBusConnection& bus, const QString& service, const QString& path,
                                 const QString& interface, const QString& name) {
    const auto value = ask(bus, service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                           QStringLiteral("Get"), {interface, name});
    if (!value) return std::nullopt;
    // Properties.Get wraps its result in a D-Bus variant, so the value has to be unwrapped once
    // more before toString() can work on it.
    return value->value<QDBusVariant>().variant();
}

// Callers cannot tell a failed call from a string that is really empty; both come out as an empty
// QString.
QString stringOf(const std::optional<QVariant>& value) {
    return value ? value->toString() : QString();
}

}  // namespace

Accessible::Accessible(QDBusConnection bus, QString service, QString path)
    : bus_(std::move(bus)), service_(std::move(service)), path_(std::move(path)) {}

QString Accessible::name() const {
    return stringOf(property(bus_, service_, path_, kAccessible, QStringLiteral("Name")));
}

QString Accessible::description() const {
    return stringOf(property(bus_, service_, path_, kAccessible, QStringLiteral("Description")));
}

QString Accessible::role() const {
    // Unlike the name and the description, the role name is fetched by a method call, not as a
    // property.
    return stringOf(ask(bus_, service_, path_, kAccessible, QStringLiteral("GetRoleName")));
}

std::vector<Accessible> Accessible::children() const {
    std::vector<Accessible> found;
    const auto reply = ask(bus_, service_, path_, kAccessible, QStringLiteral("GetChildren"));
    if (!reply) return found;
    // An array of (service, object path) pairs.
    const auto references = reply->value<QDBusArgument>();
    // The const on references matters: it selects the reading overloads of QDBusArgument, while
    // the non-const beginStructure() would start writing. The same holds for the other replies
    // unpacked in this class.
    references.beginArray();
    while (!references.atEnd()) {
        QString service;
        QDBusObjectPath path;
        references.beginStructure();
        references >> service >> path;
        references.endStructure();
        // The service comes from the reference, not from this object, because a child may belong
        // to another connection on the bus.
        found.emplace_back(bus_, service, path.path());
    }
    references.endArray();
    return found;
}

bool Accessible::has(State state) const {
    const auto reply = ask(bus_, service_, path_, kAccessible, QStringLiteral("GetState"));
    if (!reply) return false;
    // A set of bits, 32 in each number.
    std::vector<uint> words;
    const auto bits = reply->value<QDBusArgument>();
    bits >> words;
    const auto bit = static_cast<uint>(state);
    // The state's number picks the word and then the bit: showing = 25 is bit 25 of word 0, and a
    // state 33 would be bit 1 of word 1. The size check makes a state beyond a short reply count
    // as not set.
    return bit / 32 < words.size() && (words[bit / 32] >> (bit % 32) & 1U) != 0;
}

QString Accessible::text() const {
    // The arguments are the start and end offsets; an end of -1 stands for the end of the text.
    return stringOf(ask(bus_, service_, path_, QStringLiteral("org.a11y.atspi.Text"),
                        QStringLiteral("GetText"), {0, -1}));
}

QRect Accessible::extents() const {
    // Unsigned on purpose: QtDBus derives the wire type from the C++ type, and GetExtents takes an
    // unsigned coordinate type.
    constexpr uint kScreenCoordinates = 0;
    const auto reply = ask(bus_, service_, path_, QStringLiteral("org.a11y.atspi.Component"),
                           QStringLiteral("GetExtents"), {kScreenCoordinates});
    if (!reply) return {};
    int x = 0, y = 0, width = 0, height = 0;
    const auto box = reply->value<QDBusArgument>();
    box.beginStructure();
    box >> x >> y >> width >> height;
    box.endStructure();
    return {x, y, width, height};
}

bool Accessible::doDefaultAction() const {
    const auto done =
        ask(bus_, service_, path_, QStringLiteral("org.a11y.atspi.Action"), QStringLiteral("DoAction"), {0});
    // False covers both no answer and an answer of false from the program.
    return done && done->toBool();
}

QStringList Accessible::actions() const {
    QStringList names;
    const auto reply =
        ask(bus_, service_, path_, QStringLiteral("org.a11y.atspi.Action"), QStringLiteral("GetActions"));
    if (!reply) return names;
    // An array of (name, description, key binding).
    const auto entries = reply->value<QDBusArgument>();
    entries.beginArray();
    while (!entries.atEnd()) {
        QString name, description, keys;
        entries.beginStructure();
        // All three strings must be read, in this order, to get through the entry, though only the
        // name is kept.
        entries >> name >> description >> keys;
        entries.endStructure();
        names.push_back(name);
    }
    entries.endArray();
    return names;
}

bool Accessible::doAction(const QString& name) const {
    // DoAction takes a position, so the name is first looked up in actions(), which keeps the
    // program's order. The match is exact, and a failed GetActions gives an empty list and so -1.
    const auto index = actions().indexOf(name);
    if (index < 0) return false;
    // The cast keeps the argument a 32-bit D-Bus integer whatever width indexOf() returns.
    const auto done = ask(bus_, service_, path_, QStringLiteral("org.a11y.atspi.Action"),
                          QStringLiteral("DoAction"), {static_cast<int>(index)});
    return done && done->toBool();
}

bool Accessible::grabFocus() const {
    const auto done =
        ask(bus_, service_, path_, QStringLiteral("org.a11y.atspi.Component"), QStringLiteral("GrabFocus"));
    return done && done->toBool();
}

std::optional<Accessible> Accessible::find(const QString& role, const QString& name) const {
    // The role is compared first, so the name costs a bus call only for objects whose role fits.
    if (this->role() == role && this->name().contains(name)) return *this;
    for (const auto& child : children()) {
        if (auto found = child.find(role, name)) return found;
    }
    return std::nullopt;
}

// Visits the whole subtree without stopping early, and lists each match before those below it.
std::vector<Accessible> Accessible::findAll(const std::function<bool(const Accessible&)>& matches) const {
    std::vector<Accessible> found;
    if (matches(*this)) found.push_back(*this);
    for (const auto& child : children()) {
        auto below = child.findAll(matches);
        found.insert(found.end(), below.begin(), below.end());
    }
    return found;
}

std::vector<QString> Accessible::unnamedControls() const {
    std::vector<QString> unnamed;
    // The tests run from role to state to name, which spares most objects the later calls.
    // Trimming makes a name of nothing but spaces count as missing.
    for (const auto& control : findAll([](const Accessible& node) {
             const QString role = node.role();
             return (role == QStringLiteral("push button") || role == QStringLiteral("toggle button") ||
                     role == QStringLiteral("check box")) &&
                    node.has(State::showing) && node.name().trimmed().isEmpty();
         })) {
        // The path identifies the control in a failure message, as it has no name to show.
        unnamed.push_back(control.role() + QLatin1Char(' ') + control.path());
    }
    return unnamed;
}

AccessibilityBus::AccessibilityBus(QDBusConnection bus) : bus_(std::move(bus)) {}

std::optional<AccessibilityBus> AccessibilityBus::connect() {
    const auto address =
        ask(QDBusConnection::sessionBus(), QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
            QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
    if (!address) return std::nullopt;
    // Each bus that goes gets a connection name of its own.
    static QAtomicInt connections;
    // Gives ov-accessibility-0, then ov-accessibility-1 and so on. Qt returns the existing
    // connection for a name already in use, so a repeated name would ignore the new address.
    const QString name = QStringLiteral("ov-accessibility-%1").arg(connections.fetchAndAddRelaxed(1));
    QDBusConnection bus = QDBusConnection::connectToBus(address->toString(), name);
    if (!bus.isConnected()) return std::nullopt;
    return AccessibilityBus(bus);
}

std::optional<Accessible> AccessibilityBus::application(qint64 pid) const {
    const QString daemon = QStringLiteral("org.freedesktop.DBus");
    const QString daemonPath = QStringLiteral("/org/freedesktop/DBus");
    const auto names = ask(bus_, daemon, daemonPath, daemon, QStringLiteral("ListNames"));
    if (!names) return std::nullopt;
    for (const QString& name : names->toStringList()) {
        if (!name.startsWith(u':')) continue;  // each connection has one unique name
        const auto owner =
            ask(bus_, daemon, daemonPath, daemon, QStringLiteral("GetConnectionUnixProcessID"), {name});
        // A connection may close between ListNames and this question; it then has no owner to
        // report and is passed over.
        if (!owner || owner->toLongLong() != pid) continue;
        Accessible root(bus_, name, kRootPath);
        // One process can hold several connections to this bus, so a matching process id is not
        // enough: the root must also answer as an application. Otherwise the search goes on.
        if (root.role() == QStringLiteral("application")) return root;
    }
    return std::nullopt;
}

}  // namespace ov::testing
