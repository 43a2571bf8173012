# ORVANE_FUZZ builds the libFuzzer targets of tests/fuzz. libFuzzer comes with
# clang only; every library is built with coverage, AddressSanitizer and
# UndefinedBehaviorSanitizer so that the fuzzers see into them.
if(NOT ORVANE_FUZZ)
  return()
endif()
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR
    "ORVANE_FUZZ=ON needs clang for libFuzzer, but the C++ compiler is ${CMAKE_CXX_COMPILER_ID}. "
    "Configure a separate build directory with CC=clang-14 CXX=clang++-14.")
endif()
# clang 14 cannot emit the function-type check of coroutines in code built
# with coverage ("Cannot represent a difference across sections"), so that
# one check is left out.
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=function -fno-omit-frame-pointer
                    -fno-sanitize-recover=all)
add_link_options(-fsanitize=address,undefined)
# Asio looks for coroutines in libc++ under clang; with libstdc++ they are the
# standard ones, which clang supports.
add_compile_definitions(ASIO_HAS_CO_AWAIT=1)
