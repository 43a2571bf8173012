#include "testing/process/sanitizer_reports.hpp"

#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string_view>
#include <system_error>

namespace ov::testing {
namespace {

// The sanitizer this build has: the variable it reads its options from, the
// words that open each of its reports, and whether it ends a program that it
// reported with a status of its own. The address sanitizer stops a program
// at its first error, which its report tells.
struct Sanitizer {
    std::string_view optionsVariable;
    std::string_view reportOpening;
    bool endsWithItsStatus;
};

#if defined(__SANITIZE_THREAD__)
constexpr std::optional<Sanitizer> kSanitizer = Sanitizer{"TSAN_OPTIONS", "WARNING: ThreadSanitizer", true};
#elif defined(__SANITIZE_ADDRESS__)
constexpr std::optional<Sanitizer> kSanitizer = Sanitizer{"ASAN_OPTIONS", "ERROR: AddressSanitizer", false};
#else
constexpr std::optional<Sanitizer> kSanitizer;
#endif

std::string madeFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "orvane-sanitizer-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a folder for the sanitizer's reports: " +
                                 std::string(std::strerror(errno)));
    return pattern;
}

std::string contentsOf(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// The sanitizer's files in `folder`, one per program, in the order of their names.
std::vector<std::filesystem::path> filesIn(const std::string& folder) {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

const bool SanitizerReports::active = kSanitizer.has_value();

SanitizerReports::SanitizerReports() : folder_(kSanitizer ? madeFolder() : std::string()) {}

SanitizerReports::~SanitizerReports() {
    if (folder_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

std::vector<std::string> SanitizerReports::environmentFor(std::vector<std::string> environment) const {
    if (!kSanitizer) return environment;
    // Later options win over earlier ones; the suppressions a test runs with stay.
    std::string options = ":log_path=" + folder_ + "/report";
    if (kSanitizer->endsWithItsStatus) options += ":exitcode=" + std::to_string(exitStatus);
    const std::string prefix = std::string(kSanitizer->optionsVariable) + "=";
    const auto existing = std::find_if(environment.begin(), environment.end(),
                                       [&](const std::string& entry) { return entry.starts_with(prefix); });
    if (existing != environment.end()) {
        *existing += options;
    } else {
        environment.push_back(prefix + options.substr(1));
    }
    return environment;
}

std::optional<std::string> SanitizerReports::faults(std::optional<int> status) const {
    if (!kSanitizer) return std::nullopt;
    std::string found;
    if (kSanitizer->endsWithItsStatus && status == exitStatus)
        found = "it ended with the sanitizer's status " + std::to_string(exitStatus) + "\n";
    for (const auto& file : filesIn(folder_)) {
        const std::string text = contentsOf(file);
        if (text.find(kSanitizer->reportOpening) != std::string::npos) found += text;
    }
    if (found.empty()) return std::nullopt;
    return found;
}

}  // namespace ov::testing
