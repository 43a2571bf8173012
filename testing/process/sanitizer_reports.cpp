#include "testing/process/sanitizer_reports.hpp"

#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string_view>
#include <system_error>

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace ov::testing {
namespace {

// The sanitizers this build has: the variables they read their options
// from, and the words that open each kind of report they write. Each ends a
// program it found fault with with the status its options give: the
// address sanitizer at its first error, the undefined-behaviour sanitizer at
// its first report (the build recovers from none), the leak checker at the
// program's end when memory was lost, the thread sanitizer at the program's
// end when it reported anything.
#if defined(__SANITIZE_THREAD__)
constexpr std::array<std::string_view, 1> kOptionsVariables{"TSAN_OPTIONS"};
constexpr std::array<std::string_view, 1> kReportOpenings{"WARNING: ThreadSanitizer"};
#elif defined(__SANITIZE_ADDRESS__)
// The undefined-behaviour sanitizer reads options of its own; built by GCC,
// it writes its reports to the program's error output whatever they say.
constexpr std::array<std::string_view, 2> kOptionsVariables{"ASAN_OPTIONS", "UBSAN_OPTIONS"};
constexpr std::array<std::string_view, 3> kReportOpenings{"ERROR: AddressSanitizer", "ERROR: LeakSanitizer",
                                                          "runtime error:"};
#else
constexpr std::array<std::string_view, 0> kOptionsVariables{};
constexpr std::array<std::string_view, 0> kReportOpenings{};
#endif
constexpr bool kActive = !kOptionsVariables.empty();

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

bool holdsAReport(const std::string& text) {
    return std::any_of(kReportOpenings.begin(), kReportOpenings.end(),
                       [&](std::string_view opening) { return text.find(opening) != std::string::npos; });
}

// Adds `options` (":"-separated) to the variable `name` of `environment`;
// later options win over earlier ones, and those a test runs with stay.
void addOptions(std::vector<std::string>& environment, std::string_view name, const std::string& options) {
    const std::string prefix = std::string(name) + "=";
    const auto existing = std::find_if(environment.begin(), environment.end(),
                                       [&](const std::string& entry) { return entry.starts_with(prefix); });
    if (existing == environment.end()) {
        environment.push_back(prefix + options);
    } else {
        *existing += (existing->size() > prefix.size() ? ":" : "") + options;
    }
}

// A sanitizer that stops a forked child at its fault ends it with this
// status, not with the test process's own.
[[maybe_unused]] void endWithSanitizerStatus() {
    ::_exit(SanitizerReports::exitStatus);
}

}  // namespace

const bool SanitizerReports::active = kActive;

SanitizerReports::SanitizerReports() : folder_(kActive ? madeFolder() : std::string()) {}

SanitizerReports::~SanitizerReports() {
    if (folder_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

std::vector<std::string> SanitizerReports::environmentFor(std::vector<std::string> environment) const {
    if (!kActive) return environment;
    const std::string options = "log_path=" + folder_ + "/report:exitcode=" + std::to_string(exitStatus);
    for (const std::string_view variable : kOptionsVariables) addOptions(environment, variable, options);
#ifdef OV_LSAN_SUPPRESSIONS
    addOptions(environment, "LSAN_OPTIONS", "suppressions=" OV_LSAN_SUPPRESSIONS);
#endif
    return environment;
}

void SanitizerReports::reportsHere() const {
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    const std::string path = folder_ + "/report";
    __sanitizer_set_report_path(path.c_str());
    __sanitizer_set_death_callback(endWithSanitizerStatus);
#endif
#if defined(__SANITIZE_ADDRESS__)
    // GCC's undefined-behaviour sanitizer is a library of its own beside the
    // address sanitizer's, with its own report path and death callback. Its
    // own calls to set them reach the address sanitizer's exported setters,
    // which come first, so that its reports go to the error output and it
    // ends with this process's status: its own setters are reached through
    // its handle. With clang's runtime, where the two are one, it is not there.
    if (void* undefinedBehaviour = ::dlopen("libubsan.so.1", RTLD_LAZY | RTLD_NOLOAD)) {
        using SetReportPath = void (*)(const char*);
        using SetDeathCallback = void (*)(void (*)());
        if (const auto setPath =
                reinterpret_cast<SetReportPath>(::dlsym(undefinedBehaviour, "__sanitizer_set_report_path")))
            setPath(path.c_str());
        if (const auto setCallback = reinterpret_cast<SetDeathCallback>(
                ::dlsym(undefinedBehaviour, "__sanitizer_set_death_callback")))
            setCallback(endWithSanitizerStatus);
        ::dlclose(undefinedBehaviour);
    }
#endif
}

int SanitizerReports::statusAtEnd(int status) {
#if defined(__SANITIZE_ADDRESS__)
    if (__lsan_do_recoverable_leak_check() != 0) return exitStatus;
#endif
    return status;
}

std::optional<std::string> SanitizerReports::faults(std::optional<int> status) const {
    if (!kActive) return std::nullopt;
    std::string found;
    if (status == exitStatus)
        found = "it ended with the sanitizer's status " + std::to_string(exitStatus) +
                " (a report not below is in its error output)\n";
    for (const auto& file : filesIn(folder_)) {
        const std::string text = contentsOf(file);
        if (holdsAReport(text)) found += text;
    }
    if (found.empty()) return std::nullopt;
    return found;
}

}  // namespace ov::testing
