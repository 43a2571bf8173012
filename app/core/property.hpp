#pragma once

#include <QObject>

#include <utility>

namespace ov::app {

// The setter of an observable property: stores `value` and emits the
// property's NOTIFY signal only when it differs from the stored one
// (records compare field by field through ==, objects by pointer).
// Returns whether it changed.
template <class Owner, class Field, class Value>
bool updateProperty(Owner* owner, void (Owner::*changed)(), Field& field, Value&& value) {
    if (field == value) return false;
    field = std::forward<Value>(value);
    emit(owner->*changed)();
    return true;
}

}  // namespace ov::app
