/*
 * Drives the host's file receiving from a scripted viewer and checks both sides of it: the replies
 * the viewer reads, and what ends up in the inbox folder, the delegate's record and the disk
 * reservations. Each test sets the delegate's folder first, then admits a viewer and sends offers,
 * chunks and ends. The replies are flattened to text by file_replies, so one comparison covers
 * their kind, id, content, order and number. The last test needs a disk of known size, mounted in
 * private namespaces.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "client/files/disk_reservations.hpp"
#include "client/host/incoming_file_watch.hpp"
#include "proto/messages/debug.hpp"
#include "tests/client/files/scratch_folder.hpp"
#include "tests/client/files/small_disk.hpp"
#include "tests/client/host/session_fixture.hpp"
#include "tests/testing/signal_server/signal_harness.hpp"

namespace ov::client {
namespace {

using namespace std::chrono_literals;
using testing::SessionFixture;
namespace in = proto::to_host;
namespace out = proto::to_viewer;

// The pattern repeats every 256 bytes, and as 7 is odd each byte value comes once per period:
// index 36 gives 252, index 37 gives 259, stored as 3.
std::vector<std::uint8_t> bytes(std::size_t size) {
    std::vector<std::uint8_t> data(size);
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<std::uint8_t>(i * 7);
    return data;
}

// The host's file replies as text: `count` of them, then whatever else
// comes within a short quiet spell.
std::vector<std::string> file_replies(ov::testing::ScriptedViewer& viewer, std::size_t count) {
    std::vector<std::string> replies;
    for (;;) {
        // Replies still owed get 10 s each, so a slow machine does not fail the test. After that
        // 300 ms of quiet ends the list, and a reply too many lands in it and breaks the
        // comparison. A count of 0 therefore asserts silence. Messages of other kinds are dropped,
        // but each one starts the wait again.
        auto message = viewer.next(replies.size() < count ? 10000ms : 300ms);
        if (!message) return replies;
        if (auto* ack = std::get_if<out::FileAck>(&*message)) {
            replies.push_back("ack " + std::to_string(ack->id) + " " + std::to_string(ack->offset));
        } else if (auto* saved = std::get_if<out::FileSaved>(&*message)) {
            replies.push_back("saved " + std::to_string(saved->id) + " " + saved->name);
        } else if (auto* failed = std::get_if<out::FileFailed>(&*message)) {
            replies.push_back("failed " + std::to_string(failed->id) + " " +
                              proto::debug_string(failed->refusal) + " " + failed->message);
        }
    }
}

// One offer and the single reply it must get. Offers exactly at a size limit are rows too, and
// their reply is an acknowledgement at offset 0.
struct Refusal {
    std::string name;
    std::optional<std::string> folder;  // none: the inbox
    bool control;
    bool direct;
    std::uint64_t size;
    std::string reply;
};

TEST(HostFiles, OffersAreCheckedBeforeAnyFileIsOpened) {
    // Each size limit is tested on both sides of its edge: 104857600 bytes (100 MiB) pass on a
    // relayed session and one byte more is refused, while a direct session takes up to 2147483648
    // (2 GiB). A folder name of blanks alone counts as receiving switched off.
    const std::vector<Refusal> rows = {
        {"receiving_off", "  ", true, true, 1,
         "failed 1 Disabled El otro equipo no acepta archivos (está "
         "desactivado en sus ajustes)"},
        {"no_control", std::nullopt, false, true, 1,
         "failed 1 NoControl El otro equipo no te deja controlarlo ahora mismo, así que tampoco puedes "
         "enviarle "
         "archivos"},
        {"relayed_limit", std::nullopt, true, false, 104857600, "ack 1 0"},
        {"relayed_over", std::nullopt, true, false, 104857601,
         "failed 1 TooLarge El archivo es demasiado grande"},
        {"direct_limit", std::nullopt, true, true, 2147483648, "ack 1 0"},
        {"direct_over", std::nullopt, true, true, 2147483649,
         "failed 1 TooLarge El archivo es demasiado grande"},
    };
    for (const Refusal& row : rows) {
        SCOPED_TRACE(row.name);
        // A new inbox and session for each row, so an accepted offer cannot affect the next row,
        // which uses file id 1 again.
        ov::testing::ScratchFolder inbox;
        SessionFixture f;
        f.delegate->files_folder = row.folder.value_or(inbox.path().string());
        f.host.set_control_allowed(row.control);
        auto admitted = f.admit("s-1", row.direct);
        admitted.viewer->send(in::FileOffer{1, "a.bin", row.size, 0, 1});
        EXPECT_EQ(file_replies(*admitted.viewer, 1), std::vector<std::string>{row.reply});
    }
}

TEST(HostFiles, AFileIsAcknowledgedEvery128KiBSavedAndReported) {
    ov::testing::ScratchFolder inbox;
    SessionFixture f;
    f.delegate->files_folder = inbox.path().string();
    auto admitted = f.admit("s-1");
    auto& viewer = *admitted.viewer;

    // Steps before any accepted offer get no answer at all.
    viewer.send(in::FileChunk{9, 0, bytes(10)});
    viewer.send(in::FileEnd{9});
    viewer.send(in::FileCancel{9});
    EXPECT_TRUE(file_replies(viewer, 0).empty());

    // 307200 bytes go out as four chunks of 65536 and a last one of 45056. Acknowledgements come
    // at 0 for the offer, then at 131072 and 262144; the tail stays short of the next 128 KiB step
    // and is answered by the saved reply alone.
    const auto data = bytes(300 * 1024);
    // The offered name climbs out of the folder; the checks below expect only its last part,
    // datos.bin, inside the inbox.
    viewer.send(in::FileOffer{7, "../../datos.bin", data.size(), 0, 1});
    for (std::size_t offset = 0; offset < data.size(); offset += 65536) {
        const auto end = std::min(data.size(), offset + 65536);
        viewer.send(in::FileChunk{7, offset, {data.begin() + offset, data.begin() + end}});
    }
    viewer.send(in::FileEnd{7});
    EXPECT_EQ(file_replies(viewer, 4),
              (std::vector<std::string>{"ack 7 0", "ack 7 131072", "ack 7 262144", "saved 7 datos.bin"}));
    EXPECT_EQ(f.delegate->wait_for("received"), "received " + inbox.path().string() + " datos.bin");
    EXPECT_EQ(inbox.read("datos.bin"), std::string(data.begin(), data.end()));
}

// A chunk past the 64 KiB our viewers send does not decode: it is skipped,
// so the file's next chunk comes at the wrong offset and fails the file.
TEST(HostFiles, AChunkOver64KiBIsSkippedAndItsFileFailsLeavingNothingBehind) {
    ov::testing::ScratchFolder inbox;
    SessionFixture f;
    f.delegate->files_folder = inbox.path().string();
    auto admitted = f.admit("s-1");
    auto& viewer = *admitted.viewer;

    viewer.send(in::FileOffer{1, "grande.bin", 4 * 1048576, 0, 1});
    viewer.send(in::FileChunk{1, 0, bytes(65536)});
    viewer.send(in::FileChunk{1, 65536, bytes(65536 + 1)});
    // This offset is right from the sender's side, 65536 + 65537 = 131073, but the host took only
    // the first chunk and still stands at 65536.
    viewer.send(in::FileChunk{1, 2 * 65536 + 1, bytes(65536)});
    EXPECT_EQ(file_replies(viewer, 2),
              (std::vector<std::string>{"ack 1 0", "failed 1 Incomplete El archivo ha llegado incompleto"}));
    // The first chunk was accepted, so an empty folder shows that the failure also removed the
    // partial file.
    EXPECT_TRUE(std::filesystem::is_empty(inbox.path()));
}

// A viewer that offers a file and then only pings holds no room on the
// host's disk: once its pings have come without any of the file for the
// stall limit, the file is dropped, its partial file removed and the room it
// reserved given back.
TEST(HostFiles, AnOfferThatSendsNothingGivesItsRoomBack) {
    if (!ov::testing::signal::private_netns_allowed())
        GTEST_SKIP() << "the small disk needs private namespaces";
    OV_SIGNAL_TEST_ISOLATED();
    constexpr std::uint64_t mib = 1048576;
    ov::testing::ScratchFolder scratch;
    ov::testing::SmallDisk disk(scratch, 200 * mib);
    ASSERT_TRUE(disk.mounted());
    // Reservations are looked up by device number, so the small disk's st_dev picks out its own
    // entry.
    struct stat disk_stat {};
    ASSERT_EQ(::stat(disk.path().c_str(), &disk_stat), 0);
    const files::DiskReservations& reservations = files::DiskReservations::process();

    SessionFixture f;
    f.delegate->files_folder = disk.path().string();
    auto admitted = f.admit("s-1");
    auto& viewer = *admitted.viewer;
    // 130 MiB is above the relayed limit of 100 MiB, so this offer is accepted only because admit
    // makes a direct session by default.
    viewer.send(in::FileOffer{1, "grande.bin", 130 * mib, 0, 1});
    ASSERT_EQ(file_replies(viewer, 1), std::vector<std::string>{"ack 1 0"});
    // The whole offered size is reserved by the time the offer is acknowledged, before any chunk
    // arrives, and the partial file already exists.
    EXPECT_EQ(reservations.reserved(disk_stat.st_dev), 130 * mib);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(disk.path()), {}), 1);

    // Taken after file_replies has waited out its 300 ms of quiet, so this clock starts later than
    // the host's. The 1 s of slack in the lower bound below absorbs that.
    const auto offered = std::chrono::steady_clock::now();
    std::uint64_t ping = 1;
    // Ends when the room is given back or after 40 s; the check after the loop tells the two
    // apart.
    while (reservations.reserved(disk_stat.st_dev) != 0 && std::chrono::steady_clock::now() < offered + 40s) {
        viewer.send(in::Ping{ping++});
        std::this_thread::sleep_for(250ms);
    }
    EXPECT_EQ(reservations.reserved(disk_stat.st_dev), 0u) << "the offer held its room";
    // Not before the limit: the viewer may still be about to send.
    EXPECT_GE(std::chrono::steady_clock::now() - offered, incoming_file_stall - 1s);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(disk.path()), {}), 0)
        << "a partial file was left";
}

}  // namespace
}  // namespace ov::client
