#pragma once

#include "app/host/host_panels.hpp"
#include "app/host/host_service.hpp"
#include "app/panels/floating_panel.hpp"

namespace ov::app {

// The host's three floating panels over the host service: the incoming
// request, centred a little above the middle of the screen; the session in
// progress at the top right; the received and downloaded files below it.
// The incoming panel goes away by itself when its request is answered or
// dropped. Main thread only.
class FloatingPanels final : public QObject, public HostPanels {
    Q_OBJECT

public:
    explicit FloatingPanels(HostService& host, QObject* parent = nullptr);

    void showIncoming() override;
    void showSharing() override;
    void hideSharing() override;
    void showReceivedFiles() override;
    void hideReceivedFiles() override;
    void requestAttention() override;
    void focusFirstVisible() override;

    const FloatingPanel& incoming() const { return incoming_; }
    const FloatingPanel& sharing() const { return sharing_; }
    const FloatingPanel& receivedFiles() const { return receivedFiles_; }

private:
    FloatingPanel incoming_;
    FloatingPanel sharing_;
    FloatingPanel receivedFiles_;
};

}  // namespace ov::app
