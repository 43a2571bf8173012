/*
 * Checks sortDevices() on small lists: online devices come first, and within each group names are
 * ordered as a reader expects, with numbers by value and neither case nor accents deciding before
 * the letters.
 */
#include "app/model/device_order.hpp"

#include <gtest/gtest.h>

namespace ov::app {
namespace {

using services::api::Device;

// The name doubles as the id, and the remote id stays empty.
Device device(const char* name, std::optional<bool> online) {
    return Device{
        .id = QString::fromUtf8(name), .remoteId = {}, .name = QString::fromUtf8(name), .online = online};
}

QStringList names(const QList<Device>& devices) {
    QStringList list;
    for (const auto& d : devices) list.append(d.name);
    return list;
}

struct OrderCase {
    const char* name;
    QList<Device> devices;
    QStringList expected;
};

void PrintTo(const OrderCase& c, std::ostream* out) {
    *out << c.name;
}

class DeviceOrderTest : public ::testing::TestWithParam<OrderCase> {};

TEST_P(DeviceOrderTest, Sorts) {
    // Copied because the parameter is const and the sort works in place.
    QList<Device> devices = GetParam().devices;
    sortDevices(devices);
    EXPECT_EQ(names(devices), GetParam().expected);
}

// In "unknown_counts_as_offline", C is online and leads; B without a state and A offline form one
// group, so the name puts A before B. In "accents_sort_with_their_letter", Édgar precedes Eva
// because d comes before v; by code point É would follow all the plain letters.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceOrderTest,
    ::testing::Values(OrderCase{"numbers_by_value",
                                {device("Caja 10", true), device("Caja 9", true), device("Caja 100", true)},
                                {"Caja 9", "Caja 10", "Caja 100"}},
                      OrderCase{"case_insensitive",
                                {device("beta", true), device("Alfa", true), device("ALMACEN", true),
                                 device("almacen 2", true)},
                                {"Alfa", "ALMACEN", "almacen 2", "beta"}},
                      OrderCase{"online_first_whatever_the_name",
                                {device("Zeta", std::nullopt), device("Alfa", false), device("Omega", true),
                                 device("Beta", true)},
                                {"Beta", "Omega", "Alfa", "Zeta"}},
                      OrderCase{"unknown_counts_as_offline",
                                {device("B", std::nullopt), device("A", false), device("C", true)},
                                {"C", "A", "B"}},
                      OrderCase{"accents_sort_with_their_letter",
                                {device("Oficina", true), device("Édgar", true), device("Eva", true)},
                                {"Édgar", "Eva", "Oficina"}},
                      OrderCase{"empty", {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ov::app
