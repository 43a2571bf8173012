#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "client/share/listing.hpp"
#include "client/share/open_file.hpp"
#include "tests/client/share/share_fixture.hpp"

namespace ov::client::share {
namespace {

constexpr std::string_view outside_text = "Está fuera de la carpeta compartida";

using testing::read_all;

bool listed_in(const std::string& root, const std::string& folder, const std::string& name) {
    auto entries = list(root, folder);
    EXPECT_TRUE(entries.ok()) << folder;
    if (!entries.ok()) return false;
    return std::any_of(entries->begin(), entries->end(),
                       [&](const auto& entry) { return entry.name == name; });
}

class HiddenLinksTest : public testing::SharedRoot {
protected:
    HiddenLinksTest() {
        write("docs/informe.pdf", "informe");
        write("docs/.oculto", "secreto");
        write("docs/dentro.txt", "docs");
        write(".config/app.conf", "conf");
        write(".config/dentro.txt", "config");
        write(".config/sub/dentro.txt", "sub");
    }
};

// A link is judged by the name it leads to: what sits under a hidden name is
// neither listed, nor browsed, nor downloaded through a visible link.
TEST_F(HiddenLinksTest, LinksAreServedOnlyWhenWhatTheyLeadToIsVisible) {
    struct Case {
        std::string link;    // below the root
        std::string target;  // as the link holds it
        bool folder;
        bool served;
    };
    const Case cases[] = {
        {"visible.txt", "docs/.oculto", false, false},
        {"docs/hermano.txt", ".oculto", false, false},
        {"conf.txt", ".config/app.conf", false, false},
        {"doble.txt", "visible.txt", false, false},
        {"conf", ".config", true, false},
        {"conf-sub", ".config/sub", true, false},
        {"docs/arriba", "../.config", true, false},
        {"atajo.pdf", "docs/informe.pdf", false, true},
        {"docs-link", "docs", true, true},
        // A hidden link on the way is no hidden name where the chain ends.
        {".alias", "docs/informe.pdf", false, true},
        {"alias.pdf", ".alias", false, true},
    };
    for (const auto& c : cases) link(c.target, c.link);

    for (const auto& c : cases) {
        if (c.link.front() == '.') continue;
        SCOPED_TRACE(c.link + " -> " + c.target);
        const auto slash = c.link.rfind('/');
        const std::string folder = slash == c.link.npos ? "" : c.link.substr(0, slash);
        const std::string name = c.link.substr(slash == c.link.npos ? 0 : slash + 1);
        EXPECT_EQ(listed_in(root(), folder, name), c.served);

        const std::string file = c.folder ? c.link + "/dentro.txt" : c.link;
        auto opened = open_file(root(), file);
        ASSERT_EQ(opened.ok(), c.served) << (opened.ok() ? opened->name : opened.error());
        if (!c.served) {
            EXPECT_EQ(opened.error(), outside_text);
        } else {
            EXPECT_EQ(opened->name, c.folder ? "dentro.txt" : name);
            EXPECT_EQ(read_all(opened->file.get()), c.folder ? "docs" : "informe");
        }

        if (!c.folder) continue;
        auto browsed = list(root(), c.link);
        ASSERT_EQ(browsed.ok(), c.served) << (browsed.ok() ? "" : browsed.error());
        if (!c.served) {
            EXPECT_EQ(browsed.error(), outside_text);
        }
    }
}

// Only names below the shared root count: a root that itself lies in a
// hidden folder is served, links inside it too.
TEST(HiddenRootTest, ARootInsideAHiddenFolderIsServed) {
    testing::ScratchFolder scratch;
    scratch.write(".privado/compartida/notas.txt", "notas");
    const auto root = scratch / ".privado/compartida";
    std::filesystem::create_symlink("notas.txt", root / "atajo.txt");

    EXPECT_TRUE(listed_in(root.string(), "", "atajo.txt"));
    auto opened = open_file(root.string(), "atajo.txt");
    ASSERT_TRUE(opened.ok()) << opened.error();
    EXPECT_EQ(read_all(opened->file.get()), "notas");
}

TEST(HiddenRootTest, TheFileSystemsRootServesItsVisibleFolders) {
    EXPECT_TRUE(listed_in("/", "", "usr"));
    auto browsed = list("/", "usr");
    ASSERT_TRUE(browsed.ok()) << browsed.error();
    EXPECT_FALSE(browsed->empty());
}

}  // namespace
}  // namespace ov::client::share
