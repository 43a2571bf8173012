/*
 * Turns the application's paths into a batch description, or into the text for the first path that
 * fails, in which case nothing of the batch is returned.
 */
#include "client/viewer/outgoing_files.hpp"

#include <sys/stat.h>

#include <filesystem>

#include "proto/base/utf8_lossy.hpp"

namespace ov::client::viewer {

Result<std::vector<Outgoing>, std::string> outgoing_files(const std::vector<std::string>& paths) {
    if (paths.size() > files::max_batch_files) return std::string(too_many_files);
    std::vector<Outgoing> files;
    files.reserve(paths.size());
    for (const std::string& path : paths) {
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0) return std::string(unreadable_file);
        // Tested before the regular-file check so that a folder gets its own text.
        if (S_ISDIR(info.st_mode)) return std::string(folder_refused);
        if (!S_ISREG(info.st_mode)) return std::string(unreadable_file);
        const auto size = static_cast<std::uint64_t>(info.st_size);
        // The bound is inclusive: 2147483648 bytes pass, 2147483649 are refused.
        if (size > max_upload_size) return std::string(file_too_large);
        files.push_back({path, lossy_utf8(std::filesystem::path(path).filename().native()), size});
    }
    return files;
}

}  // namespace ov::client::viewer
