/*
 * Reads the session state's payload by probing the variant for each case that carries it, so
 * asking in another state yields a neutral value.
 */
#include "app/viewer/session_state.hpp"

namespace ov::app {

QString ViewerSessionState::text() const {
    if (const auto* connecting = std::get_if<Connecting>(&value_)) return connecting->text;
    if (const auto* closed = std::get_if<Closed>(&value_)) return closed->reason;
    return {};
}

bool ViewerSessionState::direct() const {
    const auto* connected = std::get_if<Connected>(&value_);
    return connected && connected->direct;
}

}  // namespace ov::app
