// Host CPU time of one shared-folder listing, for folders of every size up
// to twenty times what one listing holds: a controlling viewer can ask for
// it again and again.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "client/share/listing.hpp"

namespace ov::client::share {
namespace {

// A temporary folder of `count` empty files, removed at the end.
class NumberedFolder {
public:
    explicit NumberedFolder(int count) {
        std::string pattern = (std::filesystem::temp_directory_path() / "orvane-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
        for (int i = 0; i < count; ++i) {
            char name[24];
            std::snprintf(name, sizeof name, "archivo-%06d.txt", i);
            const int fd = ::open((path_ / name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            if (fd < 0) throw std::runtime_error("cannot create a file");
            ::close(fd);
        }
    }
    ~NumberedFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    NumberedFolder(const NumberedFolder&) = delete;
    NumberedFolder& operator=(const NumberedFolder&) = delete;

    std::string path() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

void list_folder(benchmark::State& state) {
    const NumberedFolder folder(static_cast<int>(state.range(0)));
    std::size_t entries = 0;
    for (auto _ : state) {
        auto listed = list(folder.path(), "");
        if (!listed.ok()) {
            state.SkipWithError(listed.error().c_str());
            return;
        }
        entries = listed->size();
        benchmark::DoNotOptimize(listed);
    }
    state.counters["entries"] = static_cast<double>(entries);
}

BENCHMARK(list_folder)->Arg(1000)->Arg(5000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ov::client::share
