/*
 * Makes one chosen fault on purpose, or the same work without it; the build's sanitizer decides
 * which set is compiled in.
 */
#include "tests/testing/process/sanitizer_faults.hpp"

#include <climits>
#include <thread>

namespace ov::testing {
namespace {

int shared = 0;

[[gnu::noinline]] void write(int value) {
    shared = value;
}

}  // namespace

std::vector<std::string_view> sanitizerFaults() {
#if defined(__SANITIZE_ADDRESS__)
    return {"use-after-free", "leak", "overflow"};
#else
    return {"race"};
#endif
}

int makeSanitizerFault(std::string_view name) {
#if defined(__SANITIZE_ADDRESS__)
    // The pointer itself is volatile, so each use reloads it and the compiler cannot reason the
    // allocation away.
    int* volatile numbers = new int[4]{};
    if (name == "use-after-free") delete[] numbers;
    write(numbers[1]);
    if (name != "use-after-free" && name != "leak") delete[] numbers;
    if (name == "overflow") {
        // Operands the compiler cannot know.
        const volatile int largest = INT_MAX;
        const volatile int one = 1;
        write(largest + one);
    }
#else
    const bool clean = name == "clean";
    std::thread other([] { write(1); });
    // Joining before the second write orders the two; joining after it leaves them racing.
    if (clean) other.join();
    write(2);
    if (!clean) other.join();
#endif
    return shared;
}

}  // namespace ov::testing
