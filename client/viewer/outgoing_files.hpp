#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "client/files/batch_size.hpp"
#include "proto/base/result.hpp"

namespace ov::client::viewer {

// The largest file the viewer sends (2 GiB).
inline constexpr std::uint64_t max_upload_size = 2147483648;

inline constexpr std::string_view too_many_files = "Puedes enviar hasta 100 archivos a la vez";
static_assert(files::max_batch_files == 100, "the text names the bound");
inline constexpr std::string_view unreadable_file = "No se ha podido leer uno de los archivos";
inline constexpr std::string_view folder_refused =
    "Las carpetas todavía no se pueden enviar: comprímelas o envía los archivos que contienen";
inline constexpr std::string_view file_too_large = "Algún archivo supera los 2 GB, el máximo por archivo";

// One local file of a batch to send.
struct Outgoing {
    std::string path;        // as the application gave it
    std::string name;        // its last component as text; empty when it has none
    std::uint64_t size = 0;  // its length when the batch was made

    bool operator==(const Outgoing&) const = default;
};

// Checks the application's paths and describes each file, following links:
// at most `files::max_batch_files`, each a readable regular file of at most
// `max_upload_size` bytes. The first path that fails gives its text.
Result<std::vector<Outgoing>, std::string> outgoing_files(const std::vector<std::string>& paths);

namespace file_cmd {
struct Send {
    std::vector<Outgoing> files;
};
struct Cancel {};
}  // namespace file_cmd

// The application's wishes for the upload worker.
using FileCmd = std::variant<file_cmd::Send, file_cmd::Cancel>;

}  // namespace ov::client::viewer
