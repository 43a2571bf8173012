#pragma once

#include <cstddef>
#include <filesystem>

namespace ov::bench {

// A scratch folder on tmpfs, removed with everything in it.
struct TmpfsFolder {
    TmpfsFolder();
    ~TmpfsFolder();
    TmpfsFolder(const TmpfsFolder&) = delete;
    TmpfsFolder& operator=(const TmpfsFolder&) = delete;

    std::filesystem::path path;
};

// Writes `size` bytes of a fixed, poorly compressible pattern to `file`,
// creating its folders. Throws when the file cannot be written.
void write_file(const std::filesystem::path& file, std::size_t size);

}  // namespace ov::bench
