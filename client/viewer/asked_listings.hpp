#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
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

    // Whether a listing of `path` for `req` answers a request made; that
    // request is then answered and forgotten.
    bool answer(std::uint32_t req, std::string_view path);

private:
    std::deque<std::pair<std::uint32_t, std::string>> asked_;
};

}  // namespace ov::client::viewer
