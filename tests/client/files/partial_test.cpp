/*
 * Checks that a received file, held under its name plus ".ovpart" until it is complete, never
 * replaces or exposes a file that is not its own. One group of tests drives Partial from create
 * through append to finish; the other calls rename_no_replace directly with a folder descriptor,
 * the partial name, a descriptor of the written file and a callback that picks the final name.
 * Each test puts a foreign file or link in the way at a chosen moment. It then checks both the
 * returned error and what is left on disk.
 */
#include "client/files/partial.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "client/files/rename_no_replace.hpp"
#include "tests/client/files/scratch_folder.hpp"

namespace ov::client::files {
namespace {

// Opens the folder anew on each call, so each target starts with a descriptor of its own.
Partial::Target target_in(const testing::ScratchFolder& folder, std::string name) {
    return {.folder = folder.path(), .folder_fd = folder.open(), .name = std::move(name), .size = 0};
}

TEST(PartialTest, LinkInPlaceOfThePartialFileIsNeverFollowed) {
    testing::ScratchFolder folder;
    testing::ScratchFolder elsewhere;
    const auto victim = elsewhere / "victim";
    const auto missing = elsewhere / "created-through-link";
    elsewhere.write("victim", "precious");

    struct Case {
        std::string name;
        std::filesystem::path link_target;
    };
    // The dangling link matters as much as the other: an open that creates files but follows links
    // would make "created-through-link" in the other folder, which the last check of this test
    // would find.
    for (const Case& c : {Case{"existing.txt", victim}, Case{"dangling.txt", missing}}) {
        ASSERT_EQ(::symlink(c.link_target.c_str(), (folder / (c.name + ".ovpart")).c_str()), 0);
        auto created = Partial::create(target_in(folder, c.name));
        ASSERT_FALSE(created.ok()) << c.name;
        EXPECT_EQ(created.error(), std::errc::file_exists) << c.name;
        EXPECT_TRUE(std::filesystem::is_symlink(folder / (c.name + ".ovpart"))) << "left in place";
    }
    EXPECT_EQ(elsewhere.read("victim"), "precious");
    EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST(PartialTest, ExistingPartialFileIsNotOpenedAgain) {
    testing::ScratchFolder folder;
    folder.write("x.txt.ovpart", "another transfer's data");
    auto created = Partial::create(target_in(folder, "x.txt"));
    ASSERT_FALSE(created.ok());
    // Unchanged content shows that the refused create neither truncated the file nor removed it.
    EXPECT_EQ(folder.read("x.txt.ovpart"), "another transfer's data");
}

// The partial file as the receiving side holds it open.
client::UniqueFd open_written(const testing::ScratchFolder& folder, const std::string& name) {
    // Without O_CREAT or O_TRUNC, the open keeps the bytes already written and fails if the file
    // is missing.
    return client::UniqueFd(::open((folder / name).c_str(), O_WRONLY | O_CLOEXEC));
}

TEST(RenameNoReplaceTest, NameTakenBetweenChoosingAndRenamingIsSkipped) {
    testing::ScratchFolder folder;
    folder.write("a.txt.ovpart", "received");
    const auto written = open_written(folder, "a.txt.ovpart");
    const auto fd = folder.open();
    int picks = 0;
    // The first name is chosen free, then someone creates it before the rename.
    auto pick = [&]() -> std::string {
        // Call 1 creates "a.txt" itself before returning that name, so the rename is bound to meet
        // it; call 2 returns a name that is still free.
        if (++picks == 1) {
            folder.write("a.txt", "appeared meanwhile");
            return "a.txt";
        }
        return "a (1).txt";
    };
    auto renamed = rename_no_replace(fd.get(), "a.txt.ovpart", written.get(), pick);
    ASSERT_TRUE(renamed.ok());
    EXPECT_EQ(*renamed, "a (1).txt");
    EXPECT_EQ(picks, 2);
    EXPECT_EQ(folder.read("a.txt"), "appeared meanwhile");
    EXPECT_EQ(folder.read("a (1).txt"), "received");
    EXPECT_FALSE(std::filesystem::exists(folder / "a.txt.ovpart"));
}

TEST(RenameNoReplaceTest, GivesUpWhenEveryPickIsTakenWithoutReplacingAny) {
    testing::ScratchFolder folder;
    folder.write("a.txt.ovpart", "received");
    folder.write("a.txt", "theirs");
    const auto written = open_written(folder, "a.txt.ovpart");
    // The temporary descriptor from open() lives until the end of this full expression, so it
    // stays valid during the call. The callback repeats one taken name, so the call returns only
    // if its tries are bounded.
    auto renamed = rename_no_replace(folder.open().get(), "a.txt.ovpart", written.get(),
                                     [] { return std::string("a.txt"); });
    ASSERT_FALSE(renamed.ok());
    EXPECT_EQ(renamed.error(), std::errc::file_exists);
    EXPECT_EQ(folder.read("a.txt"), "theirs");
    EXPECT_EQ(folder.read("a.txt.ovpart"), "received");
}

TEST(RenameNoReplaceTest, FileSwappedInForThePartialFileIsNeverPublished) {
    struct Case {
        const char* what;
        void (*swap)(const testing::ScratchFolder&);
    };
    const Case cases[] = {
        {"another file",
         [](const testing::ScratchFolder& f) {
             std::filesystem::remove(f / "a.txt.ovpart");
             f.write("a.txt.ovpart", "swapped in");
         }},
        {"a link",
         [](const testing::ScratchFolder& f) {
             std::filesystem::remove(f / "a.txt.ovpart");
             std::filesystem::create_symlink("/etc/passwd", f / "a.txt.ovpart");
         }},
        {"nothing", [](const testing::ScratchFolder& f) { std::filesystem::remove(f / "a.txt.ovpart"); }},
    };
    for (const auto& c : cases) {
        testing::ScratchFolder folder;
        folder.write("a.txt.ovpart", "received");
        // Opened before the swap, this descriptor keeps referring to the original file even once
        // its name is removed, which gives the call something to compare the name against.
        const auto written = open_written(folder, "a.txt.ovpart");
        c.swap(folder);
        auto renamed = rename_no_replace(folder.open().get(), "a.txt.ovpart", written.get(),
                                         [] { return std::string("a.txt"); });
        ASSERT_FALSE(renamed.ok()) << c.what;
        EXPECT_EQ(renamed.error(), std::errc::no_such_file_or_directory) << c.what;
        // symlink_status looks at the name itself, so a published link would be found whether or
        // not its target exists.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(folder / "a.txt"))) << c.what;
    }
}

TEST(PartialTest, FileSwappedInDuringTheTransferIsLeftAloneAndNotPublished) {
    testing::ScratchFolder folder;
    {
        auto created = Partial::create(target_in(folder, "x.txt"));
        ASSERT_TRUE(created.ok());
        const std::vector<std::uint8_t> data{'o', 'u', 'r', 's'};
        ASSERT_TRUE(created->append(data).ok());
        // The Partial still has its file open here; only the name now leads to a different file.
        std::filesystem::remove(folder / "x.txt.ovpart");
        folder.write("x.txt.ovpart", "theirs");
        EXPECT_FALSE(created->finish().ok());
    }  // the Partial is dropped as a failed transfer drops it
    EXPECT_FALSE(std::filesystem::exists(folder / "x.txt"));
    // Dropping the Partial must not delete by name alone, or "theirs" would be lost here.
    EXPECT_EQ(folder.read("x.txt.ovpart"), "theirs");
}

}  // namespace
}  // namespace ov::client::files
