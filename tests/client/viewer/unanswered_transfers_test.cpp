// A host that stays, reads and answers pings, but never answers a transfer:
// the transfer fails with the stall's text once the host has gone on
// answering what was sent after it for the limit.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <variant>

#include "tests/client/files/scratch_folder.hpp"
#include "tests/client/viewer/scripted_host_rig.hpp"

namespace ov::client {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using ov::testing::connect_greeted;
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

// Echoes every ping of the viewer, as a host that reads and answers does,
// until the viewer reports `kind`; none when it has not in time.
std::optional<Event> echo_pings_until(Rig& rig, const std::string& kind) {
    std::size_t seen = 0;
    for (const auto give_up = Clock::now() + unanswered_patience; Clock::now() < give_up;) {
        const auto arrivals = rig.host->received();
        for (; seen < arrivals.size(); ++seen) {
            const auto* ping = std::get_if<to_host::Ping>(&arrivals[seen].message);
            if (ping && ping->time_us != to_host::Ping::file_probe)
                rig.host->send(to_viewer::Echo{ping->time_us});
        }
        if (auto event = rig.delegate->wait_for(kind, 20ms)) return event;
    }
    return std::nullopt;
}

// When the host received the viewer's first message of kind `M`.
template <class M>
std::optional<Clock::time_point> first_arrival_of(const Rig& rig) {
    for (const auto& arrival : rig.host->received()) {
        if (std::holds_alternative<M>(arrival.message)) return arrival.at;
    }
    return std::nullopt;
}

TEST(UnansweredTransfers, AnOfferTheHostNeverAnswersFailsAfterTheLimit) {
    OV_SIGNAL_TEST_ISOLATED();
    ov::testing::ScratchFolder outbox;
    Rig rig({}, unanswered_timing());
    connect_sharing_host(rig);
    ASSERT_TRUE(rig.viewer->send_files({outbox.write("notas.txt", "hola").string()}).ok());

    const std::optional<Event> finished = echo_pings_until(rig, "files_finished");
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

    const std::optional<Event> finished = echo_pings_until(rig, "download_finished");
    const Clock::time_point failed = Clock::now();
    ASSERT_TRUE(finished) << "the download waited for its answer for good";
    EXPECT_EQ(finished->error, "El archivo ha llegado incompleto");
    EXPECT_EQ(finished->number, 0u);
    const auto requested = first_arrival_of<to_host::Download>(rig);
    ASSERT_TRUE(requested);
    EXPECT_GE(failed - *requested, unanswered_limit)
        << "failed before the host owed the answer for the limit";
}

}  // namespace
}  // namespace ov::client
