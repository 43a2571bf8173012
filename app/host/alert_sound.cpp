/*
 * Plays the desktop's message sound through a libcanberra context that is created at the first
 * play and reused after that. Failures end in a log line or in silence, never in an error for the
 * caller.
 */
#include "app/host/alert_sound.hpp"

#include <canberra.h>

#include "app/core/log.hpp"

namespace ov::app {
namespace {

struct ContextDeleter {
    void operator()(ca_context* context) const { ca_context_destroy(context); }
};

// The context connects to the sound server on first use and is kept.
class CanberraAlertSound final : public AlertSound {
public:
    void play() override {
        // When no context could be made, this play is skipped and the next one tries again.
        if (!context_ && !open()) return;
        const int result = ca_context_play(context_.get(), 0, CA_PROP_EVENT_ID, "message-new-instant",
                                           CA_PROP_EVENT_DESCRIPTION, "Orvane", nullptr);
        if (result != CA_SUCCESS) hostLog.info(QStringLiteral("no alert sound: %1").arg(ca_strerror(result)));
    }

private:
    bool open() {
        ca_context* created = nullptr;
        if (ca_context_create(&created) != CA_SUCCESS) return false;
        // Owned from here on, so the deleter releases it with this object. The name set next is
        // optional: its result is not checked.
        context_.reset(created);
        ca_context_change_props(created, CA_PROP_APPLICATION_NAME, "Orvane", nullptr);
        return true;
    }

    std::unique_ptr<ca_context, ContextDeleter> context_;
};

}  // namespace

std::unique_ptr<AlertSound> makeDesktopAlertSound() {
    return std::make_unique<CanberraAlertSound>();
}

}  // namespace ov::app
