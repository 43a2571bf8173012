# Warnings are errors on our own code only.
function(ov_strict_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
  # GCC 12 reports Asio's coroutine frames, which have their own operator new
  # and delete, as mismatched allocations when it inlines them (GCC bug 109224).
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-Wno-mismatched-new-delete>)
  endif()
endfunction()

include(GoogleTest)

# What every test of a sanitizer build needs in its environment: in a
# ThreadSanitizer build, the suppressions.
set(OV_TEST_ENVIRONMENT "")
if(ORVANE_TSAN)
  set(OV_TEST_ENVIRONMENT "TSAN_OPTIONS=suppressions=${ORVANE_TSAN_SUPPRESSIONS}")
endif()

# ov_test_environment(<test>...): gives tests registered with add_test the
# environment that ov_test gives its own.
function(ov_test_environment)
  if(OV_TEST_ENVIRONMENT)
    set_property(TEST ${ARGN} APPEND PROPERTY ENVIRONMENT "${OV_TEST_ENVIRONMENT}")
  endif()
endfunction()

# A clean build (CI) compiles each test executable's sources as one
# translation unit: they share most of their headers and templates, which
# otherwise cost every source file again. Executables whose files clash when
# joined turn it off for themselves (tests/CMakeLists.txt).
option(ORVANE_UNITY_TESTS "Compile each test executable's sources as one unit" OFF)

# ov_test(NAME <name> LABELS <label>... SOURCES <file>... [LIBS <lib>...])
# One GoogleTest executable; every test in it carries the given CTest labels.
function(ov_test)
  cmake_parse_arguments(T "" "NAME" "LABELS;SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  ov_strict_warnings(${T_NAME})
  if(ORVANE_UNITY_TESTS)
    set_target_properties(${T_NAME} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0)
    # Joined sources put one file's anonymous types into the next file's
    # coroutine frames, which GCC reports though each file stays its own.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${T_NAME} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
    endif()
  endif()
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  if(TARGET ov_lsan_suppressions)
    target_link_libraries(${T_NAME} PRIVATE ov_lsan_suppressions)
  endif()
  if(OV_TEST_ENVIRONMENT)
    # Discovery lists the tests at build time, outside CTest's environment,
    # through the launcher GoogleTest's discovery starts the program with: in
    # a ThreadSanitizer build a program that opens a display while listing
    # would fail the build on reports inside Qt.
    set_target_properties(${T_NAME} PROPERTIES
      CROSSCOMPILING_EMULATOR "${CMAKE_COMMAND};-E;env;${OV_TEST_ENVIRONMENT}")
  endif()
  ov_discover_tests(${T_NAME} ${T_NAME}_TESTS "${T_LABELS}")
endfunction()

# ov_test_run(NAME <executable> SUFFIX <suffix> LABELS <label>... ARGS <arg>...)
# The tests of an ov_test executable once more, each started with ARGS; their
# names end in SUFFIX.
function(ov_test_run)
  cmake_parse_arguments(R "" "NAME;SUFFIX" "LABELS;ARGS" ${ARGN})
  ov_discover_tests(${R_NAME} ${R_NAME}${R_SUFFIX}_TESTS "${R_LABELS}" TEST_SUFFIX ${R_SUFFIX} EXTRA_ARGS ${R_ARGS})
endfunction()

# ov_discover_tests(<executable> <list variable> <labels> [<gtest_discover_tests option>...])
function(ov_discover_tests target list labels)
  gtest_discover_tests(${target}
    TEST_LIST ${list}
    DISCOVERY_TIMEOUT 60
    ${ARGN})
  # Discovery passes its properties on word by word, which would split a
  # list of labels, so the labels (and, in a ThreadSanitizer build, its
  # suppressions) are set by a script CTest reads after the discovered tests.
  set(labels_script "${CMAKE_CURRENT_BINARY_DIR}/${list}_labels.cmake")
  set(test_properties "LABELS \"${labels}\"")
  if(OV_TEST_ENVIRONMENT)
    string(APPEND test_properties " ENVIRONMENT \"${OV_TEST_ENVIRONMENT}\"")
  endif()
  file(WRITE "${labels_script}"
    "if(${list})\n"
    "  set_tests_properties(\${${list}} PROPERTIES ${test_properties})\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${labels_script}")
endfunction()
