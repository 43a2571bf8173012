// The folders demo mode shows as the other computer's: their entries, in
// order, with sizes and dates set back from now.
#include <gtest/gtest.h>

#include <QDateTime>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <vector>

#include "app/viewer/demo_listing.hpp"

namespace ov::app {
namespace {

// The age is relative because the listing is dated from the moment it is made, so no fixed
// timestamp could be expected.
struct ListedEntry {
    const char* name;
    bool dir;
    std::uint64_t size;
    // Seconds before now.
    std::uint64_t age;
};

// A path holds one folder name per level, starting below the root; an empty path is the root
// itself.
struct DemoFolderCase {
    const char* title;
    QStringList path;
    std::vector<ListedEntry> entries;
};

// Makes GoogleTest print the title for a failing case instead of the raw bytes of the struct.
void PrintTo(const DemoFolderCase& c, std::ostream* out) {
    *out << c.title;
}

class DemoFolderTest : public ::testing::TestWithParam<DemoFolderCase> {};

TEST_P(DemoFolderTest, ListsItsEntriesInOrderDatedBackFromNow) {
    const DemoFolderCase& c = GetParam();
    // The clock is read on both sides of the call, because the second may change in between. With
    // readings of 1000000 and 1000001 and an age of 600, a date from 999400 to 999401 is accepted.
    const auto before = static_cast<std::uint64_t>(QDateTime::currentSecsSinceEpoch());
    const std::vector<bindings::RemoteEntry> listed = demoListing(c.path);
    const auto after = static_cast<std::uint64_t>(QDateTime::currentSecsSinceEpoch());

    // Must stop the test on a mismatch, since the loop indexes the expected entries by the listed
    // size.
    ASSERT_EQ(listed.size(), c.entries.size());
    for (std::size_t i = 0; i < listed.size(); ++i) {
        const ListedEntry& expected = c.entries[i];
        SCOPED_TRACE(expected.name);
        // Entries are compared position by position, so a right set in the wrong order fails.
        EXPECT_EQ(listed[i].name, expected.name);
        EXPECT_EQ(listed[i].dir, expected.dir);
        EXPECT_EQ(listed[i].size, expected.size);
        // The subtraction is unsigned; it cannot wrap, as the present time is far larger than the
        // ages in the table.
        EXPECT_GE(listed[i].modified, before - expected.age);
        EXPECT_LE(listed[i].modified, after - expected.age);
    }
}

// The invoices follow a rule: number n has 180000 + 3517 * n bytes and is (10 - n) * 4 days old,
// so number 1 has 183517 bytes and 36 days, or 3110400 seconds. The last three paths expect an
// empty list. One of them asks for the invoices folder at the top, which shows that a path is
// followed from the root and not matched by its last name alone.
INSTANTIATE_TEST_SUITE_P(
    Folders, DemoFolderTest,
    ::testing::Values(DemoFolderCase{"root",
                                     {},
                                     {{"Desktop", true, 0, 600},
                                      {"Documents", true, 0, 3600},
                                      {"Downloads", true, 0, 7200},
                                      {"Pictures", true, 0, 259200},
                                      {"Pedidos octubre.xlsx", false, 48213, 5400},
                                      {"notas.txt", false, 1204, 86400}}},
                      DemoFolderCase{"documents",
                                     {QStringLiteral("Documents")},
                                     {{"Facturas 2026", true, 0, 172800},
                                      {"Clientes", true, 0, 777600},
                                      {"Presupuesto Talleres Ribera.pdf", false, 412880, 18000},
                                      {"Inventario almacén.xlsx", false, 1840221, 86400},
                                      {"Contrato mantenimiento.docx", false, 96514, 1036800},
                                      {"Catálogo 2026.pdf", false, 42000000, 2592000}}},
                      DemoFolderCase{"invoices",
                                     {QStringLiteral("Documents"), QStringLiteral("Facturas 2026")},
                                     {{"Factura 2026-001.pdf", false, 183517, 3110400},
                                      {"Factura 2026-002.pdf", false, 187034, 2764800},
                                      {"Factura 2026-003.pdf", false, 190551, 2419200},
                                      {"Factura 2026-004.pdf", false, 194068, 2073600},
                                      {"Factura 2026-005.pdf", false, 197585, 1728000},
                                      {"Factura 2026-006.pdf", false, 201102, 1382400},
                                      {"Factura 2026-007.pdf", false, 204619, 1036800},
                                      {"Factura 2026-008.pdf", false, 208136, 691200},
                                      {"Factura 2026-009.pdf", false, 211653, 345600}}},
                      DemoFolderCase{"desktop",
                                     {QStringLiteral("Desktop")},
                                     {{"Captura de pantalla.png", false, 2311402, 600},
                                      {"Lista de la compra.txt", false, 312, 3600}}},
                      DemoFolderCase{"empty folder", {QStringLiteral("Downloads")}, {}},
                      DemoFolderCase{"invoices asked at the top", {QStringLiteral("Facturas 2026")}, {}},
                      DemoFolderCase{
                          "below a file", {QStringLiteral("Desktop"), QStringLiteral("notas.txt")}, {}}),
    [](const auto& info) {
        // Test names may not contain spaces, so "empty folder" becomes "empty_folder". Titles must
        // stay distinct after this replacement.
        std::string name = info.param.title;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

}  // namespace
}  // namespace ov::app
