# Writes the bytes of INPUT into OUTPUT as the body of ov::kit::englishCatalog().
file(READ "${INPUT}" bytes HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${bytes}")
file(WRITE "${OUTPUT}"
  "#include \"kit/l10n/english_catalog.hpp\"\n\n"
  "namespace ov::kit {\n\n"
  "namespace {\n"
  "alignas(4) constexpr unsigned char kCatalog[] = {${bytes}};\n"
  "}  // namespace\n\n"
  "std::span<const unsigned char> englishCatalog() { return kCatalog; }\n\n"
  "}  // namespace ov::kit\n")
