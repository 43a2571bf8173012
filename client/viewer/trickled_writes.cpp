/*
 * Cuts a large write into pieces and paces them by the peer's acknowledgements.
 */
#include "client/viewer/trickled_writes.hpp"

#include <algorithm>

namespace ov::client::viewer {

asio::awaitable<Result<void>> TrickledWrites::write_all(std::vector<std::uint8_t> bytes) {
    // A stream that takes bytes straight to the peer holds none back.
    if (!stream_->progress()) co_return co_await stream_->write_all(std::move(bytes));
    for (std::size_t from = 0; from < bytes.size(); from += piece_bytes) {
        co_await stream_->until_little_unacked();
        const auto begin = bytes.begin() + static_cast<std::ptrdiff_t>(from);
        // 20000 bytes go as 8192, 8192 and 3616: the last piece stops at the buffer's end.
        const auto end =
            bytes.begin() + static_cast<std::ptrdiff_t>(std::min(bytes.size(), from + piece_bytes));
        Result<void> written = co_await stream_->write_all(std::vector<std::uint8_t>(begin, end));
        // A failed piece ends the message partway; the pieces after it are not handed over.
        if (!written.ok()) co_return written;
    }
    co_return Result<void>{};
}

}  // namespace ov::client::viewer
