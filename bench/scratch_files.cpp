/*
 * Provides benchmark files of a chosen size and a folder for them under `/dev/shm`, which is
 * removed along with its owner.
 */
#include "bench/scratch_files.hpp"

#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <string>

namespace ov::bench {

TmpfsFolder::TmpfsFolder() {
    std::string pattern = "/dev/shm/orvane-bench-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp on /dev/shm");
    path = pattern;
}

TmpfsFolder::~TmpfsFolder() {
    // Taking an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

void write_file(const std::filesystem::path& file, std::size_t size) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    std::string chunk(1 << 20, '\0');
    for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>((i * 131 + i / 251) & 0xff);
    for (std::size_t written = 0; written < size; written += chunk.size()) {
        // The last write is cut to the remainder: 2.5 MiB goes out as two full chunks and a half.
        out.write(chunk.data(), static_cast<std::streamsize>(std::min(chunk.size(), size - written)));
    }
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

}  // namespace ov::bench
