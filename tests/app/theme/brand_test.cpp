// The three brand colours, as the product's look defines them: every
// window's tint, the warnings and the online states depend on them.
#include "app/theme/brand.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace ov::app {
namespace {

struct BrandCase {
    const char* name;
    std::function<QColor()> colour;
    float red;
    float green;
    float blue;
};

void PrintTo(const BrandCase& c, std::ostream* out) {
    *out << c.name;
}

class BrandColour : public ::testing::TestWithParam<BrandCase> {};

TEST_P(BrandColour, IsTheOpaqueSrgbColourOfTheBrand) {
    const BrandCase& c = GetParam();
    const QColor colour = c.colour();
    EXPECT_EQ(colour.spec(), QColor::Rgb);
    EXPECT_NEAR(colour.redF(), c.red, 0.0005);
    EXPECT_NEAR(colour.greenF(), c.green, 0.0005);
    EXPECT_NEAR(colour.blueF(), c.blue, 0.0005);
    EXPECT_EQ(colour.alphaF(), 1.0F);
}

INSTANTIATE_TEST_SUITE_P(Brand, BrandColour,
                         ::testing::Values(BrandCase{"accent", &Brand::accent, 0.059F, 0.463F, 0.431F},
                                           BrandCase{"signal", &Brand::signal, 0.96F, 0.62F, 0.04F},
                                           BrandCase{"online", &Brand::online, 0.13F, 0.7F, 0.4F}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ov::app
