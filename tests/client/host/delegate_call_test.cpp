/*
 * Checks that an exception leaving an application callback ends the process, with output that
 * names first the callback and then the exception's text.
 */
#include "client/host/delegate_call.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace ov::client {
namespace {

TEST(DelegateCallDeathTest, ACallbackThatFailsStopsTheProcessAndNamesIt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(call_delegate("on_incoming", []() -> void { throw std::runtime_error("bridge gone"); }),
                 "application callback failed.*on_incoming.*bridge gone");
}

}  // namespace
}  // namespace ov::client
