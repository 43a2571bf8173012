#pragma once

#include <gtest/gtest.h>

#include "tests/bindings/fake_engine.hpp"

namespace ov::bindings::testing {

// A test whose engine calls go to a fake engine; every buffer that crossed
// must have been freed exactly once by the end.
class WithFakeEngine : public ::testing::Test {
protected:
    void TearDown() override {
        EXPECT_EQ(fake.liveBuffers(), 0u) << "buffers left unfreed";
        EXPECT_EQ(fake.badFrees(), 0u) << "buffers freed twice or never made";
    }

    FakeEngine fake;
};

}  // namespace ov::bindings::testing
