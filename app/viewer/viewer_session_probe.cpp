// The capability probe: what the host of a new connection offers is asked
// of the engine every half second until it is all known or ten seconds
// have passed.
#include <QPointer>

#include "app/core/sleep.hpp"
#include "app/core/shown_text.hpp"
#include "app/viewer/viewer_session.hpp"

namespace ov::app {

void ViewerSession::probeResolution() {
    resolutionProbe_.start([this, self = QPointer(this)](CancelToken token) -> QCoro::Task<> {
        for (int attempt = 0; attempt < probeAttempts; ++attempt) {
            if (!co_await sleepFor(*services_.clock, probeInterval, token) || !self) co_return;
            // Every check runs on each round: each learns its own capability.
            const bool canBrowse = checkCanBrowse();
            const bool canPlayAudio = checkCanPlayAudio();
            const bool canSetResolution = checkCanSetResolution();
            if (canBrowse && canPlayAudio && canSetResolution) co_return;
        }
    });
}

bool ViewerSession::checkCanBrowse() {
    if (canBrowse_) return true;
    if (!viewer_ || !viewer_->canBrowse()) return false;
    const std::optional<std::string> root = viewer_->browseRootName();
    setBrowseRootName(root ? std::optional<QString>(shownPeerText(*root, maxShownName)) : std::nullopt);
    setCanBrowse(true);
    return true;
}

}  // namespace ov::app
