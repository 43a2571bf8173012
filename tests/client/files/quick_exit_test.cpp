// A process that ends while it receives files, by std::quick_exit as the
// program does when its quit outlives its grace or by an ordinary exit,
// leaves no partial file behind; the files it finished stay.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "client/files/inbox.hpp"
#include "testing/process/sanitizer_reports.hpp"
#include "tests/client/files/scratch_folder.hpp"

namespace ov::client::files {
namespace {

using ov::testing::SanitizerReports;

// quick_exit passes by the checks a sanitizer makes at a program's end, and
// by the status it ends with when it found fault. The quitting process
// makes them after its every other quick-exit handler, the removal of the
// partial files included: this one is registered before main, ahead of any.
int status_at_quit = 0;

[[noreturn]] void quit(int status) {
    status_at_quit = status;
    std::quick_exit(status);
}

[[maybe_unused]] const int checks_at_quit =
    std::at_quick_exit([] { ::_exit(SanitizerReports::statusAtEnd(status_at_quit)); });

std::vector<std::string> names_in(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        names.push_back(std::filesystem::relative(entry.path(), folder));
    std::sort(names.begin(), names.end());
    return names;
}

// Receives `size` bytes of file `id`, called `name`, into `folder`, and ends
// it when `whole`; exits with status 2 when the inbox refuses any of it.
void receive(Inbox& inbox, const std::filesystem::path& folder, std::uint32_t id, const std::string& name,
             std::uint64_t size, bool whole) {
    std::filesystem::create_directories(folder);
    if (!inbox.offer(folder, id, name, whole ? size : 2 * size, 0, 1).name.ok()) std::_Exit(2);
    const std::vector<std::uint8_t> data(size, 7);
    if (!inbox.chunk(id, 0, data).ok()) std::_Exit(2);
    if (whole && !inbox.end(id).ok()) std::_Exit(2);
}

// Receives files, one whole and two cut short, then ends the process by `end`.
void receive_then(void (*end)(int), const std::filesystem::path& folder) {
    Inbox downloads;
    Inbox uploads;
    receive(downloads, folder / "descargas", 1, "hecho.txt", 5, true);
    receive(downloads, folder / "descargas", 2, "big.bin", 1 << 20, false);
    receive(uploads, folder / "recibidos", 1, "foto.jpeg", 65536, false);
    if (!std::filesystem::exists(folder / "descargas" / "big.bin.ovpart")) std::_Exit(3);
    end(0);
    std::_Exit(4);
}

TEST(QuickExit, LeavesNoPartialFileOfTheTransfersUnderWay) {
    ov::testing::ScratchFolder scratch;
    const SanitizerReports reports;
    EXPECT_EXIT(
        {
            reports.reportsHere();
            receive_then(quit, scratch.path());
        },
        ::testing::ExitedWithCode(0), "");
    if (const auto faults = reports.faults(std::nullopt))
        ADD_FAILURE() << "the quitting process: " << *faults;
    EXPECT_EQ(names_in(scratch.path()),
              (std::vector<std::string>{"descargas", "descargas/hecho.txt", "recibidos"}));
}

// An ordinary exit, as a quit that did not outlive its grace makes, runs no
// destructor of the transfers still under way on other threads.
TEST(OrdinaryExit, LeavesNoPartialFileOfTheTransfersUnderWay) {
    // A fresh process: the exit of one forked from this one, whose other
    // threads it lacks, would wait for them in the destructors it runs. It
    // runs this test again from the start, and takes this run's folder from
    // the environment.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ov::testing::ScratchFolder scratch;
    constexpr const char* folder_variable = "OV_ORDINARY_EXIT_FOLDER";
    ::setenv(folder_variable, scratch.path().c_str(), 0);
    const std::filesystem::path folder = std::getenv(folder_variable);
    EXPECT_EXIT(receive_then([](int status) { std::exit(status); }, folder), ::testing::ExitedWithCode(0),
                "");
    ::unsetenv(folder_variable);
    EXPECT_EQ(names_in(folder), (std::vector<std::string>{"descargas", "descargas/hecho.txt", "recibidos"}));
}

}  // namespace
}  // namespace ov::client::files
