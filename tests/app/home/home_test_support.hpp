#pragma once

#include <QCoreApplication>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app/home/host_status.hpp"
#include "tests/app/model/model_test_support.hpp"

namespace ov::app {

// A host whose state the test sets; it tells its observers of each change.
class FakeHostStatus final : public HostStatus {
public:
    HostState state() const override { return state_; }
    std::optional<QString> remoteID() const override { return remoteID_; }
    bool allowControl() const override { return allowControl_; }
    void setAllowControl(bool allow) override {
        allowControlWrites.push_back(allow);
        allowControl_ = allow;
        changed();
    }
    void observe(QObject* context, std::function<void()> onChange) override {
        observers_.emplace_back(context, std::move(onChange));
    }

    void setState(HostState state) {
        state_ = std::move(state);
        changed();
    }
    void setRemoteID(std::optional<QString> remoteID) {
        remoteID_ = std::move(remoteID);
        changed();
    }
    // A change made elsewhere (settings, menu bar): no write is recorded.
    void changeAllowControl(bool allow) {
        allowControl_ = allow;
        changed();
    }

    std::vector<bool> allowControlWrites;

private:
    void changed() {
        for (auto& [context, onChange] : observers_)
            if (context) onChange();
    }

    HostState state_ = HostState::online();
    std::optional<QString> remoteID_ = QStringLiteral("205718643");
    bool allowControl_ = true;
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> observers_;
};

// Lets the views redraw after model changes: they do it on the next turn
// of the event loop.
inline void settle() {
    QCoreApplication::processEvents();
}

// A model over the web fixture with fake sessions, and a fake host status.
class HomeTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        model = makeModel(keychain);
    }

    // Starts the model and signs in through the web fixture.
    void signIn(const QString& email = QStringLiteral("ana@example.com")) {
        await(model->start());
        ASSERT_TRUE(await(model->api()->sendCode(email)).ok());
        const auto signedIn = await(model->signIn(email, web.service().codeFor(email).value_or(QString())));
        ASSERT_TRUE(signedIn.ok()) << services::userText(signedIn.error()).toStdString();
        settle();
    }

    // Stores `recents` where the next model reads them, and makes that model.
    void remakeModelWith(const QList<Recent>& recents) {
        saveRecents(settings(), recents);
        model = makeModel(keychain);
    }

    std::shared_ptr<MemoryKeychain> keychain = std::make_shared<MemoryKeychain>();
    std::unique_ptr<AppModel> model;
    FakeHostStatus hostStatus;
};

// The widget as drawn, also kept as `name`.png among the build's artefacts.
QImage screenshot(QWidget& widget, const QString& name);

}  // namespace ov::app
