#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/client/files/scratch_folder.hpp"

namespace ov::testing {

// A shared root inside a scratch folder, with a sibling folder outside it.
class SharedRoot : public ::testing::Test {
protected:
    SharedRoot() {
        std::filesystem::create_directories(root_path());
        scratch.write("outside/secret.txt", "not shared");
    }

    std::filesystem::path root_path() const { return scratch / "root"; }
    std::string root() const { return root_path().string(); }
    std::filesystem::path outside() const { return scratch / "outside"; }

    void write(const std::string& relative, const std::string& content) const {
        scratch.write(std::filesystem::path("root") / relative, content);
    }
    void mkdir(const std::string& relative) const {
        std::filesystem::create_directories(root_path() / relative);
    }
    void link(const std::string& target, const std::string& relative) const {
        ASSERT_EQ(::symlink(target.c_str(), (root_path() / relative).c_str()), 0) << relative;
    }

    ScratchFolder scratch;
};

}  // namespace ov::testing
