/*
 * Checks how errors stack up context and how Result holds either a value or an error. Each
 * context() call puts a new message in front and pushes the former one into the causes, and text()
 * joins them all with colons.
 */
#include "proto/base/error.hpp"

#include <gtest/gtest.h>

#include "proto/base/result.hpp"

namespace ov {
namespace {

TEST(Error, TextJoinsMessageAndCausesOutermostFirst) {
    const Error inner("unexpected end of input");
    const Error outer = inner.context("decode message").context("read message body");

    EXPECT_EQ(outer.message(), "read message body");
    EXPECT_EQ(outer.causes(), (std::vector<std::string>{"decode message", "unexpected end of input"}));
    EXPECT_EQ(outer.text(), "read message body: decode message: unexpected end of input");
    // context() builds a new error and leaves the one it was called on as it was.
    EXPECT_EQ(inner.text(), "unexpected end of input");
    EXPECT_TRUE(outer.mentions("decode message"));
    // A cause must match as a whole; a mere beginning of one does not count.
    EXPECT_FALSE(outer.mentions("decode"));
}

TEST(Result, CarriesValueOrError) {
    Result<int> good = 7;
    Result<int> bad = Error("clave no válida", Error("invalid symbol"));
    ASSERT_TRUE(good.ok());
    EXPECT_EQ(*good, 7);
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().text(), "clave no válida: invalid symbol");

    // A default Result<void> means success, as there is no value to give it.
    Result<void> done;
    Result<void> failed = Error("nonce exhausted");
    EXPECT_TRUE(done.ok());
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().text(), "nonce exhausted");
}

}  // namespace
}  // namespace ov
