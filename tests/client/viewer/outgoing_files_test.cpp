/*
 * Checks how `outgoing_files` turns a list of paths into upload descriptions, or refuses the list
 * with one error. Both tests build real files, links, folders and pipes in a scratch folder and
 * compare the outcome. The second runs a table in which an empty refusal means that the list is
 * accepted.
 */
#include "client/viewer/outgoing_files.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/client/files/scratch_folder.hpp"

namespace ov::client::viewer {
namespace {

TEST(OutgoingFiles, DescribesEachFileFollowingLinksUnderTheLinksName) {
    ov::testing::ScratchFolder folder;
    const auto real = folder.write("real.txt", "12345");
    const auto link = folder / "enlace.txt";
    ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
    const auto empty = folder.write("vacío", "");

    auto files = outgoing_files({real.string(), link.string(), empty.string()});
    ASSERT_TRUE(files.ok()) << files.error();
    // The link keeps its own path and name but has the 5 bytes of its target, not the length of
    // the link itself.
    EXPECT_EQ(*files, (std::vector<Outgoing>{{real.string(), "real.txt", 5},
                                             {link.string(), "enlace.txt", 5},
                                             {empty.string(), "vacío", 0}}));
}

TEST(OutgoingFiles, TheFirstPathThatCannotGoRefusesTheWholeList) {
    ov::testing::ScratchFolder folder;
    const std::string good = folder.write("a.txt", "a").string();
    const auto at_limit = folder.write("limite.bin", "");
    // Resizing sets the length without writing the contents, so files at and just over the limit
    // are quick to make.
    std::filesystem::resize_file(at_limit, max_upload_size);
    const auto over = folder.write("mas.bin", "");
    std::filesystem::resize_file(over, max_upload_size + 1);
    std::filesystem::create_directory(folder / "carpeta");
    // Nothing opens the pipe's other end, so a plain blocking open for reading would hang here
    // instead of giving a refusal.
    ASSERT_EQ(::mkfifo((folder / "tubo").c_str(), 0600), 0);

    struct Case {
        std::string what;
        std::vector<std::string> paths;
        std::string refusal;  // empty: accepted
    };
    // The 101 paths all name a missing file, yet the error expected is the one for the count: the
    // count is judged before any path.
    const std::vector<Case> cases = {
        {"exactly 2 GiB", {good, at_limit.string()}, ""},
        {"one byte more", {good, over.string()}, std::string(file_too_large)},
        {"folder third", {good, good, (folder / "carpeta").string()}, std::string(folder_refused)},
        {"missing", {good, (folder / "no-existe").string()}, std::string(unreadable_file)},
        {"not a regular file", {(folder / "tubo").string()}, std::string(unreadable_file)},
        {"100 paths", std::vector<std::string>(100, good), ""},
        {"101 paths", std::vector<std::string>(101, (folder / "no-existe").string()),
         std::string(too_many_files)},
    };
    for (const Case& c : cases) {
        auto files = outgoing_files(c.paths);
        if (c.refusal.empty()) {
            EXPECT_TRUE(files.ok()) << c.what;
        } else {
            ASSERT_FALSE(files.ok()) << c.what;
            EXPECT_EQ(files.error(), c.refusal) << c.what;
        }
    }
}

}  // namespace
}  // namespace ov::client::viewer
