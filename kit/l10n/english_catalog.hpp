#pragma once

#include <span>

namespace ov::kit {

// The English translations, compiled from orvane_en.ts when the kit is built.
std::span<const unsigned char> englishCatalog();

}  // namespace ov::kit
