#pragma once

#include <memory>

#include "app/host/host_panels.hpp"

namespace ov::app {

// The host service is made before the panels over it: it is given these,
// which do nothing until the real panels are installed. Main thread only.
class LatePanels final : public HostPanels {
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
