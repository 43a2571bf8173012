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

constexpr std::string_view invalid_text = "La ruta no es válida";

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

// The names of the requested path are judged, not where a link leads: a
// visible link to a hidden file or into a hidden folder is listed, browsed and
// downloads under the link's name, while the hidden names themselves are
// neither listed nor reachable by a path that names them.
TEST_F(HiddenLinksTest, VisibleLinksToHiddenNamesAreServedUnderTheirOwnNames) {
    struct Case {
        std::string link;    // below the root
        std::string target;  // as the link holds it
        bool folder;
        std::string content;  // of the link, or of "dentro.txt" in the folder it leads to
    };
    const Case cases[] = {
        {"visible.txt", "docs/.oculto", false, "secreto"},
        {"docs/hermano.txt", ".oculto", false, "secreto"},
        {"conf.txt", ".config/app.conf", false, "conf"},
        {"doble.txt", "visible.txt", false, "secreto"},
        {"conf", ".config", true, "config"},
        {"conf-sub", ".config/sub", true, "sub"},
        {"docs/arriba", "../.config", true, "config"},
        {"atajo.pdf", "docs/informe.pdf", false, "informe"},
        {"docs-link", "docs", true, "docs"},
        {".alias", "docs/informe.pdf", false, "informe"},
        {"alias.pdf", ".alias", false, "informe"},
    };
    for (const auto& c : cases) link(c.target, c.link);

    for (const auto& c : cases) {
        if (c.link.front() == '.') continue;
        SCOPED_TRACE(c.link + " -> " + c.target);
        const auto slash = c.link.rfind('/');
        const std::string folder = slash == c.link.npos ? "" : c.link.substr(0, slash);
        const std::string name = c.link.substr(slash == c.link.npos ? 0 : slash + 1);
        EXPECT_TRUE(listed_in(root(), folder, name));

        const std::string file = c.folder ? c.link + "/dentro.txt" : c.link;
        auto opened = open_file(root(), file);
        ASSERT_TRUE(opened.ok()) << opened.error();
        EXPECT_EQ(opened->name, c.folder ? "dentro.txt" : name);
        EXPECT_EQ(read_all(opened->file.get()), c.content);

        if (c.folder) {
            EXPECT_TRUE(listed_in(root(), c.link, "dentro.txt"));
        }
    }

    EXPECT_FALSE(listed_in(root(), "", ".config"));
    EXPECT_FALSE(listed_in(root(), "", ".alias"));
    EXPECT_FALSE(listed_in(root(), "docs", ".oculto"));
    for (const char* path : {".config/app.conf", "docs/.oculto", "conf/../.config/app.conf"}) {
        SCOPED_TRACE(path);
        auto opened = open_file(root(), path);
        ASSERT_FALSE(opened.ok());
        EXPECT_EQ(opened.error(), invalid_text);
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
