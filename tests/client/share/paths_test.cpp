/*
 * Covers the path rules in three steps. split_path() judges the text of a requested path alone,
 * root_name() derives a display name from the root, and resolve() follows a path on disk below a
 * real root. The error kinds separate a malformed path, one that leads outside, one that is
 * missing and a root that cannot be used. The resolve tests build files and links with the shared
 * fixture; the others touch no files.
 */
#include "client/share/paths.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "proto/messages/bounds.hpp"
#include "tests/client/share/share_fixture.hpp"

namespace ov::client::share {
namespace {

TEST(SplitPathTest, AcceptsOnlyVisibleComponentsBetweenSingleSlashes) {
    struct Case {
        std::string path;
        std::vector<std::string_view> components;  // empty with `valid` false: Invalid
        bool valid;
    };
    // The empty path is valid and has no components: it stands for the root itself. A dot is
    // refused only at the start of a component, so "vacaciones.de.2024.jpg" passes while ".ssh",
    // "." and ".." do not. The NUL case needs an explicit length, or the string would end after
    // "a".
    const Case cases[] = {
        {"", {}, true},
        {"Fotos", {"Fotos"}, true},
        {"Fotos/2024", {"Fotos", "2024"}, true},
        {"Fotos/vacaciones.de.2024.jpg", {"Fotos", "vacaciones.de.2024.jpg"}, true},
        {"/Fotos", {}, false},
        {"Fotos/", {}, false},
        {"Fotos//2024", {}, false},
        {".ssh", {}, false},
        {"Fotos/..", {}, false},
        {"Fotos/../..", {}, false},
        {"Fotos/./x", {}, false},
        {"..", {}, false},
        {"a:b", {}, false},
        {"a\\b", {}, false},
        {std::string("a\0b", 3), {}, false},
    };
    for (const auto& c : cases) {
        auto split = split_path(c.path);
        ASSERT_EQ(split.ok(), c.valid) << c.path;
        if (split.ok()) {
            EXPECT_EQ(*split, c.components) << c.path;
        } else {
            EXPECT_EQ(split.error(), PathError::Invalid) << c.path;
        }
    }
}

// "a/a/.../a", `bytes` long (odd).
std::string many_components(std::size_t bytes) {
    // For 5 bytes the loop appends "a/" twice, stops because 4 + 2 > 5, and the final "a" gives
    // "a/a/a". An even length would come out one byte too long, hence the odd sizes below. The
    // result has (bytes + 1) / 2 components.
    std::string path;
    while (path.size() + 2 <= bytes) path += "a/";
    return path + "a";
}

TEST(SplitPathTest, RefusesAPathPastItsBoundBeforeSplittingIt) {
    // The bound is even, so one less is the longest odd length within it. It yields exactly half
    // the bound in components, the most a path of that size can hold.
    const std::string at_bound = many_components(proto::max_path_bytes - 1);
    auto split = split_path(at_bound);
    ASSERT_TRUE(split.ok());
    EXPECT_EQ(split->size(), proto::max_path_bytes / 2);

    // One size just past the bound and one far past it: the shift binds before the "|", giving 16
    // MiB + 1, which is odd as many_components() needs.
    for (const std::size_t bytes : {proto::max_path_bytes + 1, std::size_t{16} << 20 | 1}) {
        auto refused = split_path(many_components(bytes));
        ASSERT_FALSE(refused.ok()) << bytes;
        EXPECT_EQ(refused.error(), PathError::Invalid);
    }
    // A single long component, so the refusal here depends on the length in bytes and not on the
    // number of components.
    EXPECT_FALSE(split_path(std::string(proto::max_path_bytes + 1, 'a')).ok());
}

TEST(RootNameTest, IsTheLastComponentOfTheRoot) {
    // A trailing slash or "/." is ignored. For "/" and for a root ending in "..", where the last
    // component gives no usable name, the whole root is returned. A byte that is not valid UTF-8
    // becomes U+FFFD, so the name can be shown as text.
    const std::pair<std::string, std::string> cases[] = {
        {"/Users/Shared/Proyectos", "Proyectos"},
        {"/home/ana/", "ana"},
        {"/home/ana/.", "ana"},
        {"/", "/"},
        {"/home/ana/..", "/home/ana/.."},
        {"/home/caf\xE9", "caf\uFFFD"},
    };
    for (const auto& [root, name] : cases) EXPECT_EQ(root_name(root), name) << root;
}

class ResolveTest : public testing::SharedRoot {};

TEST_F(ResolveTest, RefusesWhatLiesOutsideOrIsMissing) {
    write("docs/a.txt", "a");
    write("secret/.hidden", "h");
    mkdir("docs/sub");
    link("../outside/secret.txt", "out-file");
    link("../outside", "out-folder");
    link(outside().string(), "absolute-out");
    link("docs", "docs-link");
    link("../a.txt", "docs/sub/up-link");
    link("loop", "loop");
    // Resolution stays beneath the root in one step, so even an absolute link
    // that happens to point inside it is refused.
    link((root_path() / "docs").string(), "absolute-in");

    struct Case {
        std::string path;
        // Empty when the path is expected to resolve.
        std::optional<PathError> error;
    };
    // Links are fine while they stay inside: "docs/sub/up-link" climbs to "docs/a.txt". A link to
    // itself and a path that goes on past a file both count as Missing. "docs/.." would end at the
    // root and "secret/.hidden" exists, but both are Invalid by their text.
    const Case cases[] = {
        {"", std::nullopt},
        {"docs/a.txt", std::nullopt},
        {"docs-link/a.txt", std::nullopt},
        {"docs/sub/up-link", std::nullopt},
        {"missing.txt", PathError::Missing},
        {"docs/a.txt/more", PathError::Missing},
        {"loop", PathError::Missing},
        {"out-file", PathError::Outside},
        {"out-folder/secret.txt", PathError::Outside},
        {"absolute-out", PathError::Outside},
        {"absolute-in/a.txt", PathError::Outside},
        {"docs/..", PathError::Invalid},
        {"secret/.hidden", PathError::Invalid},
    };
    for (const auto& c : cases) {
        auto resolved = resolve(root(), c.path);
        EXPECT_EQ(resolved.ok(), !c.error) << c.path;
        // Both conditions are needed: error() is read only from a failure, and `c.error` may be
        // dereferenced only when it holds a value.
        if (!resolved.ok() && c.error) {
            EXPECT_EQ(resolved.error(), *c.error) << c.path;
        }
    }
}

TEST_F(ResolveTest, RootMustBeAnAbsolutePathToAFolder) {
    write("file.txt", "x");
    // Made directly, because the fixture's link() places links inside the root and this one has to
    // lie beside it.
    std::filesystem::create_symlink(root_path(), scratch / "root-link");
    const std::pair<std::string, bool> cases[] = {
        {root(), true},
        {(scratch / "root-link").string(), true},
        {"relative/root", false},
        {"", false},
        {(scratch / "missing").string(), false},
        {(root_path() / "file.txt").string(), false},
    };
    for (const auto& [given, usable] : cases) {
        // The empty path names the root itself, so success or failure depends on the root alone. A
        // link to a folder is accepted as a root; a relative, empty or missing one and a plain
        // file share one error.
        auto resolved = resolve(given, "");
        EXPECT_EQ(resolved.ok(), usable) << given;
        if (!resolved.ok()) {
            EXPECT_EQ(resolved.error(), PathError::Unavailable) << given;
        }
    }
}

}  // namespace
}  // namespace ov::client::share
