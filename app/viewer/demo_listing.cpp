/*
 * Supplies made-up folder listings for demo mode. The path is compared whole with a few known
 * ones, and the matching list is built afresh on each call, with times counted back from the
 * current moment so that the files do not grow old.
 */
#include "app/viewer/demo_listing.hpp"

#include <QDateTime>

#include <cstdint>

namespace ov::app {
namespace {

constexpr std::uint64_t minute = 60;
constexpr std::uint64_t hour = 60 * minute;
constexpr std::uint64_t day = 24 * hour;

// The subtraction is unsigned, so an age must not exceed the seconds elapsed since 1970.
std::uint64_t ago(std::uint64_t seconds) {
    return static_cast<std::uint64_t>(QDateTime::currentSecsSinceEpoch()) - seconds;
}

bindings::RemoteEntry folder(const char* name, std::uint64_t age) {
    return {name, true, 0, ago(age)};
}

bindings::RemoteEntry file(const char* name, std::uint64_t size, std::uint64_t age) {
    return {name, false, size, ago(age)};
}

// "Factura 2026-001.pdf" to "-009", each a little larger and newer than the one before.
std::vector<bindings::RemoteEntry> invoices() {
    std::vector<bindings::RemoteEntry> entries;
    for (std::uint64_t n = 1; n <= 9; ++n) {
        const std::string name =
            QStringLiteral("Factura 2026-%1.pdf").arg(n, 3, 10, QLatin1Char('0')).toStdString();
        // The first invoice has 183,517 bytes and is 36 days old; each step adds 3,517 bytes and
        // takes off 4 days, so the ninth has 211,653 bytes and is 4 days old.
        entries.push_back({name, false, 183'517 + 3'517 * (n - 1), ago(3'110'400 - 345'600 * (n - 1))});
    }
    return entries;
}

}  // namespace

std::vector<bindings::RemoteEntry> demoListing(const QStringList& path) {
    if (path.isEmpty()) {
        return {
            folder("Desktop", 10 * minute),
            folder("Documents", hour),
            folder("Downloads", 2 * hour),
            folder("Pictures", 3 * day),
            file("Pedidos octubre.xlsx", 48'213, 90 * minute),
            file("notas.txt", 1'204, day),
        };
    }
    if (path == QStringList{QStringLiteral("Documents")}) {
        return {
            folder("Facturas 2026", 2 * day),
            folder("Clientes", 9 * day),
            file("Presupuesto Talleres Ribera.pdf", 412'880, 5 * hour),
            file("Inventario almacén.xlsx", 1'840'221, day),
            file("Contrato mantenimiento.docx", 96'514, 12 * day),
            file("Catálogo 2026.pdf", 42'000'000, 30 * day),
        };
    }
    if (path == QStringList{QStringLiteral("Documents"), QStringLiteral("Facturas 2026")}) return invoices();
    if (path == QStringList{QStringLiteral("Desktop")}) {
        return {
            file("Captura de pantalla.png", 2'311'402, 10 * minute),
            file("Lista de la compra.txt", 312, hour),
        };
    }
    // Some folders listed above, such as "Downloads" and "Clientes", end here and open empty.
    return {};
}

}  // namespace ov::app
