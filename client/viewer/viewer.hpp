#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "client/lib/bounded_queue.hpp"
#include "client/lib/core_error.hpp"
#include "client/lib/records.hpp"
#include "client/lib/task_handle.hpp"
#include "client/net/quic_endpoint.hpp"
#include "client/viewer/download_batch.hpp"
#include "client/viewer/input_gate.hpp"
#include "client/viewer/outgoing_files.hpp"
#include "client/viewer/session_flags.hpp"
#include "client/viewer/viewer_delegate.hpp"
#include "client/viewer/viewer_timing.hpp"
#include "proto/crypto/secret_bytes.hpp"
#include "proto/messages/peer.hpp"

namespace ov::client {

// The engine object behind one viewer session of the application. It owns
// at most one connection to a host at a time, answers the application's
// queries from what the latest connection learnt, and queues the
// application's messages for the host without ever waiting. Every operation
// may be called from any thread; only `connect` must not run on the engine
// runtime, and `set_audio(true)` blocks its caller while the output device
// opens. Dropping the last reference closes the connection.
class Viewer {
public:
    // Messages the application may queue ahead of the session writer, and
    // the bytes their texts may hold (one message more may pass the bytes).
    static constexpr std::size_t queue_capacity = 512;
    static constexpr std::size_t queue_byte_limit = 4 * 1024 * 1024;
    // Batches and cancels of files waiting for the upload worker.
    static constexpr std::size_t file_command_capacity = 1024;

    static std::shared_ptr<Viewer> create(std::shared_ptr<ViewerDelegate> delegate, ViewerTiming timing = {});

    // Only `create` can make the key that the constructor asks for.
    class Key {
        friend class Viewer;
        Key() = default;
    };
    Viewer(Key, std::shared_ptr<ViewerDelegate> delegate, ViewerTiming timing);
    ~Viewer();
    Viewer(const Viewer&) = delete;
    Viewer& operator=(const Viewer&) = delete;

    // Prepares the session key of the next connection and returns its public
    // half, which goes into the session-grant request.
    proto::PublicKey new_session_key();
    // The codecs offered in the next connection's Hello; an empty list is ignored.
    void set_supported_codecs(std::vector<proto::VideoCodec> codecs);
    // Whether the next connection skips the direct path and uses the relay.
    void set_force_relay(bool force);

    // Ends any current connection and starts a new one to the host that
    // `session_token` names; returns once its task has started. Everything
    // after that is reported through the delegate, ending in one `on_closed`.
    Result<void, CoreError> connect(const ServerInfo& server, const std::string& session_token,
                                    std::span<const std::uint8_t> host_key);
    // Ends the current connection: `Close` is queued for the host, and the
    // connection's endpoint closes shortly after. The connection reports
    // nothing more, not even its end. Does nothing when idle.
    void close();

    // Queues one message for the host; dropped when there is no connection
    // or its queue is full or closed.
    void send(proto::ViewerToHost message);
    // Input is queued so that a full queue never leaves a key or button held.
    void send_input(proto::InputEvent event);
    // A text over `proto::max_clipboard_bytes` is not sent.
    void send_clipboard(std::string text);
    void select_display(std::uint32_t display_id);
    void request_keyframe();
    // Sent only when the host lets the viewer change its resolution.
    void set_resolution(std::uint32_t width, std::uint32_t height);
    // Turns the host's sound on or off; nothing happens until the host has
    // allowed it. On opens the default output device (waiting for it at
    // most `ViewerTiming::audio_open`) and then asks the host; a failure is
    // reported through `on_audio` (false and why) before this returns, and
    // nothing is asked. That the sound is on is reported when the host
    // answers. Off stops playing and tells the host. On throws
    // `std::logic_error` on one of the engine runtime's own threads.
    void set_audio(bool on);

    // Asks the host for the listing of `path` in its shared folder and gives
    // the request's id at once. The answer comes through `on_dir_listing`,
    // also when the request cannot be made (with the reason as its error).
    std::uint32_t browse(std::string path);
    // Queues the download of `paths` of the host's shared folder into the
    // local `folder` (created with its parents) as one batch.
    Result<void, CoreError> download(std::vector<std::string> paths, std::string folder);
    // Stops the running download batch and discards the waiting ones.
    void cancel_download();

    // Queues the files at `paths` as one batch for the host, after checking
    // each of them; refused with a text for the user when there is no
    // session or a file cannot go. Success means queued, not sent.
    Result<void, CoreError> send_files(const std::vector<std::string>& paths);
    // Stops the running batch of files; the queued ones are dropped.
    void cancel_files();

    // Queries, answered from the latest connection's flags.
    bool can_browse() const;
    std::optional<std::string> browse_root_name() const;
    bool can_play_audio() const;
    bool can_set_resolution() const;
    bool connection_lost() const;
    std::vector<proto::Resolution> remote_resolutions() const;
    std::uint32_t audio_packets_received() const;

private:
    // One live connection.
    struct Running {
        std::shared_ptr<QuicEndpoint> endpoint;
        QueueSender<proto::ViewerToHost> outgoing;
        QueueSender<viewer::DownloadCmd> downloads;
        QueueSender<viewer::FileCmd> files;
        std::shared_ptr<viewer::InputGate> input;
        TaskHandle task;
        std::shared_ptr<std::atomic<bool>> abandoned;
    };

    std::shared_ptr<viewer::SessionFlags> flags() const;
    // Whether a connection is there and has not ended; `running_mutex_` held.
    bool has_live_connection() const;
    // Queues `Close`, then closes the endpoint and aborts the task later.
    void end_connection(Running running);

    const std::shared_ptr<ViewerDelegate> delegate_;
    const ViewerTiming timing_;

    mutable std::mutex running_mutex_;
    std::optional<Running> running_;

    std::mutex session_key_mutex_;
    std::optional<proto::SecretKey> session_key_;

    std::mutex codecs_mutex_;
    std::vector<proto::VideoCodec> codecs_{proto::VideoCodec::Hevc, proto::VideoCodec::H264};

    mutable std::mutex flags_mutex_;
    std::shared_ptr<viewer::SessionFlags> flags_ = std::make_shared<viewer::SessionFlags>();

    std::atomic<bool> force_relay_{false};
    // The id of the next listing request.
    std::atomic<std::uint32_t> next_request_{1};
};

}  // namespace ov::client
