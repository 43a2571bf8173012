/*
 * Drives an Inbox through the life of a received file: an offer creates an .ovpart file in the
 * destination folder, chunks fill it in offset order, and an end gives it its final name. An inbox
 * has one file open at a time, so a new offer, a bad chunk, a mismatched end, a discard or the
 * inbox's destruction removes the partial one. Saved names gather in a batch that is handed out
 * once, by the end of its last index, by the offer that starts the next batch, or on request. The
 * later tests inject a free-space reader and a reservation table, or mount a small disk, to check
 * that offers are refused before the room kept on the disk is used up.
 */
#include "client/files/inbox.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "proto/base/log.hpp"
#include "testing/netns/private_netns.hpp"
#include "tests/client/files/scratch_folder.hpp"
#include "tests/client/files/small_disk.hpp"

namespace ov::client::files {
namespace {

using proto::FileRefusal;

// The step of 31 makes neighbouring bytes differ, so a shifted or lost byte shows up in a
// comparison. With seed 7 the data starts 7, 38, 69 and wraps at index 9, where 286 becomes 30.
// Another seed gives data that can be told apart at the same offsets.
std::vector<std::uint8_t> bytes_of(std::size_t size, std::uint8_t seed = 7) {
    std::vector<std::uint8_t> data(size);
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<std::uint8_t>(seed + i * 31);
    return data;
}

std::string text_of(const std::vector<std::uint8_t>& data) {
    return {data.begin(), data.end()};
}

// Sorted because directory_iterator gives entries in no particular order, and the tests compare
// whole lists. Partial files are listed too, which is how the tests see whether one was left
// behind.
std::vector<std::string> entries_of(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

class InboxTest : public ::testing::Test {
protected:
    // Offers a file and checks that it was accepted; gives the chosen name.
    std::string offer(std::uint32_t id, std::string_view name, std::uint64_t size, std::uint32_t index = 0,
                      std::uint32_t count = 1) {
        // EXPECT rather than ASSERT, since an ASSERT cannot return from a function that gives a
        // value. A refused offer therefore yields an empty name and the test goes on. An earlier
        // batch that comes with the offer is dropped here; tests that care about it call
        // inbox.offer directly.
        auto offered = inbox.offer(folder.path(), id, name, size, index, count);
        EXPECT_TRUE(offered.name.ok());
        return offered.name.ok() ? *offered.name : std::string();
    }

    // Sends a whole file in chunks of `chunk` bytes; gives the acknowledgements.
    std::vector<std::uint64_t> send(std::uint32_t id, const std::vector<std::uint8_t>& data,
                                    std::size_t chunk) {
        // Empty data sends no chunk at all, so a file of size 0 goes straight from its offer to
        // its end.
        std::vector<std::uint64_t> acks;
        for (std::size_t offset = 0; offset < data.size(); offset += chunk) {
            // The last piece is cut to what remains: 262244 bytes in chunks of 65536 end with a
            // piece of 100.
            const auto piece = std::span(data).subspan(offset, std::min(chunk, data.size() - offset));
            auto result = inbox.chunk(id, offset, piece);
            EXPECT_TRUE(result.ok());
            // There are two layers to open: the outer result says whether the chunk was taken, the
            // inner optional whether an acknowledgement is due now.
            if (result.ok() && *result) acks.push_back(**result);
        }
        return acks;
    }

    // Runs a whole transfer with offer, send and end in the order the inbox needs. If the end
    // fails, the empty Saved has no batch, so callers that look for one fail as well.
    Inbox::Saved receive(std::uint32_t id, std::string_view name, const std::vector<std::uint8_t>& data,
                         std::uint32_t index = 0, std::uint32_t count = 1) {
        offer(id, name, data.size(), index, count);
        send(id, data, 65536);
        auto saved = inbox.end(id);
        EXPECT_TRUE(saved.ok());
        return saved.ok() ? std::move(*saved) : Inbox::Saved{};
    }

    // Declared before the inbox so that it is destroyed after it: an inbox with an open partial
    // file can still remove it from an existing folder.
    testing::ScratchFolder folder;
    Inbox inbox;
};

TEST_F(InboxTest, SavesAFileWithAcknowledgementsEvery128KiB) {
    const auto data = bytes_of(4 * 65536 + 100);
    EXPECT_EQ(offer(1, "foto.jpeg", data.size()), "foto.jpeg");
    EXPECT_EQ(entries_of(folder.path()), std::vector<std::string>{"foto.jpeg.ovpart"});

    // An acknowledgement carries the total received so far. Chunks of 65536 reach 131072 after the
    // second and 262144 after the fourth; the last 100 bytes complete the file without one.
    EXPECT_EQ(send(1, data, 65536), (std::vector<std::uint64_t>{131072, 262144}));
    auto saved = inbox.end(1);
    ASSERT_TRUE(saved.ok());
    EXPECT_EQ(saved->name, "foto.jpeg");
    ASSERT_TRUE(saved->batch);
    EXPECT_EQ(*saved->batch, (Batch{folder.path().string(), {"foto.jpeg"}}));
    EXPECT_EQ(entries_of(folder.path()), std::vector<std::string>{"foto.jpeg"});
    EXPECT_EQ(folder.read("foto.jpeg"), text_of(data));
    // The end already handed the batch out with the saved file, so nothing is left to take.
    EXPECT_FALSE(inbox.take_batch());
}

TEST_F(InboxTest, SmallFileAndEmptyChunksGiveNoAcknowledgement) {
    // 102400 bytes stay below the first acknowledgement at 131072, even though they arrive in two
    // chunks.
    const auto data = bytes_of(100 * 1024);
    offer(1, "a.bin", data.size());
    EXPECT_TRUE(send(1, data, 65536).empty());
    // An empty chunk at the offset equal to the size is still in sequence and within the announced
    // size, so it is accepted and changes nothing.
    auto empty = inbox.chunk(1, data.size(), {});
    ASSERT_TRUE(empty.ok());
    EXPECT_FALSE(*empty);
    EXPECT_TRUE(inbox.end(1).ok());

    offer(2, "empty.bin", 0);
    auto saved = inbox.end(2);
    ASSERT_TRUE(saved.ok());
    EXPECT_EQ(folder.read("empty.bin"), "");
}

TEST_F(InboxTest, CreatesMissingFoldersWithTheUsualPermissions) {
    // The umask belongs to the whole process and decides the modes checked below, so it is set to
    // a known value and then put back. With 022, folders asked for with 0777 become 0755 and files
    // asked for with 0666 become 0644.
    const mode_t previous = ::umask(022);
    const auto nested = folder / "Descargas" / "Orvane";
    auto offered = inbox.offer(nested, 1, "x.txt", 1, 0, 1);
    ASSERT_TRUE(offered.name.ok());
    const std::uint8_t byte = 'x';
    ASSERT_TRUE(inbox.chunk(1, 0, std::span(&byte, 1)).ok());
    ASSERT_TRUE(inbox.end(1).ok());
    ::umask(previous);

    EXPECT_EQ(std::filesystem::status(nested).permissions(), std::filesystem::perms(0755));
    EXPECT_EQ(std::filesystem::status(folder / "Descargas").permissions(), std::filesystem::perms(0755));
    EXPECT_EQ(std::filesystem::status(nested / "x.txt").permissions(), std::filesystem::perms(0644));
}

// A chunk must start exactly where the last one ended, stay within the announced size and hold at
// most 1 MiB. Each case breaks one of these after 1000 good bytes: in the third, 1000 + 501 is one
// more than 1500; in the fourth, offset and size are fine and only the length is one byte too
// many.
TEST_F(InboxTest, BadChunksFailTheFileAsIncompleteAndDeleteIt) {
    struct Case {
        const char* what;
        std::uint64_t size;
        std::uint64_t offset;
        std::size_t length;
    };
    // Each case comes after one good chunk of 1000 bytes.
    const Case cases[] = {
        {"repeated offset", 4 * 1048576, 0, 1000},
        {"gap", 4 * 1048576, 2000, 1000},
        {"past the announced size", 1500, 1000, 501},
        {"larger than 1 MiB", 4 * 1048576, 1000, 1048576 + 1},
    };
    for (const auto& c : cases) {
        offer(1, "x.bin", c.size);
        ASSERT_TRUE(inbox.chunk(1, 0, bytes_of(1000)).ok());
        auto result = inbox.chunk(1, c.offset, bytes_of(c.length));
        ASSERT_FALSE(result.ok()) << c.what;
        EXPECT_EQ(result.error(), incomplete_refusal()) << c.what;
        EXPECT_TRUE(entries_of(folder.path()).empty()) << c.what;
        // The file is gone: its next chunk is ignored, its end is incomplete.
        auto after = inbox.chunk(1, 1000, bytes_of(10));
        // Chunks already on their way when the file failed must not raise a second error, so they
        // give success without an acknowledgement. Only the end reports the failure again.
        EXPECT_TRUE(after.ok() && !*after) << c.what;
        EXPECT_FALSE(inbox.end(1).ok()) << c.what;
    }
}

TEST_F(InboxTest, ChunkOfAnotherIdIsIgnoredAndTheFileGoesOn) {
    const auto data = bytes_of(3000);
    offer(5, "x.bin", data.size());
    ASSERT_TRUE(inbox.chunk(5, 0, std::span(data).first(1000)).ok());
    // The stray chunk has the offset the open file expects next, so only its id can keep it out.
    // Seed 99 makes its bytes differ, and the final comparison would show them if they had been
    // written.
    auto stray = inbox.chunk(6, 1000, bytes_of(1000, 99));
    ASSERT_TRUE(stray.ok());
    EXPECT_FALSE(*stray);
    ASSERT_TRUE(inbox.chunk(5, 1000, std::span(data).subspan(1000)).ok());
    ASSERT_TRUE(inbox.end(5).ok());
    EXPECT_EQ(folder.read("x.bin"), text_of(data));
}

TEST_F(InboxTest, EndThatDoesNotMatchFailsAndDeletesThePartialFile) {
    offer(1, "short.bin", 10);
    ASSERT_TRUE(inbox.chunk(1, 0, bytes_of(9)).ok());
    auto early = inbox.end(1);
    ASSERT_FALSE(early.ok());
    EXPECT_EQ(early.error().kind, FileRefusal::Incomplete);
    EXPECT_TRUE(entries_of(folder.path()).empty());

    // A file of size 0 is complete as soon as it is offered, so its own end would succeed. The
    // failure of end(2) after end(3) thus proves that the wrong id dropped the open file.
    offer(2, "other.bin", 0);
    EXPECT_FALSE(inbox.end(3).ok());
    EXPECT_TRUE(entries_of(folder.path()).empty());
    EXPECT_FALSE(inbox.end(2).ok()) << "the mismatched end dropped the file";
}

TEST_F(InboxTest, NewOfferOrDroppingTheInboxDeletesTheOpenPartialFile) {
    offer(1, "first.bin", 10);
    // Index 1 of 2 goes on with a batch rather than starting one; the open partial file is deleted
    // in that case too.
    offer(2, "second.bin", 10, 1, 2);
    EXPECT_EQ(entries_of(folder.path()), std::vector<std::string>{"second.bin.ovpart"});
    inbox.discard();
    EXPECT_TRUE(entries_of(folder.path()).empty());

    {
        // A separate inbox in its own scope, so that its destructor alone has to delete the
        // partial file.
        Inbox other;
        ASSERT_TRUE(other.offer(folder.path(), 1, "third.bin", 10, 0, 1).name.ok());
        EXPECT_EQ(entries_of(folder.path()), std::vector<std::string>{"third.bin.ovpart"});
    }
    EXPECT_TRUE(entries_of(folder.path()).empty());
}

TEST_F(InboxTest, BatchReportsItsSavedFilesWhenItsLastFileEnds) {
    EXPECT_FALSE(receive(1, "uno.txt", bytes_of(10), 0, 3).batch);

    // Offered with 10 bytes and ended with none, so the middle file fails. The batch stays open
    // and later lists only the files that were saved.
    offer(2, "dos.txt", 10, 1, 3);
    EXPECT_FALSE(inbox.end(2).ok());

    const auto last = receive(3, "tres.txt", bytes_of(10), 2, 3);
    ASSERT_TRUE(last.batch);
    EXPECT_EQ(last.batch->names, (std::vector<std::string>{"uno.txt", "tres.txt"}));
    EXPECT_FALSE(inbox.take_batch());
}

TEST_F(InboxTest, UnfinishedBatchIsHandedOutWhenTheNextBatchStarts) {
    receive(1, "uno.txt", bytes_of(10), 0, 2);
    offer(2, "dos.txt", 10, 1, 2);
    // The last index failed, so no end hands the batch out. It waits in the inbox until an offer
    // with index 0 starts another batch.
    EXPECT_FALSE(inbox.end(2).ok());

    auto next = inbox.offer(folder.path(), 3, "nuevo.txt", 10, 0, 1);
    ASSERT_TRUE(next.name.ok());
    ASSERT_TRUE(next.earlier_batch);
    EXPECT_EQ(*next.earlier_batch, (Batch{folder.path().string(), {"uno.txt"}}));
    EXPECT_FALSE(inbox.take_batch()) << "the earlier batch was handed out once";
}

// Indexes start at 0, so a batch of 100 ends at index 99. An offer is taken when its count is at
// most 100 and its index is below the count; index 99 is accepted even with no earlier file of
// that batch.
TEST_F(InboxTest, OffersOutsideABatchOfAtMostAHundredFilesAreRefusedAsIncomplete) {
    struct Case {
        const char* what;
        std::uint32_t index;
        std::uint32_t count;
        bool taken;
    };
    const Case cases[] = {
        {"first of 100", 0, 100, true},      {"last of 100", 99, 100, true},
        {"first of 101", 0, 101, false},     {"last of 101", 100, 101, false},
        {"index at the count", 1, 1, false}, {"index past the count", 7, 3, false},
    };
    for (const Case& c : cases) {
        auto offered = inbox.offer(folder.path(), 1, "x.bin", 0, c.index, c.count);
        EXPECT_EQ(offered.name.ok(), c.taken) << c.what;
        if (!c.taken && !offered.name.ok()) {
            EXPECT_EQ(offered.name.error().kind, FileRefusal::Incomplete) << c.what;
        }
        // Removes the partial file of an accepted offer, so each case starts with no file open and
        // the folder ends up empty.
        inbox.discard();
    }
    EXPECT_TRUE(entries_of(folder.path()).empty());
}

// Index 0 comes once and index 1 ninety-nine times, so index 99, which would close the batch,
// never arrives. The 101st offer has a valid index and count; it is refused because the batch
// already holds 100 saved files.
TEST_F(InboxTest, ABatchNeverSavesMoreThanAHundredFiles) {
    // A sender that never gets to its last index keeps one batch open.
    for (std::uint32_t i = 0; i < 100; ++i) receive(i, "f" + std::to_string(i), {}, i == 0 ? 0 : 1, 100);
    auto extra = inbox.offer(folder.path(), 100, "extra", 0, 1, 100);
    ASSERT_FALSE(extra.name.ok());
    EXPECT_EQ(extra.name.error().kind, FileRefusal::Incomplete);
    const auto batch = inbox.take_batch();
    ASSERT_TRUE(batch);
    EXPECT_EQ(batch->names.size(), 100u);

    // The next batch starts afresh.
    EXPECT_EQ(offer(101, "nuevo", 0, 0, 1), "nuevo");
}

// Taking the batch does not need its last index: two files of three are saved, both are handed
// out, and a second call finds nothing.
TEST_F(InboxTest, TakeBatchGivesWhatWasSavedSoFar) {
    receive(1, "uno.txt", bytes_of(10), 0, 3);
    receive(2, "dos.txt", bytes_of(10), 1, 3);
    const auto batch = inbox.take_batch();
    ASSERT_TRUE(batch);
    EXPECT_EQ(batch->names, (std::vector<std::string>{"uno.txt", "dos.txt"}));
    EXPECT_FALSE(inbox.take_batch());
}

// The byte E9 on its own is not valid UTF-8. The folder is used on disk with its raw bytes, while
// the batch reports it as text, with U+FFFD in place of that byte.
TEST_F(InboxTest, BatchFolderWithInvalidUtf8IsReportedWithReplacementCharacters) {
    const auto odd = folder / "caf\xE9";
    ASSERT_TRUE(inbox.offer(odd, 1, "x.txt", 0, 0, 1).name.ok());
    auto saved = inbox.end(1);
    ASSERT_TRUE(saved.ok() && saved->batch);
    EXPECT_EQ(saved->batch->folder, folder.path().string() + "/caf\uFFFD");
}

// A numbered name counts as taken if either the file or its .ovpart exists. Here a.txt is taken by
// the file and a (1).txt by a partial one, so the first free name is a (2).txt.
TEST_F(InboxTest, NamesCountExistingPartialFiles) {
    folder.write("a.txt", "mine");
    folder.write("a (1).txt.ovpart", "another transfer");
    EXPECT_EQ(offer(1, "a.txt", 0), "a (2).txt");
    ASSERT_TRUE(inbox.end(1).ok());
    EXPECT_EQ(folder.read("a.txt"), "mine");
    EXPECT_EQ(folder.read("a (1).txt.ovpart"), "another transfer");
    EXPECT_EQ(folder.read("a (2).txt"), "");
}

// Makes `name` look as if nothing had written to it for two minutes.
void age(const std::filesystem::path& file) {
    // Sets both the access and the modification time, in whole seconds. It has to run after the
    // file's last write, since a write would make the file recent again.
    const auto then = std::chrono::system_clock::now() - std::chrono::minutes(2);
    const timespec times[2] = {{std::chrono::system_clock::to_time_t(then), 0},
                               {std::chrono::system_clock::to_time_t(then), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

// A partial file is removed only when it is both old and held by nobody. The three files cover
// this: informe.pdf is old and unheld, nota.txt is unheld but recent, and foto.jpeg is old but
// held by the other inbox.
TEST_F(InboxTest, APartialFileThatNoProcessHoldsAnyMoreIsRemovedWhenABatchStarts) {
    // Left behind by a process that ended before it could remove it.
    folder.write("informe.pdf.ovpart", "left behind");
    age(folder.path() / "informe.pdf.ovpart");
    // Just made by another process, which does not hold it yet.
    folder.write("nota.txt.ovpart", "just made");
    // Still received by another transfer, which wrote nothing for a while.
    Inbox other;
    ASSERT_TRUE(other.offer(folder.path(), 9, "foto.jpeg", 10, 0, 1).name.ok());
    age(folder.path() / "foto.jpeg.ovpart");

    // Getting the plain name shows that the clean-up comes before the choice of a name. With the
    // old partial file still there, the offer would have given informe (1).pdf.
    EXPECT_EQ(offer(1, "informe.pdf", 0), "informe.pdf");
    ASSERT_TRUE(inbox.end(1).ok());
    EXPECT_EQ(entries_of(folder.path()),
              (std::vector<std::string>{"foto.jpeg.ovpart", "informe.pdf", "nota.txt.ovpart"}));
}

// The name given by the offer is not final. The end looks for a free name again when the file is
// put in place, and both the saved name and the batch carry the one really used.
TEST_F(InboxTest, FileThatAppearsDuringTheTransferIsNeverReplaced) {
    const auto data = bytes_of(1000);
    EXPECT_EQ(offer(1, "informe.pdf", data.size()), "informe.pdf");
    send(1, data, 65536);
    folder.write("informe.pdf", "written by someone else meanwhile");

    auto saved = inbox.end(1);
    ASSERT_TRUE(saved.ok());
    EXPECT_EQ(saved->name, "informe (1).pdf");
    EXPECT_EQ(folder.read("informe.pdf"), "written by someone else meanwhile");
    EXPECT_EQ(folder.read("informe (1).pdf"), text_of(data));
    EXPECT_EQ(saved->batch->names, std::vector<std::string>{"informe (1).pdf"});
}

TEST_F(InboxTest, NameOfOnlyWhiteSpaceIsSavedVisibleUnderAUsableName) {
    std::string spaces;
    for (int i = 0; i < 80; ++i) spaces += "\u3000";
    const auto data = bytes_of(10);
    EXPECT_EQ(offer(1, spaces, data.size()), "archivo");
    EXPECT_EQ(offer(2, spaces + ".profile", data.size()), "archivo.profile");
    send(2, data, data.size());
    ASSERT_TRUE(inbox.end(2).ok());
    EXPECT_EQ(entries_of(folder.path()), std::vector<std::string>{"archivo.profile"});
}

TEST_F(InboxTest, FolderThatCannotBeCreatedIsASaveFailure) {
    folder.write("ocupado", "a file where the folder should go");
    log::Capture capture;
    // A folder cannot be made below a regular file, so the failure comes while the destination is
    // created. The capture has to exist before this call to see its warning.
    auto offered = inbox.offer(folder / "ocupado" / "dentro", 1, "x.txt", 1, 0, 1);
    ASSERT_FALSE(offered.name.ok());
    EXPECT_EQ(offered.name.error(), refusal(FileRefusal::SaveFailed));
    EXPECT_TRUE(capture.contains(log::Level::warn, "incoming file", {"error="}));
}

constexpr std::uint64_t gib = std::uint64_t{1} << 30;

// Together with folder_inode it tells whether a descriptor and a path lead to the same folder.
// Both give 0 on failure.
ino_t inode_of(int fd) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 ? info.st_ino : 0;
}

ino_t folder_inode(const std::filesystem::path& folder) {
    struct stat info {};
    return ::stat(folder.c_str(), &info) == 0 ? info.st_ino : 0;
}

// An offer needs its size plus kept_free: with kept_free + 1000 free, 1000 bytes are taken and
// 1001 refused. An empty file needs kept_free as well. When the free space cannot be read the
// offer is taken, and a full disk is left for the writes to find.
TEST(InboxFreeSpace, AFileThatWouldNotLeaveTheKeptRoomIsRefusedBeforeAnythingIsCreated) {
    struct Case {
        const char* what;
        Result<std::uint64_t, std::error_code> free;
        std::uint64_t size;
        bool taken;
    };
    const Case cases[] = {
        {"far more free than the file", 10 * gib, 1 << 20, true},
        {"exactly the room above what is kept", kept_free + 1000, 1000, true},
        {"one byte more than that room", kept_free + 1000, 1001, false},
        {"a hundred gigabytes announced", 10 * gib, 100'000'000'000, false},
        {"an empty file on a disk already below what is kept", kept_free - 1, 0, false},
        {"the free space cannot be told", std::make_error_code(std::errc::function_not_supported), 1 << 20,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::ScratchFolder scratch;
        const auto folder = scratch / "recibidos";
        constexpr std::uint64_t plenty = std::uint64_t{1} << 50;
        Result<std::uint64_t, std::error_code> free = plenty;
        std::optional<ino_t> asked_about;
        // The reader captures the free value by reference, so the test changes what the disk
        // reports between offers to the same inbox. It also notes which folder it was asked about.
        Inbox inbox([&](int folder_fd) {
            asked_about = inode_of(folder_fd);
            return free;
        });
        // Another file is being received when the offer comes.
        ASSERT_TRUE(inbox.offer(folder, 1, "antes.bin", 10, 0, 2).name.ok());

        free = c.free;
        auto offered = inbox.offer(folder, 2, "x.bin", c.size, 0, 1);
        EXPECT_EQ(asked_about, folder_inode(folder));
        if (c.taken) {
            ASSERT_TRUE(offered.name.ok());
            EXPECT_EQ(entries_of(folder), std::vector<std::string>{"x.bin.ovpart"});
            continue;
        }
        ASSERT_FALSE(offered.name.ok());
        EXPECT_EQ(offered.name.error(), no_room_refusal(c.size + kept_free));
        EXPECT_EQ(offered.name.error().message, "No queda espacio en el disco del otro equipo");
        // Empty means more than that x.bin was not created: the refused offer also dropped
        // antes.bin, which was being received.
        EXPECT_TRUE(entries_of(folder).empty());
        // Once the disk has room again, the same offer is taken.
        free = plenty;
        EXPECT_TRUE(inbox.offer(folder, 3, "x.bin", c.size, 0, 1).name.ok());
        EXPECT_EQ(entries_of(folder), std::vector<std::string>{"x.bin.ovpart"});
    }
}

// Reservations are counted per device, since folders on the same disk share its free space.
dev_t device_of(const std::filesystem::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_dev : 0;
}

// The reader reports 1.5 MiB above kept_free whatever is written, so only the reservations can
// change the answer. While the first inbox holds 1 MiB, a second offer of 1 MiB needs 2 MiB and is
// refused, and the refusal names that sum plus kept_free. Once the first file is out, 1 MiB fits.
TEST(InboxReservations, AnOfferHoldsItsSizeUntilItsFileIsSavedOrDropped) {
    constexpr std::uint64_t mib = 1048576;
    const std::vector<std::uint8_t> one_mib = bytes_of(mib);
    struct Way {
        const char* what;
        std::function<void(Inbox&, const std::filesystem::path&)> out;
    };
    const Way ways[] = {
        {"saved",
         [&](Inbox& inbox, const std::filesystem::path&) {
             ASSERT_TRUE(inbox.chunk(1, 0, one_mib).ok());
             ASSERT_TRUE(inbox.end(1).ok());
         }},
        {"cancelled", [](Inbox& inbox, const std::filesystem::path&) { inbox.discard(); }},
        {"failed",
         [&](Inbox& inbox, const std::filesystem::path&) { ASSERT_FALSE(inbox.chunk(1, 5, one_mib).ok()); }},
        {"followed by another offer",
         [](Inbox& inbox, const std::filesystem::path& folder) {
             // The new offer has size 0, so the reservation falls to 0 only if the one for a.bin
             // was released.
             ASSERT_TRUE(inbox.offer(folder, 9, "b.bin", 0, 0, 1).name.ok());
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        testing::ScratchFolder scratch;
        // Declared before the inboxes that use it, so it outlives them.
        DiskReservations reservations;
        const dev_t device = device_of(scratch.path());
        // The disk is read as having room for 1.5 MiB above what is kept.
        auto free = [](int) -> Result<std::uint64_t, std::error_code> { return kept_free + 3 * mib / 2; };
        Inbox first(free, reservations);
        Inbox second(free, reservations);

        ASSERT_TRUE(first.offer(scratch.path(), 1, "a.bin", mib, 0, 1).name.ok());
        EXPECT_EQ(reservations.reserved(device), mib);
        auto refused = second.offer(scratch.path(), 2, "c.bin", mib, 0, 1);
        ASSERT_FALSE(refused.name.ok());
        EXPECT_EQ(refused.name.error(), no_room_refusal(2 * mib + kept_free));

        way.out(first, scratch.path());
        EXPECT_EQ(reservations.reserved(device), 0u);
        EXPECT_TRUE(second.offer(scratch.path(), 2, "c.bin", mib, 0, 1).name.ok());
    }
}

// Written bytes already lower the free space the disk reports, so holding them as well would count
// them twice. After 100000 of 300000 bytes, 200000 stay held.
TEST(InboxReservations, WhatAFileWroteIsNoLongerHeldForIt) {
    testing::ScratchFolder scratch;
    DiskReservations reservations;
    const dev_t device = device_of(scratch.path());
    Inbox inbox(disk_free_space, reservations);
    ASSERT_TRUE(inbox.offer(scratch.path(), 1, "a.bin", 300000, 0, 1).name.ok());
    ASSERT_TRUE(inbox.chunk(1, 0, bytes_of(100000)).ok());
    EXPECT_EQ(reservations.reserved(device), 200000u);
    inbox.discard();
    EXPECT_EQ(reservations.reserved(device), 0u);
}

// The free space of the disk holding `folder`.
std::uint64_t free_on(const std::filesystem::path& folder) {
    // f_bavail counts blocks open to unprivileged users, in units of f_frsize.
    struct statvfs disk {};
    EXPECT_EQ(::statvfs(folder.c_str(), &disk), 0);
    return std::uint64_t{disk.f_bavail} * disk.f_frsize;
}

TEST(InboxReservations, TransfersAtOnceOnASmallDiskLeaveTheKeptRoomFree) {
    OV_RUN_IN_PRIVATE_NETNS();
    constexpr std::uint64_t mib = 1048576;
    struct Case {
        const char* what;
        std::uint64_t file_size;
        std::vector<bool> taken;  // per transfer, offered in this order
    };
    // The offers come before any byte is written, so the disk looks just as free to the second as
    // to the first. Only the shared reservations turn it away: 160 MiB plus the kept room exceeds
    // 200 MiB, while 120 MiB plus the kept room fits.
    const Case cases[] = {
        {"two of 80 MiB", 80 * mib, {true, false}},
        {"three of 80 MiB", 80 * mib, {true, false, false}},
        {"two of 60 MiB, which fit", 60 * mib, {true, true}},
    };
    // One mebibyte is the largest chunk an inbox takes, and the file sizes are whole multiples of
    // it, so the last chunk ends exactly at the announced size.
    const std::vector<std::uint8_t> piece = bytes_of(mib);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::ScratchFolder scratch;
        testing::SmallDisk disk(scratch, 200 * mib);
        ASSERT_TRUE(disk.mounted());
        // One inbox per transfer, as each session and each download has,
        // sharing the process's reservations.
        std::vector<std::unique_ptr<Inbox>> inboxes;
        std::vector<std::uint32_t> receiving;
        for (std::uint32_t id = 0; id < c.taken.size(); ++id) {
            inboxes.push_back(std::make_unique<Inbox>());
            auto offered =
                inboxes[id]->offer(disk.path(), id, "f" + std::to_string(id) + ".bin", c.file_size, 0, 1);
            EXPECT_EQ(offered.name.ok(), c.taken[id]) << id;
            if (offered.name.ok()) receiving.push_back(id);
        }
        // The files arrive side by side, a mebibyte of each in turn.
        for (std::uint64_t offset = 0; offset < c.file_size; offset += mib) {
            for (const std::uint32_t id : receiving) ASSERT_TRUE(inboxes[id]->chunk(id, offset, piece).ok());
            // Checked after each round, not just at the end, because the kept room must stay free
            // throughout the transfers.
            ASSERT_GE(free_on(disk.path()), kept_free) << offset;
        }
        for (const std::uint32_t id : receiving) EXPECT_TRUE(inboxes[id]->end(id).ok()) << id;
        EXPECT_EQ(entries_of(disk.path()).size(), receiving.size());
        EXPECT_GE(free_on(disk.path()), kept_free);
        // Destroys the inboxes before the check, so no open file can account for a reservation.
        // The table belongs to the process and outlasts the case, where a leftover would count
        // against later offers on that device.
        inboxes.clear();
        EXPECT_EQ(DiskReservations::process().reserved(device_of(disk.path())), 0u);
    }
}

// The free space could not be told, or other programs filled the disk
// after the offer: the write that finds it full ends the file, which then
// needs its whole size and the kept room.
TEST(InboxReservations, AWriteThatFindsTheDiskFullTellsTheRoomTheFileNeeds) {
    OV_RUN_IN_PRIVATE_NETNS();
    constexpr std::uint64_t mib = 1048576;
    testing::ScratchFolder scratch;
    testing::SmallDisk disk(scratch, 4 * mib);
    ASSERT_TRUE(disk.mounted());
    DiskReservations reservations;
    // A reader that fails lets an 8 MiB offer through on a 4 MiB disk, so the full disk is met by
    // a write.
    Inbox inbox(
        [](int) -> Result<std::uint64_t, std::error_code> {
            return std::make_error_code(std::errc::function_not_supported);
        },
        reservations);
    ASSERT_TRUE(inbox.offer(disk.path(), 1, "grande.bin", 8 * mib, 0, 1).name.ok());
    const std::vector<std::uint8_t> piece = bytes_of(mib);
    std::optional<Refusal> refused;
    // Stops at the first refusal, which must come before the eighth chunk has been taken. The
    // refusal names the whole 8 MiB, not what was left to write, because the partial file is
    // deleted and has to be sent again from the start.
    for (std::uint64_t offset = 0; offset < 8 * mib && !refused; offset += mib) {
        auto taken = inbox.chunk(1, offset, piece);
        if (!taken.ok()) refused = std::move(taken).error();
    }
    ASSERT_TRUE(refused);
    EXPECT_EQ(*refused, no_room_refusal(8 * mib + kept_free));
    EXPECT_TRUE(entries_of(disk.path()).empty());
}

TEST(InboxFreeSpace, TheDiskIsReadThroughAFolderOpenedAsALocation) {
    testing::ScratchFolder scratch;
    // The temporary descriptor stays open until the end of this statement, long enough for the
    // call.
    auto free = disk_free_space(scratch.open().get());
    ASSERT_TRUE(free.ok()) << free.error().message();
    struct statvfs disk {};
    ASSERT_EQ(::statvfs(scratch.path().c_str(), &disk), 0);
    const std::uint64_t by_path = std::uint64_t{disk.f_bavail} * disk.f_frsize;
    // Other programs may write between the two looks.
    EXPECT_LT(*free > by_path ? *free - by_path : by_path - *free, kept_free);
}

TEST(IoRefusalTest, FullDiskIsNoSpaceEverythingElseASaveFailure) {
    const Refusal no_space = refusal(FileRefusal::NoSpace);
    const Refusal save_failed = refusal(FileRefusal::SaveFailed);
    struct Case {
        std::errc error;
        const Refusal& refusal;
    };
    const Case cases[] = {{std::errc::no_space_on_device, no_space},
                          {std::errc::permission_denied, save_failed},
                          {std::errc::file_exists, save_failed},
                          {std::errc::io_error, save_failed}};
    for (const auto& c : cases) {
        // A fresh capture per case, so a message logged for one error cannot satisfy the check of
        // another.
        log::Capture capture;
        EXPECT_EQ(io_refusal(std::make_error_code(c.error)), c.refusal);
        EXPECT_TRUE(
            capture.contains(log::Level::warn, "incoming file", {std::make_error_code(c.error).message()}));
    }
    // std::errc has no value for an exceeded quota, so the code is built from errno's EDQUOT. It
    // counts as a save failure, not as a full disk.
    EXPECT_EQ(io_refusal(std::error_code(EDQUOT, std::generic_category())), save_failed);
}

}  // namespace
}  // namespace ov::client::files
