#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

#include "app/host/host_records.hpp"

namespace ov::app {

// What the home window reads and writes of the host service: its state,
// this computer's remote ID and whether a viewer may control it. Writing
// `allowControl` stores and applies the setting; that is the host service's
// business.
class HostStatus {
public:
    virtual ~HostStatus() = default;

    virtual HostState state() const = 0;
    virtual std::optional<QString> remoteID() const = 0;
    virtual bool allowControl() const = 0;
    virtual void setAllowControl(bool allow) = 0;

    // Calls `onChange` after any of the values above changed, for as long as
    // `context` lives.
    virtual void observe(QObject* context, std::function<void()> onChange) = 0;
};

// The home window's view of an observable host controller: any QObject with
// `state`, `remoteID` and `allowControl` (and `setAllowControl`), each with
// its change signal named as Qt names them.
template <class Host>
class HostStatusOf final : public HostStatus {
public:
    explicit HostStatusOf(Host* host) : host_(host) {}

    HostState state() const override { return host_->state(); }
    std::optional<QString> remoteID() const override { return host_->remoteID(); }
    bool allowControl() const override { return host_->allowControl(); }
    void setAllowControl(bool allow) override { host_->setAllowControl(allow); }

    void observe(QObject* context, std::function<void()> onChange) override {
        QObject::connect(host_, &Host::stateChanged, context, onChange);
        QObject::connect(host_, &Host::remoteIDChanged, context, onChange);
        QObject::connect(host_, &Host::allowControlChanged, context, std::move(onChange));
    }

private:
    Host* host_;
};

}  // namespace ov::app
