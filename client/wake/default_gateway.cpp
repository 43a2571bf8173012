/*
 * Picks the IPv4 default route out of a routing table's text and finds that gateway's hardware
 * address in a neighbour table's text. Both lookups cut their table into rows of words and then
 * test the columns by position, skipping a row that is too short or does not parse. The route
 * comes first, because its gateway and interface select the neighbour entry. Nothing here opens a
 * file; the caller passes the text in.
 */
#include "client/wake/default_gateway.hpp"

#include <arpa/inet.h>
#include <net/if_arp.h>
#include <net/route.h>

#include <algorithm>
#include <charconv>
#include <vector>

#include "client/wake/ipv4_address.hpp"

namespace ov::client {
namespace {

// The words are views into `line`, so the text of the table must outlive the rows made from it.
std::vector<std::string_view> split_words(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (true) {
        at = line.find_first_not_of(" \t", at);
        if (at == std::string_view::npos) return words;
        const std::size_t end = std::min(line.find_first_of(" \t", at), line.size());
        words.push_back(line.substr(at, end - at));
        at = end;
    }
}

// Every line after the header, split into words.
std::vector<std::vector<std::string_view>> table_rows(std::string_view table) {
    std::vector<std::vector<std::string_view>> rows;
    bool header = true;
    while (!table.empty()) {
        const std::size_t end = std::min(table.find('\n'), table.size());
        if (!header) rows.push_back(split_words(table.substr(0, end)));
        header = false;
        // A last line without a newline has `end` equal to the size, and the limit keeps
        // `remove_prefix` from going past the end.
        table.remove_prefix(std::min(end + 1, table.size()));
    }
    return rows;
}

// `from_chars` does not accept a "0x" prefix, so it is cut off first. The whole text must be
// digits: "0x2" gives 2, "2g" gives none.
std::optional<std::uint32_t> hex_number(std::string_view text) {
    if (text.starts_with("0x")) text.remove_prefix(2);
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

std::optional<std::uint32_t> decimal_number(std::string_view text) {
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

// The route table prints each address as the hexadecimal of its bytes in
// memory, which are in network order.
std::optional<std::uint32_t> route_address(std::string_view text) {
    const auto raw = hex_number(text);
    if (!raw) return std::nullopt;
    return ntohl(*raw);
}

}  // namespace

std::optional<DefaultRoute> default_route_from(std::string_view route_table) {
    // Iface Destination Gateway Flags RefCnt Use Metric Mask ...
    std::optional<DefaultRoute> best;
    std::uint32_t best_metric = 0;
    for (const auto& row : table_rows(route_table)) {
        if (row.size() < 8) continue;
        const auto destination = route_address(row[1]);
        const auto gateway = route_address(row[2]);
        const auto flags = hex_number(row[3]);
        const auto metric = decimal_number(row[6]);
        const auto mask = route_address(row[7]);
        if (!destination || !gateway || !flags || !metric || !mask) continue;
        const bool usable = (*flags & RTF_UP) != 0 && (*flags & RTF_GATEWAY) != 0;
        if (!usable || *destination != 0 || *mask != 0) continue;
        if (!best || *metric < best_metric) {
            best = DefaultRoute{.interface = std::string(row[0]), .gateway = *gateway};
            best_metric = *metric;
        }
    }
    return best;
}

std::optional<MacAddress> gateway_mac_from(std::string_view arp_table, const DefaultRoute& route) {
    // IP address, HW type, Flags, HW address, Mask, Device
    const std::string gateway = ipv4_text(route.gateway);
    for (const auto& row : table_rows(arp_table)) {
        // The address is compared as text, which works because `ipv4_text` writes plain decimal
        // without leading zeros, as the table does.
        if (row.size() < 6 || row[0] != gateway || row[5] != route.interface) continue;
        const auto flags = hex_number(row[2]);
        // Without ATF_COM the kernel has not resolved the neighbour, and the address column holds
        // no usable value.
        if (!flags || (*flags & ATF_COM) == 0) continue;
        const auto mac = parse_mac_text(row[3]);
        if (mac && is_hardware_address(*mac)) return mac;
    }
    return std::nullopt;
}

}  // namespace ov::client
