#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>

#include "testing/netns/private_netns.hpp"
#include "tests/client/files/scratch_folder.hpp"

namespace ov::testing {

// A disk in memory of `bytes` bytes mounted on the folder "disco" of a
// scratch folder, for a test that runs in private namespaces; taken away
// again before the scratch folder is removed.
class SmallDisk {
public:
    SmallDisk(const ScratchFolder& scratch, std::uint64_t bytes) : path_(scratch / "disco") {
        std::filesystem::create_directories(path_);
        mounted_ = mount_small_disk(path_, bytes);
    }
    ~SmallDisk() {
        if (mounted_) unmount_small_disk(path_);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    const std::filesystem::path& path() const { return path_; }
    const ::testing::AssertionResult& mounted() const { return mounted_; }

private:
    std::filesystem::path path_;
    ::testing::AssertionResult mounted_ = ::testing::AssertionFailure();
};

}  // namespace ov::testing
