#pragma once

#include <QUuid>

#include <memory>

#include "app/model/app_model.hpp"
#include "app/model/viewer_session_interface.hpp"
#include "app/viewer/viewer_session.hpp"

namespace ov::app {

// The application model's view of one real viewer session, which it owns:
// the session goes when the model drops it.
class ViewerSessionAdapter final : public ViewerSessionInterface {
public:
    explicit ViewerSessionAdapter(std::unique_ptr<ViewerSession> session) : session_(std::move(session)) {}

    QUuid id() const override { return session_->id(); }
    std::optional<QString> name() const override { return session_->name(); }
    QString remoteID() const override { return session_->remoteID(); }
    QCoro::Task<> start(std::shared_ptr<services::RemoteAPI> api, SessionIdentity identity,
                        bool useAccount) override {
        return session_->start(std::move(api), std::move(identity), useAccount);
    }
    void startDemo() override { session_->startDemo(); }
    void close() override { session_->close(); }

    // What the session window shows and drives.
    ViewerSession& session() const { return *session_; }

private:
    std::unique_ptr<ViewerSession> session_;
};

// Makes real viewer sessions, each with a copy of `services`.
ViewerSessionFactory viewerSessionFactory(ViewerSessionServices services);

// The real session behind the model's session `id`; none when the model
// has no such session or it is not a real one.
ViewerSession* viewerSession(const AppModel& model, const QUuid& id);

}  // namespace ov::app
