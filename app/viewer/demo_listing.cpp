#include "app/viewer/demo_listing.hpp"

#include <QDateTime>

#include <cstdint>

namespace ov::app {
namespace {

constexpr std::uint64_t minute = 60;
constexpr std::uint64_t hour = 60 * minute;
constexpr std::uint64_t day = 24 * hour;

std::uint64_t ago(std::uint64_t seconds) {
    return static_cast<std::uint64_t>(QDateTime::currentSecsSinceEpoch()) - seconds;
}

bindings::RemoteEntry folder(const char* name, std::uint64_t age) {
    return {name, true, 0, ago(age)};
}

bindings::RemoteEntry file(const char* name, std::uint64_t size, std::uint64_t age) {
    return {name, false, size, ago(age)};
}

}  // namespace

std::vector<bindings::RemoteEntry> demoListing(const QStringList& path) {
    if (path.isEmpty()) {
        return {
            folder("Facturas", 2 * day),
            folder("Fotos obra", 5 * day),
            file("Presupuesto Talleres Ribera.pdf", 842'113, 3 * hour),
            file("Inventario almacén.xlsx", 128'440, 26 * hour),
            file("Notas reunión.txt", 2'310, 40 * minute),
        };
    }
    if (path == QStringList{QStringLiteral("Facturas")}) {
        return {
            file("Factura 2024-09.pdf", 96'204, 32 * day),
            file("Factura 2024-10.pdf", 101'876, 2 * day),
            file("Factura 2024-11.pdf", 99'012, 3 * hour),
        };
    }
    if (path == QStringList{QStringLiteral("Fotos obra")}) {
        return {
            file("fachada.jpg", 3'481'220, 5 * day),
            file("cocina.jpg", 2'907'554, 5 * day),
        };
    }
    return {};
}

}  // namespace ov::app
