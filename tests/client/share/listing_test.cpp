/*
 * Runs list() against real files, links, pipes and sockets in a scratch folder and compares what
 * it returns with what was put there. The fixture builds the shared root, and its helpers add the
 * things the tests cannot get from the base class: a bound socket and thousands of numbered files.
 * Most checks look at names in order; one compares whole entries with size and time, and another
 * the texts given on failure. The last two tests overfill a folder to see what the cap keeps.
 */
#include "client/share/listing.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/client/share/share_fixture.hpp"

namespace ov::client::share {
namespace {

using testing::names_of;

// Whole seconds only, the unit a listing entry carries. stat() follows links, so a link gives its
// target's time. EXPECT is used because ASSERT cannot return from a function with a result; after
// a failure the zeroed struct yields 0.
std::uint64_t modified_of(const std::filesystem::path& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return static_cast<std::uint64_t>(status.st_mtim.tv_sec);
}

class ListingTest : public testing::SharedRoot {
protected:
    // Binds a Unix socket at `relative`; it lives until the test ends.
    void make_socket(const std::string& relative) {
        // Kept in the fixture so that the destructor can close it. There is one slot, so a test
        // can make one socket.
        socket_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(socket_, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = (root_path() / relative).string();
        // Strictly less, because the copy below takes size() + 1 bytes to bring the terminating
        // NUL along. A failed ASSERT leaves this helper but not the test that called it.
        ASSERT_LT(path.size(), sizeof address.sun_path);
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        ASSERT_EQ(::bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    }

    ~ListingTest() override {
        if (socket_ >= 0) ::close(socket_);
    }

    // Empty files "f0000" to "f<count - 1>" at the root, made in the reverse
    // order of their names.
    void make_numbered_files(int count) {
        // Creating them backwards keeps name order from coming about merely because it was the
        // order of creation. Four digits with leading zeros make byte order equal numeric order
        // for counts up to 10000.
        for (int i = count - 1; i >= 0; --i) {
            char name[16];
            std::snprintf(name, sizeof name, "f%04d", i);
            const int fd = ::open((root_path() / name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            ASSERT_GE(fd, 0);
            ::close(fd);
        }
    }

    std::vector<std::string> listed(const std::string& path = "") {
        auto entries = list(root(), path);
        EXPECT_TRUE(entries.ok()) << (entries.ok() ? "" : entries.error());
        // A failed listing is reported above and then becomes an empty list, so the caller's
        // comparison can run without reading a missing value.
        return entries.ok() ? names_of(*entries) : std::vector<std::string>{};
    }

    int socket_ = -1;
};

TEST_F(ListingTest, FoldersFirstThenCaseInsensitiveByBytesHiddenAndSpecialLeftOut) {
    write(".ssh/id", "key");
    write("notas.txt", "n");
    mkdir("Zeta");
    mkdir("alfa");
    write("Beta.txt", "b");
    write("éclair.txt", "e");
    write("Élan.txt", "E");
    make_socket("socket");
    ASSERT_EQ(::mkfifo((root_path() / "fifo").c_str(), 0600), 0);

    // "élan" sorts after "éclair" only once "É" is lowered to "é"; both sort
    // after every ASCII name as UTF-8 bytes.
    EXPECT_EQ(listed(),
              (std::vector<std::string>{"alfa", "Zeta", "Beta.txt", "notas.txt", "éclair.txt", "Élan.txt"}));
}

TEST_F(ListingTest, NamesEqualOnceLoweredAreOrderedByTheirBytes) {
    // Both names lower to "a.txt", so the tie falls to the raw bytes, where "A" (0x41) comes
    // before "a" (0x61). The file system must tell case apart, or the second write would replace
    // the first file.
    write("a.txt", "1");
    write("A.txt", "2");
    write("b.txt", "3");
    EXPECT_EQ(listed(), (std::vector<std::string>{"A.txt", "a.txt", "b.txt"}));
}

TEST_F(ListingTest, EntriesCarrySizeAndTimeOfWhatTheyNameLinksOfTheirTarget) {
    write("docs/informe.pdf", std::string(1234, 'x'));
    write("docs/.oculto", "hidden but reachable through a link");
    write("viejo.txt", "old");
    mkdir("docs/sub");
    link("docs/informe.pdf", "atajo.pdf");
    link("docs/.oculto", "visible");
    link("docs", "docs-link");
    link("../outside/secret.txt", "fuera.txt");
    link("../outside", "fuera");
    link("missing", "roto");
    // The second element is the modification time; UTIME_OMIT leaves the access time alone. This
    // one lies a day before 1970, and the entry for "viejo.txt" is expected to show 0 rather than
    // a negative number wrapped into a huge unsigned one.
    const timespec times[2] = {{0, UTIME_OMIT}, {-86400, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (root_path() / "viejo.txt").c_str(), times, 0), 0);
    // The 5 nanoseconds must vanish: the entry is expected to hold 1700000000 exactly.
    const timespec when[2] = {{0, UTIME_OMIT}, {1700000000, 5}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (root_path() / "docs/informe.pdf").c_str(), when, 0), 0);

    auto entries = list(root(), "");
    ASSERT_TRUE(entries.ok());
    // Read after everything in "docs" exists, since adding a name to a folder changes the folder's
    // own time.
    const auto docs_time = modified_of(root_path() / "docs");
    // Folders report size 0, and "docs-link" counts as a folder with the time of "docs".
    // "atajo.pdf" has its target's 1234 bytes and "visible" the 35 of the hidden file. The two
    // links to outside and the broken one are absent.
    const std::vector<proto::RemoteEntry> expected = {
        {"docs", true, 0, docs_time},
        {"docs-link", true, 0, docs_time},
        {"atajo.pdf", false, 1234, 1700000000},
        {"viejo.txt", false, 3, 0},
        {"visible", false, 35, modified_of(root_path() / "docs/.oculto")},
    };
    EXPECT_EQ(*entries, expected);
}

TEST_F(ListingTest, ListsSubfoldersAndLinkedFoldersInsideTheRoot) {
    write("docs/b.txt", "b");
    write("docs/sub/c.txt", "c");
    link("../../outside", "docs/sub/escape");
    link("..", "docs/sub/up");
    link("docs", "docs-link");
    EXPECT_EQ(listed("docs"), (std::vector<std::string>{"sub", "b.txt"}));
    EXPECT_EQ(listed("docs-link"), (std::vector<std::string>{"sub", "b.txt"}));
    // A link from a subfolder back up stays inside the root and is listed;
    // one that leaves the root is not.
    EXPECT_EQ(listed("docs/sub"), (std::vector<std::string>{"up", "c.txt"}));
}

TEST_F(ListingTest, FailuresGiveTheTextForTheViewer) {
    write("file.txt", "x");
    link("../outside", "fuera");
    struct Case {
        std::string root;
        std::string path;
        std::string text;
    };
    // "fuera" and "../outside" lead to the same place but fail differently: the first is a proper
    // name whose link leaves the root, the second is refused for the ".." in its text. The last
    // case fails on the root, which is not an absolute path.
    const Case cases[] = {
        {root(), "file.txt", "No es una carpeta"},
        {root(), "nada", "Ya no existe o no se puede abrir"},
        {root(), "fuera", "Está fuera de la carpeta compartida"},
        {root(), "../outside", "La ruta no es válida"},
        {"compartida", "", "La carpeta compartida no está disponible en el otro equipo"},
    };
    for (const auto& c : cases) {
        auto entries = list(c.root, c.path);
        ASSERT_FALSE(entries.ok()) << c.path;
        EXPECT_EQ(entries.error(), c.text) << c.path;
    }
}

TEST_F(ListingTest, NamesThatAreNotValidUtf8OrHoldAColonAreLeftOut) {
    write("bien.txt", "x");
    write("mal\xFF.txt", "x");
    write("a:b.txt", "x");
    write("a\\b.txt", "x");
    // The backslash name is left out as well. These are characters that split_path also refuses,
    // so a listed name can be asked for again.
    EXPECT_EQ(listed(), std::vector<std::string>{"bien.txt"});
}

TEST_F(ListingTest, AtMost5000EntriesFoldersFirstThenFilesInNameOrder) {
    for (int i = 0; i < 3; ++i) mkdir("carpeta" + std::to_string(i));
    // Together with the three folders this makes 6000 entries. Folders take three of the 5000
    // places and leave 4997 for files, f0000 to f4996.
    make_numbered_files(5997);
    const auto names = listed();
    ASSERT_EQ(names.size(), max_listing_entries);
    EXPECT_EQ(names[0], "carpeta0");
    EXPECT_EQ(names[2], "carpeta2");
    EXPECT_EQ(names[3], "f0000");
    EXPECT_EQ(names.back(), "f4996");
}

TEST_F(ListingTest, OverTheCapLinksTakeThePlaceOfWhatTheyLeadTo) {
    make_numbered_files(5000);
    mkdir("sub");
    link("sub", "zz-carpeta");
    // The target f4999 falls past the cap itself, yet the link is kept, because its place follows
    // from its own name.
    link("f4999", "0-atajo");
    link("nada", "0-roto");
    link("../outside/secret.txt", "0-fuera");
    const auto names = listed();
    ASSERT_EQ(names.size(), max_listing_entries);
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 4),
              (std::vector<std::string>{"sub", "zz-carpeta", "0-atajo", "f0000"}));
    // Two folders and "0-atajo" leave 4997 places, again up to f4996. Had "0-roto" and "0-fuera"
    // taken places before being dropped, the listing would end earlier or come up short.
    EXPECT_EQ(names.back(), "f4996");
}

}  // namespace
}  // namespace ov::client::share
