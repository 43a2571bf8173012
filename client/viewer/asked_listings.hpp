#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace ov::client::viewer {

// The listings this viewer asked the host for and has not had yet. A
// listing is taken only as the answer to one of them, with the path it
// asked for; anything else the host sends as a listing is dropped.
class AskedListings {
public:
    // Requests the host may leave unanswered before the oldest is forgotten.
    static constexpr std::size_t max_asked = 64;

    void ask(std::uint32_t req, std::string path);

    // Whether a listing of `path` for `req` answers a request made: if so,
    // that request's place in the order requests were made (from 0), and
    // the request is answered and forgotten.
    std::optional<std::uint64_t> answer(std::uint32_t req, std::string_view path);

private:
    struct Asked {
        std::uint64_t order = 0;
        std::uint32_t req = 0;
        std::string path;
    };

    std::deque<Asked> asked_;
    std::uint64_t made_ = 0;
};

}  // namespace ov::client::viewer
