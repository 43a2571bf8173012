#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <variant>

#include "proto/messages/debug.hpp"
#include "tests/client/files/scratch_folder.hpp"
#include "tests/client/host/session_fixture.hpp"
#include "tests/testing/signal_server/signal_harness.hpp"

namespace ov::client {
namespace {

using namespace std::chrono_literals;
using testing::SessionFixture;
namespace in = proto::to_host;
namespace out = proto::to_viewer;

constexpr std::string_view no_control_text =
    "El otro equipo no te deja controlarlo ahora mismo, así que tampoco puedes descargar sus archivos";

// Bytes that differ from one offset to the next, so a misplaced chunk shows.
std::string patterned(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
    return bytes;
}

// A host sharing a scratch folder, with one scripted viewer admitted.
struct ShareSession {
    explicit ShareSession(bool direct = true) {
        f.delegate->shared_root = scratch.path().string();
        viewer = f.admit("s-1", direct).viewer;
    }

    // The next download message for the viewer, skipping everything else.
    std::optional<proto::HostToViewer> next_download_message(std::chrono::milliseconds limit = 5s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            auto message = viewer->next(std::max(left, 1ms));
            if (!message) return std::nullopt;
            if (std::holds_alternative<out::DownloadStart>(*message) ||
                std::holds_alternative<out::DownloadChunk>(*message) ||
                std::holds_alternative<out::DownloadEnd>(*message) ||
                std::holds_alternative<out::DownloadDone>(*message)) {
                return message;
            }
        }
        return std::nullopt;
    }

    // Every chunk that arrives: the first `expected` are waited for as long
    // as any other message, as a slow host may pause between them; then
    // chunks are taken until the host has been quiet for `quiet`.
    std::vector<out::DownloadChunk> chunks_until_quiet(std::size_t expected,
                                                       std::chrono::milliseconds quiet = 400ms) {
        std::vector<out::DownloadChunk> chunks;
        while (auto message =
                   chunks.size() < expected ? next_download_message() : next_download_message(quiet)) {
            auto* chunk = std::get_if<out::DownloadChunk>(&*message);
            EXPECT_TRUE(chunk) << "expected only chunks";
            if (!chunk) break;
            chunks.push_back(std::move(*chunk));
        }
        return chunks;
    }

    ov::testing::ScratchFolder scratch;
    SessionFixture f;
    std::unique_ptr<ov::testing::ScriptedViewer> viewer;
};

TEST(ShareSession, AFileGoesOutInChunksOf65536ThenTheRestThenTheEndAndCompletesOnTheLastAck) {
    OV_SIGNAL_TEST_ISOLATED();
    ShareSession s;
    const std::string content = patterned(150000);
    s.scratch.write("docs/datos.bin", content);
    ASSERT_TRUE(s.viewer->send(in::Download{1, "docs/datos.bin"}));

    auto start = s.next_download_message();
    ASSERT_TRUE(start);
    EXPECT_EQ(std::get<out::DownloadStart>(*start), (out::DownloadStart{1, "datos.bin", 150000}));
    std::string received;
    for (const auto& [offset, length] : {std::pair{0u, 65536u}, {65536u, 65536u}, {131072u, 18928u}}) {
        auto message = s.next_download_message();
        ASSERT_TRUE(message);
        const auto& chunk = std::get<out::DownloadChunk>(*message);
        EXPECT_EQ(chunk.id, 1u);
        EXPECT_EQ(chunk.offset, offset);
        EXPECT_EQ(chunk.data.size(), length);
        received.append(chunk.data.begin(), chunk.data.end());
    }
    auto end = s.next_download_message();
    ASSERT_TRUE(end);
    EXPECT_EQ(std::get<out::DownloadEnd>(*end).id, 1u);
    EXPECT_EQ(received, content);

    // Only the viewer's acknowledgement of the whole size completes it.
    EXPECT_FALSE(s.f.delegate->wait_for("downloaded", 2500ms));
    ASSERT_TRUE(s.viewer->send(in::DownloadAck{1, 150000}));
    EXPECT_EQ(s.f.delegate->wait_for("downloaded", 5s), "downloaded datos.bin");
}

TEST(ShareSession, FilesCompletedBackToBackAreReportedTogetherOnceTheWorkerIsIdle) {
    OV_SIGNAL_TEST_ISOLATED();
    ShareSession s;
    const std::vector<std::string> names = {"a.txt", "vacío.txt", "c.txt"};
    s.scratch.write("a.txt", "alfa");
    s.scratch.write("vacío.txt", "");
    s.scratch.write("c.txt", patterned(70000));
    std::uint32_t id = 1;
    for (const std::string& name : names) {
        ASSERT_TRUE(s.viewer->send(in::Download{id, name}));
        std::uint64_t size = 0;
        for (;;) {
            auto message = s.next_download_message();
            ASSERT_TRUE(message) << name;
            if (auto* start = std::get_if<out::DownloadStart>(&*message)) size = start->size;
            if (std::holds_alternative<out::DownloadEnd>(*message)) break;
        }
        ASSERT_TRUE(s.viewer->send(in::DownloadAck{id++, size}));
    }
    EXPECT_EQ(s.f.delegate->wait_for("downloaded", 5s), "downloaded a.txt,vacío.txt,c.txt");
    std::this_thread::sleep_for(300ms);
    int reports = 0;
    for (const auto& line : s.f.delegate->lines()) reports += line.starts_with("downloaded");
    EXPECT_EQ(reports, 1);
}

TEST(ShareSession, WithoutAcknowledgementsSendingStopsAtTheWindowAndAnAckOpensIt) {
    OV_SIGNAL_TEST_ISOLATED();
    ShareSession s;
    s.scratch.write("grande.bin", patterned(2 * 1024 * 1024));
    ASSERT_TRUE(s.viewer->send(in::Download{4, "grande.bin"}));
    auto start = s.next_download_message();
    ASSERT_TRUE(start && std::holds_alternative<out::DownloadStart>(*start));

    // 512 KiB: eight chunks, then nothing.
    auto first = s.chunks_until_quiet(8);
    ASSERT_EQ(first.size(), 8u);
    EXPECT_EQ(first.back().offset, 7u * 65536);

    // The first sample grows the window by 64 KiB: three chunks more, up to
    // 720896 bytes sent.
    ASSERT_TRUE(s.viewer->send(in::DownloadAck{4, 131072}));
    auto more = s.chunks_until_quiet(3);
    ASSERT_EQ(more.size(), 3u);
    EXPECT_EQ(more.back().offset + more.back().data.size(), 720896u);

    // Acknowledgements beyond what was sent, or going back, open nothing.
    ASSERT_TRUE(s.viewer->send(in::DownloadAck{4, 2 * 1024 * 1024}));
    ASSERT_TRUE(s.viewer->send(in::DownloadAck{4, 65536}));
    ASSERT_TRUE(s.viewer->send(in::DownloadAck{5, 720896}));
    EXPECT_TRUE(s.chunks_until_quiet(0).empty());
}

TEST(ShareSession, WithdrawingControlStopsADownloadBeforeItsNextChunk) {
    OV_SIGNAL_TEST_ISOLATED();
    ShareSession s;
    s.scratch.write("grande.bin", patterned(2 * 1024 * 1024));
    ASSERT_TRUE(s.viewer->send(in::Download{2, "grande.bin"}));
    ASSERT_TRUE(s.next_download_message());
    ASSERT_EQ(s.chunks_until_quiet(8).size(), 8u);

    s.f.host.set_control_allowed(false);
    ASSERT_TRUE(s.viewer->send(in::DownloadAck{2, 524288}));
    auto message = s.next_download_message();
    ASSERT_TRUE(message);
    EXPECT_EQ(std::get<out::DownloadDone>(*message),
              (out::DownloadDone{2, proto::FileRefusal::NoControl, std::string(no_control_text)}));
    EXPECT_FALSE(s.next_download_message(400ms));
}

TEST(ShareSession, CancelAndANewDownloadDropTheCurrentOneSilently) {
    OV_SIGNAL_TEST_ISOLATED();
    ShareSession s;
    s.scratch.write("uno.bin", patterned(1024 * 1024));
    s.scratch.write("dos.txt", "segundo");
    ASSERT_TRUE(s.viewer->send(in::Download{1, "uno.bin"}));
    ASSERT_TRUE(s.next_download_message());
    ASSERT_EQ(s.chunks_until_quiet(8).size(), 8u);
    ASSERT_TRUE(s.viewer->send(in::Download{2, "dos.txt"}));
    auto start = s.next_download_message();
    ASSERT_TRUE(start);
    EXPECT_EQ(std::get<out::DownloadStart>(*start), (out::DownloadStart{2, "dos.txt", 7}));
    ASSERT_TRUE(s.viewer->send(in::DownloadCancel{2}));
    // Whatever of the second file was already queued may still come; then nothing.
    while (auto message = s.next_download_message(400ms)) {
        EXPECT_TRUE(std::holds_alternative<out::DownloadChunk>(*message) ||
                    std::holds_alternative<out::DownloadEnd>(*message));
    }
    ASSERT_TRUE(s.viewer->send(in::DownloadAck{1, 524288}));
    EXPECT_FALSE(s.next_download_message(400ms));
}

TEST(ShareSession, AReplacedViewerIsServedNothingMore) {
    OV_SIGNAL_TEST_ISOLATED();
    ShareSession s;
    s.scratch.write("grande.bin", patterned(2 * 1024 * 1024));
    s.scratch.write("b.txt", "b");
    ASSERT_TRUE(s.viewer->send(in::Download{1, "grande.bin"}));
    ASSERT_TRUE(s.next_download_message());
    ASSERT_EQ(s.chunks_until_quiet(8).size(), 8u);

    auto second = s.f.admit("s-2");
    ASSERT_TRUE(s.viewer->send(in::DownloadAck{1, 524288}));
    ASSERT_TRUE(s.viewer->send(in::Download{2, "b.txt"}));
    ASSERT_TRUE(s.viewer->send(in::Browse{3, ""}));
    while (auto message = s.viewer->next(1s)) {
        EXPECT_FALSE(std::holds_alternative<out::DownloadChunk>(*message) ||
                     std::holds_alternative<out::DownloadStart>(*message) ||
                     std::holds_alternative<out::DownloadDone>(*message) ||
                     std::holds_alternative<out::Listing>(*message))
            << proto::debug_string(*message);
    }

    // The viewer now attached is served.
    ASSERT_TRUE(second.viewer->send(in::Download{1, "b.txt"}));
    auto start = second.viewer->next_of<out::DownloadStart>(5s);
    ASSERT_TRUE(start);
    EXPECT_EQ(start->name, "b.txt");
}

TEST(ShareSession, RequestsThatCannotBeServedGetTheirRefusalAndText) {
    OV_SIGNAL_TEST_ISOLATED();
    struct Row {
        std::string name;
        bool share = true;
        bool control = true;
        std::string path;
        std::optional<proto::FileRefusal> refusal;
        std::string text;
    };
    const std::vector<Row> rows = {
        {"nothing_shared", false, true, "a.txt", proto::FileRefusal::Disabled,
         "El otro equipo no comparte sus archivos (está desactivado en sus ajustes)"},
        {"no_control", true, false, "a.txt", proto::FileRefusal::NoControl, std::string(no_control_text)},
        {"escape", true, true, "docs/../../secreto", std::nullopt, "La ruta no es válida"},
        {"link_out", true, true, "fuera", std::nullopt, "Está fuera de la carpeta compartida"},
        {"folder", true, true, "docs", std::nullopt,
         "Las carpetas todavía no se pueden descargar: entra en ella y elige los archivos"},
        {"missing", true, true, "nada.txt", std::nullopt, "Ya no existe o no se puede abrir"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ov::testing::ScratchFolder scratch;
        scratch.write("shared/a.txt", "a");
        scratch.write("shared/docs/b.txt", "b");
        scratch.write("secreto", "fuera de la carpeta");
        std::filesystem::create_symlink("../secreto", scratch / "shared/fuera");
        SessionFixture f;
        if (row.share) f.delegate->shared_root = (scratch / "shared").string();
        f.host.set_control_allowed(row.control);
        auto admitted = f.admit("s-1");

        ASSERT_TRUE(admitted.viewer->send(in::Download{9, row.path}));
        auto done = admitted.viewer->next_of<out::DownloadDone>(5s);
        ASSERT_TRUE(done);
        EXPECT_EQ(*done, (out::DownloadDone{9, row.refusal, row.text}));

        // A listing of the same path is refused alike; a folder is listed.
        ASSERT_TRUE(admitted.viewer->send(in::Browse{3, row.path}));
        auto listing = admitted.viewer->next_of<out::Listing>(5s);
        ASSERT_TRUE(listing);
        EXPECT_EQ(listing->req, 3u);
        EXPECT_EQ(listing->path, row.path);
        if (row.name == "folder") {
            EXPECT_FALSE(listing->error);
            EXPECT_EQ(listing->entries.size(), 1u);
        } else {
            EXPECT_TRUE(listing->entries.empty());
            EXPECT_EQ(listing->error, row.text);
        }
    }
}

TEST(ShareSession, ListingsAnswerWithTheFolderInItsOrder) {
    OV_SIGNAL_TEST_ISOLATED();
    ShareSession s;
    s.scratch.write("Zeta/z.txt", "z");
    s.scratch.write("alfa/a.txt", "a");
    s.scratch.write("notas.txt", "12345");
    s.scratch.write(".oculto", "h");
    ASSERT_TRUE(s.viewer->send(in::Browse{1, ""}));
    auto listing = s.viewer->next_of<out::Listing>(5s);
    ASSERT_TRUE(listing);
    EXPECT_EQ(listing->path, "");
    EXPECT_FALSE(listing->error);
    std::vector<std::string> names;
    for (const auto& entry : listing->entries) names.push_back(entry.name);
    EXPECT_EQ(names, (std::vector<std::string>{"alfa", "Zeta", "notas.txt"}));
    EXPECT_EQ(listing->entries.back().size, 5u);
}

TEST(ShareSession, TheRelaysLimitIs100MBAndTheDirectOne2GB) {
    OV_SIGNAL_TEST_ISOLATED();
    struct Row {
        bool direct;
        std::uint64_t size;
        bool served;
    };
    const Row rows[] = {
        {false, 104857600, true},
        {false, 104857601, false},
        {true, 104857601, true},
        {true, 2147483649, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.size) + (row.direct ? " direct" : " relayed"));
        ShareSession s(row.direct);
        // A sparse file: its size costs no disk.
        std::filesystem::resize_file(s.scratch.write("grande.bin", ""), row.size);
        ASSERT_TRUE(s.viewer->send(in::Download{1, "grande.bin"}));
        auto message = s.next_download_message();
        ASSERT_TRUE(message);
        if (row.served) {
            EXPECT_EQ(std::get<out::DownloadStart>(*message).size, row.size);
        } else {
            EXPECT_EQ(
                std::get<out::DownloadDone>(*message),
                (out::DownloadDone{1, proto::FileRefusal::TooLarge,
                                   row.direct ? "El archivo supera los 2 GB, el máximo por archivo"
                                              : "Sin conexión directa, el máximo es 100 MB por archivo"}));
        }
    }
}

}  // namespace
}  // namespace ov::client
