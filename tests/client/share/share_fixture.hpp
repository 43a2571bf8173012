#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "proto/messages/types.hpp"
#include "tests/client/files/scratch_folder.hpp"

namespace ov::testing {

// All that can still be read from `fd`.
inline std::string read_all(int fd) {
    std::string content;
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0)
        content.append(buffer, static_cast<std::size_t>(got));
    return content;
}

// The names of a listing's entries, in its order.
inline std::vector<std::string> names_of(const std::vector<proto::RemoteEntry>& entries) {
    std::vector<std::string> names;
    for (const auto& entry : entries) names.push_back(entry.name);
    return names;
}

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
