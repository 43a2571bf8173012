#pragma once

// Owning handles for the GLib and libsecret objects the Secret Service
// keychain holds. Include after <libsecret/secret.h>.

#include <memory>

namespace ov::services::glib {

struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T>
using Object = std::unique_ptr<T, ObjectUnref>;

struct HashTableUnref {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using HashTable = std::unique_ptr<GHashTable, HashTableUnref>;

struct ObjectListFree {
    void operator()(GList* list) const { g_list_free_full(list, g_object_unref); }
};
// A list that owns a reference to each of its objects.
using ObjectList = std::unique_ptr<GList, ObjectListFree>;

struct SecretValueUnref {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using SecretValuePtr = std::unique_ptr<SecretValue, SecretValueUnref>;

// Receives a GError through a GError** out-parameter and owns it.
class ErrorSlot {
public:
    ErrorSlot() = default;
    ErrorSlot(const ErrorSlot&) = delete;
    ErrorSlot& operator=(const ErrorSlot&) = delete;
    ~ErrorSlot() {
        if (error_ != nullptr) g_error_free(error_);
    }

    GError** out() { return &error_; }
    explicit operator bool() const { return error_ != nullptr; }
    const char* message() const { return error_ != nullptr ? error_->message : ""; }

private:
    GError* error_ = nullptr;
};

}  // namespace ov::services::glib
