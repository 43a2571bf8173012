// A host that stays but never answers a transfer: the transfer fails with
// the stall's text once the host has gone on answering what was sent after
// it for the limit, or, for a host that echoes no ping while its video
// flows, once its transport has had what was sent after it for the limit.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "tests/client/files/scratch_folder.hpp"
#include "tests/client/viewer/host_pings.hpp"
#include "tests/client/viewer/scripted_host_rig.hpp"

namespace ov::client {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using ov::testing::connect_greeted;
using ov::testing::host_until;
using ov::testing::Pings;
using ov::testing::Rig;
namespace to_host = proto::to_host;
namespace to_viewer = proto::to_viewer;

constexpr auto unanswered_patience = 20000ms;
constexpr auto unanswered_limit = 2s;

ViewerTiming unanswered_timing() {
    ViewerTiming timing;
    timing.transfer_stall = unanswered_limit;
    return timing;
}

// A session whose host has answered the file probe and tells its shared folder.
void connect_sharing_host(Rig& rig) {
    ASSERT_NO_FATAL_FAILURE(
        connect_greeted(rig, {to_viewer::FileLimits{1 << 30, std::nullopt}, to_viewer::SharedRoot{"Casa"}},
                        unanswered_patience));
}

// Whether `message` is of kind `M`.
template <class M>
bool is_a(const proto::ViewerToHost& message) {
    return std::holds_alternative<M>(message);
}

// When the host received the viewer's first message of kind `M`.
template <class M>
std::optional<Clock::time_point> first_arrival_of(const Rig& rig) {
    for (const auto& arrival : rig.host->received()) {
        if (std::holds_alternative<M>(arrival.message)) return arrival.at;
    }
    return std::nullopt;
}

// When the host received the viewer's first message of kind `M`, waiting
// for it; none when it has not come in time.
template <class M>
std::optional<Clock::time_point> arrival_of(const Rig& rig) {
    return rig.host->wait_received(is_a<M>, 1, unanswered_patience) ? first_arrival_of<M>(rig) : std::nullopt;
}

TEST(UnansweredTransfers, AnOfferTheHostNeverAnswersFailsAfterTheLimit) {
    OV_SIGNAL_TEST_ISOLATED();
    ov::testing::ScratchFolder outbox;
    Rig rig({}, unanswered_timing());
    connect_sharing_host(rig);
    ASSERT_TRUE(rig.viewer->send_files({outbox.write("notas.txt", "hola").string()}).ok());

    const std::optional<Event> finished =
        host_until(rig, "files_finished", Pings::echoed, unanswered_patience);
    const Clock::time_point failed = Clock::now();
    ASSERT_TRUE(finished) << "the offer waited for its answer for good";
    EXPECT_EQ(finished->error, "el otro equipo ha dejado de recibir datos");
    EXPECT_EQ(finished->number, 0u);
    const auto offered = first_arrival_of<to_host::FileOffer>(rig);
    ASSERT_TRUE(offered);
    EXPECT_GE(failed - *offered, unanswered_limit) << "failed before the host owed the answer for the limit";
}

TEST(UnansweredTransfers, ADownloadTheHostNeverAnswersFailsAfterTheLimit) {
    OV_SIGNAL_TEST_ISOLATED();
    ov::testing::ScratchFolder downloads;
    Rig rig({}, unanswered_timing());
    connect_sharing_host(rig);
    ASSERT_TRUE(rig.viewer->download({"informe.pdf"}, downloads.path().string()).ok());

    const std::optional<Event> finished =
        host_until(rig, "download_finished", Pings::echoed, unanswered_patience);
    const Clock::time_point failed = Clock::now();
    ASSERT_TRUE(finished) << "the download waited for its answer for good";
    EXPECT_EQ(finished->error, "El archivo ha llegado incompleto");
    EXPECT_EQ(finished->number, 0u);
    const auto requested = first_arrival_of<to_host::Download>(rig);
    ASSERT_TRUE(requested);
    EXPECT_GE(failed - *requested, unanswered_limit)
        << "failed before the host owed the answer for the limit";
}

// Waits for the viewer's first `Download` and answers it with the start of
// a file of 1 MiB and its first three chunks, and nothing more; gives when
// the last chunk went.
std::optional<Clock::time_point> serve_three_chunks(Rig& rig) {
    constexpr std::size_t chunk = 64 * 1024;
    const auto requests = rig.host->wait_received(is_a<to_host::Download>, 1, unanswered_patience);
    if (!requests) return std::nullopt;
    const std::uint32_t id = std::get<to_host::Download>(requests->front()).id;
    if (!rig.host->send(to_viewer::DownloadStart{id, "informe.pdf", 16 * chunk})) return std::nullopt;
    for (std::uint64_t offset = 0; offset < 3 * chunk; offset += chunk) {
        if (!rig.host->send(to_viewer::DownloadChunk{id, offset, proto::Bytes(chunk, 7)}))
            return std::nullopt;
    }
    return Clock::now();
}

TEST(UnansweredTransfers, AHostThatEchoesNoPingWhileItsVideoFlowsHasItsTransfersEndAfterTheLimit) {
    OV_SIGNAL_TEST_ISOLATED();
    struct Case {
        const char* what;
        const char* finished;  // the event that ends the transfer
        const char* text;
        // Starts the transfer and gives when its last step reached the host.
        std::function<std::optional<Clock::time_point>(Rig&, const ov::testing::ScratchFolder&)> start;
    };
    const Case cases[] = {
        {"an offer never answered", "files_finished", "el otro equipo ha dejado de recibir datos",
         [](Rig& rig, const ov::testing::ScratchFolder& scratch) -> std::optional<Clock::time_point> {
             if (!rig.viewer->send_files({scratch.write("notas.txt", "hola").string()}).ok())
                 return std::nullopt;
             return arrival_of<to_host::FileOffer>(rig);
         }},
        {"a download never answered", "download_finished", "El archivo ha llegado incompleto",
         [](Rig& rig, const ov::testing::ScratchFolder& scratch) -> std::optional<Clock::time_point> {
             if (!rig.viewer->download({"informe.pdf"}, scratch.path().string()).ok()) return std::nullopt;
             return arrival_of<to_host::Download>(rig);
         }},
        {"a download stopped after three chunks", "download_finished", "El archivo ha llegado incompleto",
         [](Rig& rig, const ov::testing::ScratchFolder& scratch) -> std::optional<Clock::time_point> {
             if (!rig.viewer->download({"informe.pdf"}, scratch.path().string()).ok()) return std::nullopt;
             return serve_three_chunks(rig);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ov::testing::ScratchFolder scratch;
        Rig rig({}, unanswered_timing());
        connect_sharing_host(rig);
        const std::optional<Clock::time_point> last_step = c.start(rig, scratch);
        ASSERT_TRUE(last_step) << "the transfer did not reach the host";

        const std::optional<Event> finished =
            host_until(rig, c.finished, Pings::unanswered_beside_video, unanswered_patience);
        const Clock::duration after = Clock::now() - *last_step;
        if (!finished) {
            ADD_FAILURE() << "the transfer waited for good on a host that echoes nothing";
            continue;
        }
        EXPECT_EQ(finished->error, c.text);
        EXPECT_EQ(finished->number, 0u);
        EXPECT_GE(after, unanswered_limit) << "failed before the host owed its answer for the limit";
        EXPECT_LT(after, unanswered_limit + 6s) << "failed long after the limit";
        EXPECT_TRUE(rig.delegate->of_kind("closed").empty()) << "the session ended instead";
    }
}

}  // namespace
}  // namespace ov::client
