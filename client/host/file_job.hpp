#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

// The steps of an incoming transfer, as the session hands them to its file
// writer thread.
namespace ov::client::file_job {

// An offer that passed the session's check, with the folder to save into.
struct Offer {
    std::filesystem::path folder;
    std::string name;
    std::uint64_t size = 0;
    std::uint32_t id = 0;
    std::uint32_t index = 0;  // position in the viewer's batch, from 0
    std::uint32_t count = 0;  // files in the viewer's batch
};

// Data of the file `id` at `offset`.
struct Chunk {
    std::vector<std::uint8_t> data;
    std::uint64_t offset = 0;
    std::uint32_t id = 0;
};

struct End {
    std::uint32_t id = 0;
};

// The viewer stopped its batch.
struct Cancel {};

}  // namespace ov::client::file_job

namespace ov::client {

using FileJob = std::variant<file_job::Offer, file_job::Chunk, file_job::End, file_job::Cancel>;

}  // namespace ov::client
