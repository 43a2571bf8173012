// libsecret's GLib headers come first: they use the word "signals", which Qt
// defines as a macro.
#include <libsecret/secret.h>

#include "services/keychain/glib_handles.hpp"
#include "services/keychain/secret_service_keychain.hpp"

#include <variant>

namespace ov::services {
namespace {

// Searches and new items share this schema, so what write() stores is what a later search matches.
// Zero-initialising the struct leaves the slot after "account" with a null name, which ends
// libsecret's attribute list. With SECRET_SCHEMA_NONE the schema name takes part in matching too,
// so items stored under another schema name are not found.
const SecretSchema* itemSchema() {
    static const SecretSchema schema = [] {
        SecretSchema s{};
        s.name = "com.orvane.Password";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return &schema;
}

// The UTF-8 arrays are named locals because the table is built from their raw pointers, which must
// stay valid during the call. The closing null ends the variable argument list.
glib::HashTable attributesOf(const QString& service, const QString& account) {
    const QByteArray serviceText = service.toUtf8();
    const QByteArray accountText = account.toUtf8();
    return glib::HashTable(secret_attributes_build(itemSchema(), "service", serviceText.constData(),
                                                   "account", accountText.constData(), nullptr));
}

// Both placeholders are filled in one pass, so a "%1" inside GLib's message stays as it is.
// Without a GError the text ends after the colon.
QString failure(const char* what, const glib::ErrorSlot& error) {
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromUtf8(error.message()));
}

// A fresh connection to the Secret Service, or why there is none.
std::variant<glib::Object<SecretService>, QString> connect() {
    glib::ErrorSlot error;
    glib::Object<SecretService> service(
        secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_NONE, nullptr, error.out()));
    if (error || !service) return failure("cannot reach the Secret Service", error);
    return service;
}

// The default collection when it exists and is unlocked, or why it cannot
// hold items now.
std::variant<glib::Object<SecretCollection>, QString> openDefaultCollection(SecretService* service) {
    glib::ErrorSlot error;
    glib::Object<SecretCollection> collection(secret_collection_for_alias_sync(
        service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, error.out()));
    // A null collection has two meanings, so the error is tested first: with an error the lookup
    // failed, without one nothing carries the default alias.
    if (error) return failure("cannot open the default keyring", error);
    if (!collection) return QStringLiteral("there is no default keyring");
    if (secret_collection_get_locked(collection.get()))
        return QStringLiteral("the default keyring is locked");
    return collection;
}

// No match at all is a null `items`. search() sets `anyLocked` once; deleteAll() refuses on it,
// and read() uses it to tell a locked item from a missing one.
struct Matches {
    glib::ObjectList items;
    bool anyLocked = false;
};

// Every item of the service and account, in any collection, locked or not.
std::variant<Matches, QString> search(SecretService* service, const QString& serviceName,
                                      const QString& account, SecretSearchFlags flags) {
    const glib::HashTable attributes = attributesOf(serviceName, account);
    glib::ErrorSlot error;
    // SECRET_SEARCH_ALL asks for every match instead of just the first. No unlock flag is added,
    // so locked items come back locked and nobody is prompted.
    Matches matches{glib::ObjectList(secret_service_search_sync(service, itemSchema(), attributes.get(),
                                                                SecretSearchFlags(SECRET_SEARCH_ALL | flags),
                                                                nullptr, error.out()))};
    if (error) return failure("cannot search the keyring", error);
    for (GList* node = matches.items.get(); node != nullptr; node = node->next) {
        matches.anyLocked = matches.anyLocked || secret_item_get_locked(SECRET_ITEM(node->data));
    }
    return matches;
}

// The lock check comes before the loop, so one locked match means that nothing is deleted. The
// loop stops at the first failure, with the items before it already gone. An empty list gives no
// reason, which callers take as success.
std::optional<QString> deleteAll(const Matches& matches) {
    if (matches.anyLocked) return QStringLiteral("an item is in a locked keyring");
    for (GList* node = matches.items.get(); node != nullptr; node = node->next) {
        glib::ErrorSlot error;
        if (!secret_item_delete_sync(SECRET_ITEM(node->data), nullptr, error.out())) {
            return failure("cannot delete the item", error);
        }
    }
    return std::nullopt;
}

}  // namespace

// Returns the content of the first unlocked match: with a locked item ahead of an open one, the
// open one is read. A locked match makes the result unavailable only when no match is open.
KeychainRead<QByteArray> SecretServiceKeychain::read(const QString& service, const QString& account) {
    auto connection = connect();
    if (auto* reason = std::get_if<QString>(&connection))
        return KeychainRead<QByteArray>::unavailable(*reason);
    // Borrowed: `connection` owns the service and must stay in scope while this pointer is used.
    SecretService* secrets = std::get<0>(connection).get();

    auto found = search(secrets, service, account, SECRET_SEARCH_LOAD_SECRETS);
    if (auto* reason = std::get_if<QString>(&found)) return KeychainRead<QByteArray>::unavailable(*reason);
    const Matches& matches = std::get<Matches>(found);

    for (GList* node = matches.items.get(); node != nullptr; node = node->next) {
        auto* item = SECRET_ITEM(node->data);
        if (secret_item_get_locked(item)) continue;
        // The handle owns the reference it is given; null means that the secret was not loaded.
        const glib::SecretValuePtr value(secret_item_get_secret(item));
        if (!value)
            return KeychainRead<QByteArray>::unavailable(QStringLiteral("cannot load the item's secret"));
        gsize length = 0;
        const gchar* bytes = secret_value_get(value.get(), &length);
        // The buffer belongs to `value`, so it is copied before the handle releases it. The
        // explicit length keeps zero bytes inside the content.
        return KeychainRead<QByteArray>::found(QByteArray(bytes, qsizetype(length)));
    }
    if (matches.anyLocked)
        return KeychainRead<QByteArray>::unavailable(QStringLiteral("the item's keyring is locked"));

    // Nothing matched: that means "no item" only when the keyring it would
    // live in is there and open; some services hide a locked keyring's items.
    auto collection = openDefaultCollection(secrets);
    if (auto* reason = std::get_if<QString>(&collection))
        return KeychainRead<QByteArray>::unavailable(*reason);
    return KeychainRead<QByteArray>::noItem();
}

// The steps that can refuse without changing anything come first: connection, default collection,
// search, lock check. Matches are deleted in whichever collection they lie, while the new item
// goes into the default one.
KeychainWrite SecretServiceKeychain::write(const QString& service, const QString& account,
                                           const QByteArray& bytes) {
    auto connection = connect();
    if (auto* reason = std::get_if<QString>(&connection)) return KeychainWrite::failed(*reason);
    SecretService* secrets = std::get<0>(connection).get();

    // The old item is deleted only once the new one has somewhere to go.
    auto collection = openDefaultCollection(secrets);
    if (auto* reason = std::get_if<QString>(&collection)) return KeychainWrite::failed(*reason);
    auto found = search(secrets, service, account, SECRET_SEARCH_NONE);
    if (auto* reason = std::get_if<QString>(&found)) return KeychainWrite::failed(*reason);
    if (auto reason = deleteAll(std::get<Matches>(found))) return KeychainWrite::failed(*reason);

    const glib::HashTable attributes = attributesOf(service, account);
    // Passing the length lets content with zero bytes be stored whole.
    const glib::SecretValuePtr value(
        secret_value_new(bytes.constData(), gssize(bytes.size()), "application/octet-stream"));
    // The label is the service name alone, the same for all its accounts; searches go by the
    // attributes instead.
    const QByteArray label = service.toUtf8();
    glib::ErrorSlot error;
    const glib::Object<SecretItem> item(secret_item_create_sync(
        std::get<0>(collection).get(), itemSchema(), attributes.get(), label.constData(), value.get(),
        SECRET_ITEM_CREATE_NONE, nullptr, error.out()));
    if (error || !item) return KeychainWrite::failed(failure("cannot add the item", error));
    return KeychainWrite::done();
}

KeychainWrite SecretServiceKeychain::remove(const QString& service, const QString& account) {
    auto connection = connect();
    if (auto* reason = std::get_if<QString>(&connection)) return KeychainWrite::failed(*reason);
    SecretService* secrets = std::get<0>(connection).get();
    auto found = search(secrets, service, account, SECRET_SEARCH_NONE);
    if (auto* reason = std::get_if<QString>(&found)) return KeychainWrite::failed(*reason);
    const Matches& matches = std::get<Matches>(found);
    if (!matches.items) {
        // As for a read: finding nothing in a closed keyring proves nothing.
        auto collection = openDefaultCollection(secrets);
        if (auto* reason = std::get_if<QString>(&collection)) return KeychainWrite::failed(*reason);
    }
    if (auto reason = deleteAll(matches)) return KeychainWrite::failed(*reason);
    return KeychainWrite::done();
}

}  // namespace ov::services
