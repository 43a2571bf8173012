/*
 * Reads real files through ChunkReader and checks the chunks, the errors and the release of the
 * descriptor. read_file opens a file, gives the reader the descriptor along with a size of the
 * test's choosing, and runs read_all on the shared runtime until the end or the first failure.
 * Because the size is stated separately, a test can promise more bytes than the file has. The last
 * test drives a reader by hand, so as to drop it halfway.
 */
#include "client/files/chunk_reader.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "client/lib/runtime.hpp"
#include "tests/client/files/scratch_folder.hpp"

namespace ov::client::files {
namespace {

// Distinct bytes, so that a chunk from the wrong place shows.
std::string content_of(std::size_t size) {
    // Without the i / 251 term the pattern would repeat every 256 bytes and all 65536-byte chunks
    // would look alike. With it, byte 0 is 0 and byte 65536 is 261 & 0xff = 5.
    std::string content(size, '\0');
    for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
    return content;
}

// What a reader handed out until its end or its first failure.
struct ReadAll {
    std::vector<ReadChunk> chunks;
    // Empty when the reader got to its end; chunks handed out before a failure are kept beside it.
    std::optional<std::string> failure;
};

// Holds the reader by reference, so the caller has to keep it alive until the coroutine has
// finished.
asio::awaitable<ReadAll> read_all(ChunkReader& reader) {
    ReadAll all;
    // Asking at_end() first means an empty file gives no chunks without a call to next().
    while (!reader.at_end()) {
        auto reading = reader.next();
        Result<ReadChunk, std::string> chunk = co_await std::move(reading);
        if (!chunk.ok()) {
            all.failure = std::move(chunk).error();
            break;
        }
        all.chunks.push_back(std::move(*chunk));
    }
    co_return all;
}

ReadAll read_file(const std::filesystem::path& file, std::uint64_t size, std::size_t chunk_size,
                  std::size_t chunks_per_read) {
    ChunkReader reader(UniqueFd(::open(file.c_str(), O_RDONLY | O_CLOEXEC)), size, chunk_size,
                       chunks_per_read);
    // The outer Result tells whether the coroutine ran to completion. A read error is not a
    // failure here; it travels inside ReadAll.
    Result<ReadAll> all = Runtime::get().block_on(read_all(reader));
    EXPECT_TRUE(all.ok());
    return all.ok() ? std::move(*all) : ReadAll{};
}

TEST(ChunkReaderTest, HandsOutTheFileInOrderedChunksWhateverTheReadSize) {
    struct Case {
        std::size_t size;
        std::size_t chunk_size;
        std::size_t chunks_per_read;
        std::vector<std::size_t> lengths;
    };
    // The last length is what remains: 150000 - 2 * 65536 = 18928. A size that divides evenly,
    // like 131072, must not end in an empty chunk.
    const Case cases[] = {
        {150000, 65536, 16, {65536, 65536, 18928}},
        {150000, 65536, 1, {65536, 65536, 18928}},
        {150000, 65536, 2, {65536, 65536, 18928}},
        {131072, 65536, 2, {65536, 65536}},
        {10, 4, 2, {4, 4, 2}},
        {0, 65536, 16, {}},
    };
    ov::testing::ScratchFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " bytes, " + std::to_string(c.chunks_per_read) + " per read");
        const std::string content = content_of(c.size);
        const auto file = folder.write("archivo.bin", content);
        ReadAll all = read_file(file, c.size, c.chunk_size, c.chunks_per_read);
        EXPECT_FALSE(all.failure);
        // Fatal, because the loop below uses the same index into lengths.
        ASSERT_EQ(all.chunks.size(), c.lengths.size());
        std::uint64_t offset = 0;
        for (std::size_t i = 0; i < all.chunks.size(); ++i) {
            EXPECT_EQ(all.chunks[i].offset, offset);
            ASSERT_EQ(all.chunks[i].data.size(), c.lengths[i]);
            EXPECT_EQ(std::string(all.chunks[i].data.begin(), all.chunks[i].data.end()),
                      content.substr(offset, c.lengths[i]));
            offset += c.lengths[i];
        }
    }
}

TEST(ChunkReaderTest, FileShorterThanItsSizeFailsOnceTheMissingBytesAreDue) {
    ov::testing::ScratchFolder folder;
    const auto file = folder.write("corto.bin", content_of(150000));
    // One chunk per read: the two whole chunks go, the third fails.
    ReadAll one_by_one = read_file(file, 200000, 65536, 1);
    // The third chunk would cover bytes 131072 to 196608, but the file ends at 150000.
    EXPECT_EQ(one_by_one.chunks.size(), 2u);
    EXPECT_EQ(one_by_one.failure, "the file is shorter than when it was opened");
    // The missing bytes are in the first read.
    ReadAll ahead = read_file(file, 200000, 65536, 16);
    // Sixteen chunks span 1048576 bytes, so a single read covers all 200000 promised. It comes up
    // short as a whole, and not even the chunks that are present are handed out.
    EXPECT_TRUE(ahead.chunks.empty());
    EXPECT_EQ(ahead.failure, "the file is shorter than when it was opened");
}

TEST(ChunkReaderTest, UnreadableFileGivesTheSystemsText) {
    ov::testing::ScratchFolder folder;
    // A folder opens for reading but cannot be read as a file.
    ReadAll all = read_file(folder.path(), 100, 64, 4);
    EXPECT_TRUE(all.chunks.empty());
    EXPECT_EQ(all.failure, "Is a directory");
}

TEST(ChunkReaderTest, ReaderDroppedMidFileLetsGoOfTheFile) {
    ov::testing::ScratchFolder folder;
    const auto file = folder.write("grande.bin", content_of(1 << 20));
    // The bare number is kept because the reader takes ownership below, and the test later asks
    // the system about that same descriptor.
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(descriptor, 0);
    {
        // The file makes 256 chunks and one read covers four, so most of it is still unread when
        // the reader goes.
        ChunkReader reader(UniqueFd(descriptor), 1 << 20, 4096, 4);
        // The lambda's capture lives in the closure, not in the coroutine, so the closure is a
        // named variable that lasts until block_on returns.
        auto first = [&reader]() -> asio::awaitable<bool> {
            auto reading = reader.next();
            Result<ReadChunk, std::string> chunk = co_await std::move(reading);
            co_return chunk.ok();
        };
        Result<bool> read = Runtime::get().block_on(first());
        ASSERT_TRUE(read.ok() && *read);
    }
    // The reading ahead stops and closes the file once the reader is gone.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // F_GETFD fails once the descriptor is closed. The test polls because the close may come a
    // little after the reader's destructor.
    while (::fcntl(descriptor, F_GETFD) != -1 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(::fcntl(descriptor, F_GETFD), -1);
    // Reads the errno left by the fcntl just above, so no other system call may come between them.
    EXPECT_EQ(errno, EBADF);
}

}  // namespace
}  // namespace ov::client::files
