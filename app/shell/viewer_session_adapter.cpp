/*
 * Wraps new viewer sessions in adapters for the model and finds the real session behind an id
 * again.
 */
#include "app/shell/viewer_session_adapter.hpp"

namespace ov::app {

ViewerSessionFactory viewerSessionFactory(ViewerSessionServices services) {
    return [services = std::move(services)](QString remoteID, std::optional<QString> name) {
        return std::make_unique<ViewerSessionAdapter>(
            std::make_unique<ViewerSession>(std::move(remoteID), std::move(name), services));
    };
}

ViewerSession* viewerSession(const AppModel& model, const QUuid& id) {
    // The cast passes a null on as null, so one check covers both misses.
    auto* adapter = dynamic_cast<ViewerSessionAdapter*>(model.session(id));
    return adapter != nullptr ? &adapter->session() : nullptr;
}

}  // namespace ov::app
