#pragma once

#include <memory>

#include "app/host/host_panels.hpp"

namespace ov::app {

// Stands for the host's panels until they exist: the host service is made
// first and given the relay, the panels over that service are installed in
// it afterwards. Before that, every call does nothing. Main thread only.
class HostPanelsRelay final : public HostPanels {
public:
    void install(std::shared_ptr<HostPanels> panels) { panels_ = std::move(panels); }

    void showIncoming() override { panels_->showIncoming(); }
    void showSharing() override { panels_->showSharing(); }
    void hideSharing() override { panels_->hideSharing(); }
    void showReceivedFiles() override { panels_->showReceivedFiles(); }
    void hideReceivedFiles() override { panels_->hideReceivedFiles(); }
    void requestAttention() override { panels_->requestAttention(); }
    void focusFirstVisible() override { panels_->focusFirstVisible(); }

private:
    std::shared_ptr<HostPanels> panels_ = std::make_shared<NoHostPanels>();
};

}  // namespace ov::app
