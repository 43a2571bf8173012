#pragma once

#include "app/host/host_service.hpp"
#include "app/model/host_service_interface.hpp"

namespace ov::app {

// The application model's view of the real host service. The host service
// is owned by the application and must outlive this adapter, which the
// model owns.
class HostServiceAdapter final : public HostServiceInterface {
public:
    explicit HostServiceAdapter(HostService& host) : host_(host) {}

    void start(std::shared_ptr<services::RemoteAPI> api, services::DeviceIdentity identity) override {
        host_.start(std::move(api), std::move(identity));
    }
    void reconnect() override { host_.reconnect(); }
    void showStartupFailure(QString reason) override { host_.showStartupFailure(reason); }
    void startDemo(QString remoteID) override { host_.startDemo(remoteID); }
    std::optional<QString> remoteID() const override { return host_.remoteID(); }

    HostService& service() const { return host_; }

private:
    HostService& host_;
};

}  // namespace ov::app
