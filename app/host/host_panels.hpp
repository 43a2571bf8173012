#pragma once

namespace ov::app {

// The floating panels of the host, as the host service drives them. The
// panels read what they show from the host service itself; these calls only
// say when to show or hide them. Main thread only.
class HostPanels {
public:
    virtual ~HostPanels() = default;

    // The incoming-request panel; shown again, it is refreshed.
    virtual void showIncoming() = 0;
    // The sharing panel; shown again, it is rebuilt and resized.
    virtual void showSharing() = 0;
    virtual void hideSharing() = 0;
    // The received-files panel.
    virtual void showReceivedFiles() = 0;
    virtual void hideReceivedFiles() = 0;
    // Asks for the user's attention until the application is activated.
    virtual void requestAttention() = 0;
    // Makes the first visible panel the key window, if there is one.
    virtual void focusFirstVisible() = 0;
};

// Panels that show nothing: until the application's panels are installed.
class NoHostPanels final : public HostPanels {
public:
    void showIncoming() override {}
    void showSharing() override {}
    void hideSharing() override {}
    void showReceivedFiles() override {}
    void hideReceivedFiles() override {}
    void requestAttention() override {}
    void focusFirstVisible() override {}
};

}  // namespace ov::app
