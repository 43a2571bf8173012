#include "client/files/file_names.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <set>
#include <string>

#include "proto/messages/reader.hpp"
#include "tests/client/files/scratch_folder.hpp"

namespace ov::client::files {
namespace {

bool valid_utf8(const std::string& text) {
    return proto::wire::is_valid_utf8(
        std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

struct NameCase {
    std::string offered;
    std::string saved;
};

class SanitizeTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(SanitizeTest, GivesASafeLocalName) {
    EXPECT_EQ(sanitize_file_name(GetParam().offered), GetParam().saved);
}

INSTANTIATE_TEST_SUITE_P(
    Names, SanitizeTest,
    ::testing::Values(
        // Only the last path component is kept.
        NameCase{"../../etc/passwd", "passwd"}, NameCase{"a\\b\\c.txt", "c.txt"},
        NameCase{"C:\\Users\\ana\\informe.pdf", "informe.pdf"},
        // Nothing usable left.
        NameCase{"", "archivo"}, NameCase{"carpeta/", "archivo"}, NameCase{"carpeta\\", "archivo"},
        NameCase{". . ..", "archivo"}, NameCase{"\u202E\u200B", "archivo"},
        // Dots and spaces at the ends go; a leading dot would hide the file.
        NameCase{"..bashrc", "bashrc"}, NameCase{" .notas. ", "notas"},
        NameCase{"\u3000x\u3000", "\u3000x\u3000"},
        // Control characters and characters other systems reserve become '_'.
        NameCase{"in\x01voice\x7f.pdf", "in_voice_.pdf"}, NameCase{"tab\there", "tab_here"},
        NameCase{"a\u0085b", "a_b"}, NameCase{"\"*:<>?|.txt", "_______.txt"},
        NameCase{std::string("nul\0byte", 8), "nul_byte"},
        // Invisible and direction-override characters are dropped, so the
        // shown name is the saved name ("factura\u202Efdp.exe" would show as
        // "facturaexe.pdf").
        NameCase{"factura\u202Efdp.exe", "facturafdp.exe"}, NameCase{"a\u200Bb\u2066c\uFEFF.txt", "abc.txt"},
        NameCase{"\u200Fx\u2069", "x"}, NameCase{"keep\u2070\u2029", "keep\u2070\u2029"},
        // Reserved device names get a leading '_'.
        NameCase{"nul.txt", "_nul.txt"}, NameCase{"Con .txt", "_Con .txt"}, NameCase{"LPT9", "_LPT9"},
        NameCase{"Com1", "_Com1"}, NameCase{"conout$.log", "_conout$.log"},
        NameCase{"aux.tar.gz", "_aux.tar.gz"}, NameCase{"console.txt", "console.txt"},
        NameCase{"COM10", "COM10"}, NameCase{"nul_x.txt", "nul_x.txt"},
        // ... also when cutting the name to length leaves one.
        NameCase{"CON" + std::string(250, ' ') + "x", "_CON"},
        NameCase{"nul" + std::string(250, ' ') + "x.txt", "_nul.txt"},
        NameCase{"aux.txt" + std::string(250, 'x'), "_aux.txt" + std::string(192, 'x')},
        // Ordinary names stay as they are.
        NameCase{"Informe final (v2).pdf", "Informe final (v2).pdf"}, NameCase{"año.jpeg", "año.jpeg"}));

TEST(TruncateTest, LongNameKeepsItsExtensionAndWholeCharacters) {
    // 150 two-byte characters: the cut at 195 bytes would split one.
    std::string stem;
    for (int i = 0; i < 150; ++i) stem += "é";
    const std::string saved = sanitize_file_name(stem + ".jpeg");
    EXPECT_LE(saved.size(), max_name_bytes);
    EXPECT_TRUE(saved.ends_with(".jpeg"));
    EXPECT_TRUE(valid_utf8(saved));
    EXPECT_EQ(saved.size(), 194u + 5u);
}

TEST(TruncateTest, CutStemLosesTrailingWhiteSpace) {
    // The cut at 195 bytes falls right after an ideographic space.
    const std::string name = std::string(191, 'x') + " \u3000" + std::string(100, 'y') + ".jpeg";
    EXPECT_EQ(truncate_keeping_extension(name, 200), std::string(191, 'x') + ".jpeg");
}

TEST(SanitizeLongWhiteSpaceTest, CutStemNeverLeavesAHiddenOrEmptyName) {
    // Ideographic spaces survive the trimming of the ends; cutting the name to
    // length then removes them all, which left ".bashrc" or "".
    std::string spaces;
    for (int i = 0; i < 70; ++i) spaces += "\u3000";
    struct Case {
        std::string offered, saved;
    };
    const Case cases[] = {
        {spaces + ".bashrc", "archivo.bashrc"},
        {spaces + ".txt", "archivo.txt"},
        {spaces, "archivo"},
        {spaces + "\u3000\u3000", "archivo"},
    };
    for (const auto& c : cases) EXPECT_EQ(sanitize_file_name(c.offered), c.saved) << c.offered.size();
}

TEST(TruncateTest, NameWithinTheLimitIsUnchanged) {
    const std::string name = std::string(195, 'x') + ".jpeg";
    EXPECT_EQ(truncate_keeping_extension(name, 200), name);
}

TEST(TruncateTest, NameWithoutExtensionIsCutAsAWhole) {
    const std::string name = std::string(190, 'x') + ".a-very-long-suffix-here";
    EXPECT_EQ(truncate_keeping_extension(name, 200), name.substr(0, 200));
}

TEST(ExtensionTest, SplitsAtTheLastDotWhenTheExtensionIsShort) {
    struct Case {
        std::string_view name, stem, extension;
    };
    const Case cases[] = {
        {"archive.tar.gz", "archive.tar", ".gz"},
        {".profile", ".profile", ""},
        {"notes.a-very-long-suffix-here", "notes.a-very-long-suffix-here", ""},
        {"x.abcdefghijklmno", "x", ".abcdefghijklmno"},  // 16 bytes with the dot
        {"x.abcdefghijklmnop", "x.abcdefghijklmnop", ""},
        {"sin-extension", "sin-extension", ""},
        {"final.", "final", "."},
    };
    for (const auto& c : cases) {
        const auto parts = split_extension(c.name);
        EXPECT_EQ(parts.stem, c.stem) << c.name;
        EXPECT_EQ(parts.extension, c.extension) << c.name;
    }
}

TEST(UniqueNameTest, CountsFilesLinksAndPartialFilesAsTaken) {
    testing::ScratchFolder folder;
    folder.write("a.txt", "x");
    folder.write("a (1).txt.ovpart", "partial of another transfer");
    folder.write("report.pdf", "x");
    folder.write("Makefile", "x");
    ASSERT_EQ(::symlink("/nonexistent/target", (folder / "dangling.txt").c_str()), 0);
    std::filesystem::create_directory(folder / "fotos");

    const auto fd = folder.open();
    struct Case {
        std::string_view wanted, given;
    };
    const Case cases[] = {
        {"a.txt", "a (2).txt"},       {"report.pdf", "report (1).pdf"},
        {"Makefile", "Makefile (1)"}, {"dangling.txt", "dangling (1).txt"},
        {"fotos", "fotos (1)"},       {"nuevo.txt", "nuevo.txt"},
    };
    for (const auto& c : cases) EXPECT_EQ(unique_name(fd.get(), c.wanted), c.given) << c.wanted;
}

TEST(UniqueNameTest, CountsOnPastEveryTakenNumber) {
    testing::ScratchFolder folder;
    folder.write("report.pdf", "x");
    folder.write("report (1).pdf", "x");
    folder.write("report (2).pdf.ovpart", "x");
    EXPECT_EQ(unique_name(folder.open().get(), "report.pdf"), "report (3).pdf");
}

// The number k of "a (k).txt", or 0 for any other name.
std::uint64_t copy_number(std::string_view candidate) {
    if (!candidate.starts_with("a (") || !candidate.ends_with(").txt")) return 0;
    return std::stoull(std::string(candidate.substr(3, candidate.size() - 3 - 5)));
}

TEST(UniqueNameTest, FolderFullOfCopiesCostsFewLooks) {
    // "a.txt" and "a (1).txt" to "a (n).txt" are taken.
    for (const std::uint64_t n : {3ull, 8ull, 9ull, 100ull, 4097ull, 1000000ull}) {
        int looks = 0;
        auto taken = [&](std::string_view candidate) {
            ++looks;
            return candidate == "a.txt" || copy_number(candidate) <= n;
        };
        EXPECT_EQ(unique_name_among("a.txt", taken), "a (" + std::to_string(n + 1) + ").txt");
        EXPECT_LE(looks, 64) << n;
    }
}

TEST(UniqueNameTest, TakenNumbersWithGapsStillGiveAFreeName) {
    // Taken: "a.txt" and "a (1).txt" to "a (400).txt" but for three gaps.
    const std::set<std::uint64_t> gaps{21, 57, 300};
    auto taken = [&](std::string_view candidate) {
        const auto k = copy_number(candidate);
        return candidate == "a.txt" || (k >= 1 && k <= 400 && !gaps.contains(k));
    };
    const std::string chosen = unique_name_among("a.txt", taken);
    EXPECT_GE(copy_number(chosen), 1u) << chosen;
    EXPECT_FALSE(taken(chosen)) << chosen;
}

TEST(UniqueNameTest, LongestNameStillGetsItsNumberAndExtension) {
    testing::ScratchFolder folder;
    const std::string longest = sanitize_file_name(std::string(300, 'z') + ".jpeg");
    folder.write(longest, "x");
    const std::string next = unique_name(folder.open().get(), longest);
    EXPECT_TRUE(next.ends_with(" (1).jpeg")) << next;
    EXPECT_NE(next, longest);
}

}  // namespace
}  // namespace ov::client::files
