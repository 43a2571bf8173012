// The user's control of the host: input, Ctrl+Alt+Supr, the shared
// clipboard, the display shown and the host's sound.
#include <array>

#include "app/viewer/viewer_session.hpp"
#include "bindings/kit_conversions.hpp"
#include "kit/clipboard/clipboard_sync.hpp"

namespace ov::app {
namespace {

// USB HID usages of the keyboard page.
constexpr std::uint16_t leftControl = 0xE0;
constexpr std::uint16_t leftAlt = 0xE2;
constexpr std::uint16_t deleteForward = 0x4C;

// A key or mouse button going up.
bool isRelease(const kit::RemoteInput& input) {
    if (const auto* key = std::get_if<kit::RemoteInput::Key>(&input.action)) return !key->down;
    if (const auto* button = std::get_if<kit::RemoteInput::ButtonChange>(&input.action)) return !button->down;
    return false;
}

}  // namespace

void ViewerSession::sendInput(const kit::RemoteInput& input) {
    if (!connected() || !viewer_) return;
    // The view lets go of what is held when control ends, after the switch
    // went off: those releases still go out, or a key held while the user
    // turned control off would stay down on the other computer.
    if ((!controlling_ || !controlAllowed_) && !isRelease(input)) return;
    viewer_->sendInput(bindings::inputEvent(input));
}

void ViewerSession::sendCtrlAltDelete() {
    if (!controlling_ || !controlAllowed_) return;
    constexpr std::array<std::uint16_t, 3> keys{leftControl, leftAlt, deleteForward};
    for (const std::uint16_t key : keys) sendInput(kit::RemoteInput::key(key, true));
    for (auto key = keys.rbegin(); key != keys.rend(); ++key) sendInput(kit::RemoteInput::key(*key, false));
}

void ViewerSession::applyClipboardRule() {
    if (shareClipboard_ && connected()) {
        clipboard_->start();
    } else {
        clipboard_->stop();
    }
}

void ViewerSession::sendClipboard(const QString& text) {
    if (viewer_) viewer_->sendClipboard(text.toStdString());
}

void ViewerSession::selectDisplay(quint32 displayID) {
    if (displayID == displayID_) return;
    if (demo()) setDisplayID(displayID);
    if (viewer_) viewer_->selectDisplay(displayID);
}

void ViewerSession::toggleAudio() {
    const bool wasOn = audioOn_;
    if (demo()) {
        setAudioOn(!wasOn);
        return;
    }
    if (!canPlayAudio_ || !connected() || !viewer_) return;
    setAudioWanted(!wasOn);
    if (wasOn) setAudioOn(false);
    viewer_->setAudio(!wasOn);
}

bool ViewerSession::checkCanPlayAudio() {
    if (canPlayAudio_) return true;
    if (!viewer_ || !viewer_->canPlayAudio()) return false;
    setCanPlayAudio(true);
    if (audioWanted_) viewer_->setAudio(true);
    return true;
}

}  // namespace ov::app
