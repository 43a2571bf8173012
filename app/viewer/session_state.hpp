#pragma once

#include <QString>

#include <variant>

namespace ov::app {

// What a viewer session's window shows: progress while it is prepared,
// granted, connected or reconnected; the sealed session up (directly or
// through the relay); or the reason it ended.
class ViewerSessionState {
public:
    ViewerSessionState() : ViewerSessionState(connecting(QString())) {}

    // The text may be empty: an automatic reconnection waits without news.
    static ViewerSessionState connecting(QString text) {
        return ViewerSessionState(Connecting{std::move(text)});
    }
    static ViewerSessionState connected(bool direct) { return ViewerSessionState(Connected{direct}); }
    static ViewerSessionState closed(QString reason) { return ViewerSessionState(Closed{std::move(reason)}); }

    bool isConnecting() const { return std::holds_alternative<Connecting>(value_); }
    bool isConnected() const { return std::holds_alternative<Connected>(value_); }
    bool isClosed() const { return std::holds_alternative<Closed>(value_); }

    // The progress text or the closing reason; empty when connected.
    QString text() const;
    // True for a peer-to-peer path; false through the relay, and when not connected.
    bool direct() const;

    // The same case with equal payloads.
    bool operator==(const ViewerSessionState&) const = default;

private:
    struct Connecting {
        QString text;
        bool operator==(const Connecting&) const = default;
    };
    struct Connected {
        bool direct = false;
        bool operator==(const Connected&) const = default;
    };
    struct Closed {
        QString reason;
        bool operator==(const Closed&) const = default;
    };

    template <class Case>
    explicit ViewerSessionState(Case value) : value_(std::move(value)) {}

    std::variant<Connecting, Connected, Closed> value_;
};

}  // namespace ov::app
