// A program with the fault its build's sanitizer reports: under the address
// sanitizer it reads memory it freed; otherwise two of its threads write one
// number with nothing ordering them. Given "clean", it does the same in order.
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

int shared = 0;

[[gnu::noinline]] void write(int value) {
    shared = value;
}

}  // namespace

int main(int argc, char** argv) {
    const bool clean = argc > 1 && std::strcmp(argv[1], "clean") == 0;
#if defined(__SANITIZE_ADDRESS__)
    int* volatile numbers = new int[4]{};
    if (!clean) delete[] numbers;
    write(numbers[1]);
    if (clean) delete[] numbers;
#else
    std::thread other([] { write(1); });
    if (clean) other.join();
    write(2);
    if (!clean) other.join();
#endif
    std::printf("%d\n", shared);
    return 0;
}
