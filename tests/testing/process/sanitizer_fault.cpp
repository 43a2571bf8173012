// A program with the fault its argument names that its build's sanitizers
// report (sanitizer_faults.hpp), or none, given "clean".
#include <cstdio>

#include "tests/testing/process/sanitizer_faults.hpp"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    std::printf("%d\n", ov::testing::makeSanitizerFault(argv[1]));
    return 0;
}
