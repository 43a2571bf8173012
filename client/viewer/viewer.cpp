/*
 * Keeps at most one host connection for the application and turns its calls into queued messages
 * and commands. Connecting ends the old connection, starts a task fed by three queues and stores
 * their sending ends beside it; later calls push into those queues under `running_mutex_`, without
 * waiting for room. What the connection learns comes back through shared session flags, replaced
 * by a fresh set on connect. Each connect uses up a session key, which must be prepared first. An
 * ended connection is handed to a delayed task, so closing does not wait for the host.
 */
#include "client/viewer/viewer.hpp"

#include <asio/ip/address_v4.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <filesystem>
#include <system_error>
#include <utility>

#include "client/files/batch_size.hpp"
#include "client/lib/blocking_guard.hpp"
#include "client/lib/identity.hpp"
#include "client/lib/runtime.hpp"
#include "client/token/blank_text.hpp"
#include "client/viewer/connection.hpp"
#include "client/viewer/delegate_events.hpp"
#include "proto/crypto/x25519.hpp"
#include "proto/messages/held_bytes.hpp"
#include "proto/tls/fingerprint.hpp"

namespace ov::client {
namespace {

constexpr std::string_view missing_session_key = "falta new_session_key()";
constexpr std::string_view no_session = "No hay ninguna sesión abierta";
constexpr std::string_view host_too_old = "El otro equipo necesita actualizar Orvane para enviar archivos";
constexpr std::string_view host_not_sharing =
    "El otro equipo no comparte sus archivos (está desactivado en sus ajustes)";
constexpr std::string_view too_many_files = "Puedes descargar hasta 100 archivos a la vez";
static_assert(files::max_batch_files == 100, "the text names the bound");
constexpr std::string_view no_download_folder = "No se ha podido crear la carpeta de descargas";
// Batches and cancels waiting for the downloader; the application never
// waits for room.
constexpr std::size_t download_command_capacity = 1024;

// Gives `Close` time to reach the host, then closes the connection's
// endpoint and stops whatever of its task still runs.
asio::awaitable<void> close_later(std::shared_ptr<QuicEndpoint> endpoint, TaskHandle task,
                                  std::chrono::steady_clock::duration delay) {
    asio::steady_timer timer(co_await asio::this_coro::executor, delay);
    co_await timer.async_wait(asio::use_awaitable);
    endpoint->close(0, "viewer closed");
    task.abort();
}

}  // namespace

// `make_shared` cannot reach a private constructor, so the constructor is public and asks for a
// `Key` instead.
std::shared_ptr<Viewer> Viewer::create(std::shared_ptr<ViewerDelegate> delegate, ViewerTiming timing) {
    return std::make_shared<Viewer>(Key(), std::move(delegate), timing);
}

Viewer::Viewer(Key, std::shared_ptr<ViewerDelegate> delegate, ViewerTiming timing)
    : delegate_(std::move(delegate)), timing_(timing) {}

// Does not wait for the host: the delayed closing owns the endpoint and the task and uses nothing
// of this object.
Viewer::~Viewer() {
    close();
}

// The public half is derived before the secret is moved away. A second call before `connect`
// replaces the first key, so a grant requested with the earlier public half no longer matches the
// key held here.
proto::PublicKey Viewer::new_session_key() {
    proto::SecretKey secret = proto::generate_secret();
    const proto::PublicKey public_key = proto::public_key(secret);
    std::lock_guard lock(session_key_mutex_);
    session_key_ = std::move(secret);
    return public_key;
}

void Viewer::set_supported_codecs(std::vector<proto::VideoCodec> codecs) {
    if (codecs.empty()) return;
    std::lock_guard lock(codecs_mutex_);
    codecs_ = std::move(codecs);
}

void Viewer::set_force_relay(bool force) {
    force_relay_.store(force);
}

// The fingerprint, the host key and the session key are checked before the old connection is
// touched, so a refusal for one of them leaves that connection running. A bad fingerprint or host
// key also leaves the session key for another try.
Result<void, CoreError> Viewer::connect(const ServerInfo& server, const std::string& session_token,
                                        std::span<const std::uint8_t> host_key) {
    // The server link reads the fingerprint again; here it is only checked.
    if (auto pin = proto::parse_fingerprint(server.cert_sha256); !pin.ok()) {
        return CoreError::invalid_argument(pin.error().text());
    }
    auto host_identity = key32(host_key, "host_key");
    if (!host_identity.ok()) return std::move(host_identity).error();

    std::vector<proto::VideoCodec> codecs;
    {
        std::lock_guard lock(codecs_mutex_);
        // Copied, not taken: unlike the session key, the codecs serve later connections too.
        codecs = codecs_;
    }
    // Used up from here on, even if a later step fails.
    std::optional<proto::SecretKey> session_key;
    {
        std::lock_guard lock(session_key_mutex_);
        // Taking the key out under the lock lets one connection have it: of two simultaneous calls
        // with one key prepared, the second finds none and is refused.
        session_key = std::exchange(session_key_, std::nullopt);
    }
    if (!session_key) return CoreError::invalid_argument(std::string(missing_session_key));

    // The old connection ends before the new endpoint is bound, so a failed bind leaves the viewer
    // with no connection.
    close();

    // Making the endpoint enters the runtime, which its own threads cannot wait for.
    refuse_blocking_on_runtime("Viewer::connect");
    auto bound = QuicEndpoint::bind_any();
    if (!bound.ok()) return CoreError::network(bound.error());
    auto endpoint = std::make_shared<QuicEndpoint>(std::move(*bound));

    auto [outgoing, receiver] = make_bounded_queue<proto::ViewerToHost>(
        queue_capacity, {queue_byte_limit, &proto::held_bytes<proto::ViewerToHost>});
    auto [downloads, download_commands] = make_bounded_queue<viewer::DownloadCmd>(download_command_capacity);
    auto [files, file_commands] = make_bounded_queue<viewer::FileCmd>(file_command_capacity);
    const bool force_relay = force_relay_.load();
    auto flags = std::make_shared<viewer::SessionFlags>();
    auto abandoned = std::make_shared<std::atomic<bool>>(false);
    {
        // The fresh flags are in place before the task is spawned, so a query made from its first
        // callback already reads this session's. The previous connection's flags stop being
        // visible to queries here.
        std::lock_guard lock(flags_mutex_);
        flags_ = flags;
    }

    // The connection is handed the outgoing sender as well, while the senders of downloads and
    // files stay with the viewer. That is why resetting those two in `end_connection` tells the
    // workers to finish.
    TaskHandle task = TaskHandle::spawn("viewer connection",
                                        viewer::run_connection(viewer::AttemptInputs{
                                            server, session_token, std::move(codecs), std::move(*session_key),
                                            *host_identity, endpoint, delegate_,
                                            viewer::Queues{std::move(receiver), std::move(download_commands),
                                                           outgoing, std::move(file_commands)},
                                            flags, force_relay, timing_, abandoned}));

    std::optional<Running> replaced;
    {
        std::lock_guard lock(running_mutex_);
        replaced = std::exchange(
            running_, Running{endpoint, std::move(outgoing), std::move(downloads), std::move(files),
                              std::make_shared<viewer::InputGate>(), std::move(task), std::move(abandoned)});
    }
    // A connection found there (none after the close above) is dropped here, outside the lock.
    return {};
}

void Viewer::close() {
    std::optional<Running> taken;
    {
        std::lock_guard lock(running_mutex_);
        // Whoever takes the connection out ends it: a second `close` at the same moment finds
        // nothing and returns. The ending itself runs after the lock is released.
        taken = std::exchange(running_, std::nullopt);
    }
    if (!taken) return;
    end_connection(std::move(*taken));
    flags()->stop_playback();
}

void Viewer::end_connection(Running running) {
    // The host answers `Close` by ending the session, often within the
    // closing delay: that end is the application's own doing, and reporting
    // it (as a lost connection, even) could make it reconnect.
    running.abandoned->store(true);
    // The workers learn from their commands' end, before the session can
    // end, that nothing they were doing is to be reported.
    running.downloads.reset();
    running.files.reset();
    // If the queue is full `Close` is dropped, and the host learns of the end when the endpoint
    // closes after the delay.
    running.outgoing.try_push(proto::to_host::Close{});
    Runtime::get().spawn("viewer close", close_later(std::move(running.endpoint), std::move(running.task),
                                                     timing_.close_delay));
    // The senders go with `running`: the writer sees its queue close once
    // `Close` and whatever came before it are written.
}

// The lock is held across the push, so a message is either queued before `Close` or dropped, never
// queued behind it. The mutex is not recursive: callers must not hold it already.
void Viewer::send(proto::ViewerToHost message) {
    std::lock_guard lock(running_mutex_);
    if (running_) running_->outgoing.try_push(std::move(message));
}

void Viewer::send_input(proto::InputEvent event) {
    std::lock_guard lock(running_mutex_);
    // The gate is used under the lock too, so events from several threads pass through it one at a
    // time.
    if (running_) running_->input->send(running_->outgoing, std::move(event));
}

void Viewer::send_clipboard(std::string text) {
    if (text.size() > proto::max_clipboard_bytes) return;
    send(proto::to_host::Clipboard{std::move(text)});
}

void Viewer::select_display(std::uint32_t display_id) {
    send(proto::to_host::SelectDisplay{display_id});
}

void Viewer::request_keyframe() {
    send(proto::to_host::KeyframeRequest{});
}

void Viewer::set_resolution(std::uint32_t width, std::uint32_t height) {
    if (can_set_resolution()) send(proto::to_host::SetResolution{width, height});
}

void Viewer::set_audio(bool on) {
    const std::shared_ptr<viewer::SessionFlags> session = flags();
    if (!session->audio_allowed.load()) return;
    // Marked as on before the device opens; a failed opening sets it back to false below.
    session->audio_on.exchange(on);
    if (!on) {
        // Playback stops here first, so the sound ends without waiting for the host to act on the
        // message.
        session->stop_playback();
        send(proto::to_host::SetAudio{false});
        return;
    }
    refuse_blocking_on_runtime("Viewer::set_audio(true)");
    auto playback = audio::Playback::open(timing_.audio_open);
    if (!playback.ok()) {
        session->audio_on.store(false);
        const std::optional<std::string> why = playback.error().text();
        viewer::notify(*delegate_, "on_audio", &ViewerDelegate::on_audio, false, why);
        return;
    }
    // An earlier playback is replaced: its output stops.
    std::optional<audio::Playback> replaced =
        session->playback.with([&](auto& current) { return std::exchange(current, std::move(*playback)); });
    // The host is asked once the new playback is in place, so its sound finds an output.
    // `replaced` lives until this function returns, so the earlier playback is torn down outside
    // `with`.
    send(proto::to_host::SetAudio{true});
}

std::uint32_t Viewer::browse(std::string path) {
    // `fetch_add` gives the value before the addition: the first request is 1, the next 2. A
    // refused request uses up an id as well, since its error is reported under it.
    const std::uint32_t request = next_request_.fetch_add(1);
    const std::shared_ptr<viewer::SessionFlags> current = flags();
    bool live = false;
    {
        std::lock_guard lock(running_mutex_);
        // The lock covers just this check, because `send` below takes the same mutex and would
        // deadlock if it were still held.
        live = has_live_connection();
    }
    std::optional<std::string_view> refusal;
    // The first reason that applies is the one reported: without a live session, what the flags
    // say about the host no longer matters.
    if (!live) {
        refusal = no_session;
    } else if (current->host_needs_update.load()) {
        refusal = host_too_old;
    } else if (!current->share_root.get()) {
        refusal = host_not_sharing;
    }
    if (!refusal) {
        // Noted before the message is queued, so that the answer cannot arrive ahead of the note.
        // The path is still needed here, so it is moved only into the message.
        current->asked_listings.with([&](viewer::AskedListings& asked) { asked.ask(request, path); });
        send(proto::to_host::Browse{request, std::move(path)});
        return request;
    }
    // Reported from an engine thread, never from within this call.
    asio::post(Runtime::get().executor(),
               [delegate = delegate_, request, path = std::move(path), error = std::string(*refusal)] {
                   // The handler owns the delegate and its texts and does not touch the viewer,
                   // which may be gone by the time it runs.
                   viewer::notify(*delegate, "on_dir_listing", &ViewerDelegate::on_dir_listing, request, path,
                                  std::vector<proto::RemoteEntry>{}, std::optional<std::string>(error));
               });
    return request;
}

Result<void, CoreError> Viewer::download(std::vector<std::string> paths, std::string folder) {
    // Held until the batch is queued, so that `close` cannot take the connection between the check
    // and the push. Other calls that need the connection wait meanwhile, also while the folder is
    // created.
    std::lock_guard lock(running_mutex_);
    if (!has_live_connection()) return CoreError::invalid_argument(std::string(no_session));
    if (paths.empty()) return {};
    // 100 paths pass and 101 are refused whole; the batch is not cut down to the bound.
    if (paths.size() > files::max_batch_files) {
        return CoreError::invalid_argument(std::string(too_many_files));
    }
    if (is_blank(folder)) return CoreError::invalid_argument(std::string(no_download_folder));
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // The overloads with an error code report failure without throwing. The second test refuses a
    // path that exists but is not a folder.
    if (error || !std::filesystem::is_directory(folder, error)) {
        return CoreError::invalid_argument(std::string(no_download_folder));
    }
    // Held to the listings as they are now, however long the batch waits.
    std::vector<viewer::DownloadBatch::File> files = flags()->sizes.with(
        [&](const viewer::RememberedSizes& sizes) { return sizes.files_at(std::move(paths)); });
    // A closed queue (the session is ending) drops the batch.
    (void)running_->downloads.try_push(viewer::StartDownload{{std::move(files), std::move(folder)}});
    return {};
}

void Viewer::cancel_download() {
    std::lock_guard lock(running_mutex_);
    // The cancel travels in the same queue as the batches, so a download asked for afterwards
    // stands behind it.
    if (running_) (void)running_->downloads.try_push(viewer::CancelDownload{});
}

bool Viewer::has_live_connection() const {
    // `running_` stays set when a connection ends by itself, until `close` or `connect` takes it
    // out, so the `ended` flag decides. This takes `flags_mutex_` while `running_mutex_` is held;
    // taking them in the opposite order elsewhere could deadlock.
    return running_ && !flags()->ended.load();
}

Result<void, CoreError> Viewer::send_files(const std::vector<std::string>& paths) {
    std::lock_guard lock(running_mutex_);
    if (!has_live_connection()) return CoreError::invalid_argument(std::string(no_session));
    if (paths.empty()) return {};
    // One file that cannot go refuses the whole batch: nothing is queued unless every path passed.
    auto files = viewer::outgoing_files(paths);
    if (!files.ok()) return CoreError::invalid_argument(std::move(files).error());
    // A worker that has ended drops the batch.
    (void)running_->files.try_push(viewer::file_cmd::Send{std::move(*files)});
    return {};
}

void Viewer::cancel_files() {
    std::lock_guard lock(running_mutex_);
    if (running_) (void)running_->files.try_push(viewer::file_cmd::Cancel{});
}

// Gives out shared ownership, so a caller that keeps the pointer stays with one session's flags
// even if `connect` replaces them meanwhile. It is never null: a default set exists from
// construction, so the queries work before the first connection.
std::shared_ptr<viewer::SessionFlags> Viewer::flags() const {
    std::lock_guard lock(flags_mutex_);
    return flags_;
}

bool Viewer::can_browse() const {
    return flags()->share_root.get().has_value();
}

std::optional<std::string> Viewer::browse_root_name() const {
    return flags()->share_root.get();
}

bool Viewer::can_play_audio() const {
    return flags()->audio_allowed.load();
}

bool Viewer::can_set_resolution() const {
    return flags()->can_set_resolution.load();
}

bool Viewer::connection_lost() const {
    // The flags outlast the connection, so this still answers for the last one after `close`,
    // until the next `connect` replaces them.
    return flags()->connection_lost.load();
}

std::vector<proto::Resolution> Viewer::remote_resolutions() const {
    return flags()->resolutions.get();
}

std::uint32_t Viewer::audio_packets_received() const {
    return flags()->audio_packets.load();
}

}  // namespace ov::client
