#pragma once

#include <QStringList>

#include "app/settings/login_item.hpp"

namespace ov::app::testing {

// Records every call and forwards it to the item it wraps.
class CountingLoginItem : public LoginItem {
public:
    explicit CountingLoginItem(LoginItem& inner) : inner_(inner) {}
    QStringList calls;

    bool isEnabled() const override { return inner_.isEnabled(); }
    std::optional<QString> registerItem() override {
        calls.append(QStringLiteral("register"));
        return inner_.registerItem();
    }
    std::optional<QString> unregisterItem() override {
        calls.append(QStringLiteral("unregister"));
        return inner_.unregisterItem();
    }

private:
    LoginItem& inner_;
};

// A login item whose changes succeed or fail as the test says.
class ScriptedLoginItem : public LoginItem {
public:
    bool enabled = false;
    std::optional<QString> failure;

    bool isEnabled() const override { return enabled; }
    std::optional<QString> registerItem() override { return change(true); }
    std::optional<QString> unregisterItem() override { return change(false); }

private:
    std::optional<QString> change(bool on) {
        if (!failure) enabled = on;
        return failure;
    }
};

}  // namespace ov::app::testing
