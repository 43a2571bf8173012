/*
 * Checks that open_file() hands out a readable descriptor with name and size for a regular file
 * below the root, and a text for the viewer otherwise. The tests build a root with files, links
 * and a pipe, open paths in it and read the content back through the descriptor. The device test
 * uses the real /dev as its root instead.
 */
#include "client/share/open_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/client/share/share_fixture.hpp"

namespace ov::client::share {
namespace {

using testing::read_all;

class OpenFileTest : public testing::SharedRoot {};

TEST_F(OpenFileTest, OpensARegularFileForReadingWithItsName) {
    write("docs/informe.pdf", "contenido del informe");
    auto opened = open_file(root(), "docs/informe.pdf");
    ASSERT_TRUE(opened.ok()) << opened.error();
    EXPECT_EQ(opened->name, "informe.pdf");
    EXPECT_EQ(opened->size, 21u);
    EXPECT_EQ(read_all(opened->file.get()), "contenido del informe");
    // Checks two things at once: the descriptor is read-only, and O_NONBLOCK is not left set on
    // what the caller receives.
    EXPECT_EQ(::fcntl(opened->file.get(), F_GETFL) & (O_ACCMODE | O_NONBLOCK), O_RDONLY);
}

TEST_F(OpenFileTest, LinkInsideTheRootDownloadsUnderTheLinkName) {
    write("docs/.oculto", "hidden target");
    link("docs/.oculto", "visible.txt");
    auto opened = open_file(root(), "visible.txt");
    ASSERT_TRUE(opened.ok()) << opened.error();
    // The name comes from the requested path, so the hidden target's name ".oculto" does not show.
    EXPECT_EQ(opened->name, "visible.txt");
    EXPECT_EQ(read_all(opened->file.get()), "hidden target");
}

TEST_F(OpenFileTest, RefusesWhatIsNotARegularFileInsideTheRoot) {
    mkdir("docs");
    write("docs/.oculto", "h");
    link("../outside/secret.txt", "fuera.txt");
    // Mode 0600 lets the test's own user read the pipe, so permissions are not what refuses it.
    ASSERT_EQ(::mkfifo((root_path() / "fifo").c_str(), 0600), 0);
    struct Case {
        std::string path;
        std::string text;
    };
    // "docs/.oculto" is refused here although a visible link to such a file opens: the names in
    // the path decide. "docs/../fuera.txt" is likewise refused for its text, before the link's
    // target matters.
    const Case cases[] = {
        {"docs", "Las carpetas todavía no se pueden descargar: entra en ella y elige los archivos"},
        // A pipe with no writer would block an ordinary open for ever.
        {"fifo", "El otro equipo no ha podido leer el archivo"},
        {"fuera.txt", "Está fuera de la carpeta compartida"},
        {"docs/.oculto", "La ruta no es válida"},
        {"docs/../fuera.txt", "La ruta no es válida"},
        {"nada.txt", "Ya no existe o no se puede abrir"},
    };
    for (const auto& c : cases) {
        auto opened = open_file(root(), c.path);
        ASSERT_FALSE(opened.ok()) << c.path;
        EXPECT_EQ(opened.error(), c.text) << c.path;
    }
}

TEST(OpenFileDeviceTest, DeviceIsRefused) {
    auto opened = open_file("/dev", "null");
    ASSERT_FALSE(opened.ok());
    // The same text as for a pipe: a device exists and can be reached, but is not a regular file.
    EXPECT_EQ(opened.error(), "El otro equipo no ha podido leer el archivo");
}

}  // namespace
}  // namespace ov::client::share
