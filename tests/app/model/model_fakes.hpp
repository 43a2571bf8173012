/*
 * Stands in for the model's host service, viewer sessions and wake sender with fakes that do no
 * work and write each call into a record the test holds. The host and session records are shared
 * with the fakes, so they can be read after the model has dropped the objects. SessionLog and
 * WakeLog hand the model callables that point back at them, so both must outlive those callables
 * and stay at the same address.
 */
#pragma once

#include <QList>
#include <QUuid>

#include <memory>
#include <optional>

#include "app/model/host_service_interface.hpp"
#include "app/model/viewer_session_interface.hpp"
#include "app/model/wake_sender.hpp"
#include "tests/support/memory_keychain.hpp"

namespace ov::app {

// Records what the model asks of the host service.
struct HostCalls {
    QList<services::DeviceIdentity> starts;
    // Owning, so the client of the latest start stays alive as long as this record does.
    std::shared_ptr<services::RemoteAPI> startedWith;
    int reconnects = 0;
    QList<QString> demoStarts;
    // The start-up failures shown, in order.
    QList<QString> startupFailures;
};

class FakeHostService final : public HostServiceInterface {
public:
    explicit FakeHostService(std::shared_ptr<HostCalls> calls) : calls_(std::move(calls)) {}

    void start(std::shared_ptr<services::RemoteAPI> api, services::DeviceIdentity identity) override {
        calls_->startedWith = std::move(api);
        // Copied before the identity is moved into the record on the next line.
        remoteID_ = identity.remoteID;
        calls_->starts.append(std::move(identity));
    }
    void reconnect() override { ++calls_->reconnects; }
    void showStartupFailure(QString reason) override { calls_->startupFailures.append(std::move(reason)); }
    void startDemo(QString remoteID) override {
        remoteID_ = remoteID;
        calls_->demoStarts.append(std::move(remoteID));
    }
    // Empty until start() or startDemo() has run, then the id from the later of the two.
    std::optional<QString> remoteID() const override { return remoteID_; }

private:
    std::shared_ptr<HostCalls> calls_;
    std::optional<QString> remoteID_;
};

// What happened to each session the model made, kept after the model dropped it.
struct SessionRecord {
    QString remoteID;
    std::optional<QString> name;
    int starts = 0;
    std::optional<services::DeviceIdentity> identity;
    // The text given for a missing identity.
    std::optional<QString> noIdentity;
    bool useAccount = false;
    std::shared_ptr<services::RemoteAPI> api;
    int demoStarts = 0;
    int closes = 0;
};

class FakeViewerSession final : public ViewerSessionInterface {
public:
    explicit FakeViewerSession(std::shared_ptr<SessionRecord> record) : record_(std::move(record)) {}

    QUuid id() const override { return id_; }
    std::optional<QString> name() const override { return record_->name; }
    QString remoteID() const override { return record_->remoteID; }
    // Finishes without ever suspending, so everything is recorded by the time the call returns.
    QCoro::Task<> start(std::shared_ptr<services::RemoteAPI> api, SessionIdentity identity,
                        bool useAccount) override {
        ++record_->starts;
        record_->api = std::move(api);
        // The model passes either an identity or the text explaining why there is none; a single
        // start fills just one of the two fields.
        if (identity.ok()) {
            record_->identity = std::move(identity).value();
        } else {
            record_->noIdentity = std::move(identity).error();
        }
        record_->useAccount = useAccount;
        co_return;
    }
    void startDemo() override { ++record_->demoStarts; }
    void close() override { ++record_->closes; }

private:
    std::shared_ptr<SessionRecord> record_;
    QUuid id_ = QUuid::createUuid();
};

// Every session made, in order.
struct SessionLog {
    QList<std::shared_ptr<SessionRecord>> sessions;

    ViewerSessionFactory factory() {
        return [this](QString remoteID, std::optional<QString> name) {
            auto record = std::make_shared<SessionRecord>();
            record->remoteID = std::move(remoteID);
            record->name = std::move(name);
            // The log and the session share the record, so later calls on the session show up
            // here, and `sessions.last()` is the newest one made.
            sessions.append(record);
            return std::make_unique<FakeViewerSession>(record);
        };
    }
};

// Every wake the model handed on for sending; each is answered with `refusal`.
struct WakeLog {
    struct Sent {
        services::api::Relay relay;
        QString token;
    };
    QList<Sent> sent;
    // Read as each wake is handed on, so a test sets it beforehand; left empty, the wake is
    // answered without a refusal.
    std::optional<QString> refusal;

    WakeSender sender() {
        return [this](services::api::Relay relay, QString token) {
            return record(this, std::move(relay), std::move(token));
        };
    }

private:
    // A static coroutine with parameters, not a coroutine lambda: parameters are kept in the
    // coroutine's frame, whereas a lambda's captures go with the lambda object. The log is still
    // held only by pointer.
    static QCoro::Task<std::optional<QString>> record(WakeLog* log, services::api::Relay relay,
                                                      QString token) {
        log->sent.append({std::move(relay), std::move(token)});
        co_return log->refusal;
    }
};

using ov::testing::MemoryKeychain;

}  // namespace ov::app
