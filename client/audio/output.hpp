#pragma once

#include <chrono>
#include <memory>

#include "client/audio/jitter.hpp"
#include "client/audio/output_link.hpp"
#include "proto/base/result.hpp"

// Plays a jitter buffer on the default output device from a dedicated
// thread, "orvane-audio". Dropping the `Output` stops the thread without
// waiting for it.
namespace ov::client::audio {

class Output {
public:
    static constexpr const char* thread_name = "orvane-audio";
    // How long opening may take before it counts as failed.
    static constexpr std::chrono::milliseconds open_limit{3000};

    // Starts the thread and waits until the device plays or cannot, at most
    // `limit`. Failures: "no hay salida de sonido" (no default device), "no
    // hay ningún servidor de sonido en marcha" (no sound server to connect
    // to), "salida de sonido: " and the audio layer's description, "salida
    // de sonido" when the thread ends without a report, or the system's
    // description when the thread cannot be started.
    static Result<Output> open(std::shared_ptr<Jitter> jitter, std::chrono::milliseconds limit = open_limit);

    Output(Output&&) noexcept = default;
    Output& operator=(Output&&) noexcept;
    ~Output();

private:
    explicit Output(std::shared_ptr<OutputLink> link) : link_(std::move(link)) {}

    std::shared_ptr<OutputLink> link_;
};

}  // namespace ov::client::audio
