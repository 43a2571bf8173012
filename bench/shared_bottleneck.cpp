/*
 * Builds an emulated link from three network namespaces by running `ip` and `tc` inside them.
 * Namespaces come first, then the TUN devices with the wires between them, and only then the
 * addresses, queues and routes that name those devices. A packet from one side crosses that side's
 * wire, the router's queue for its direction and the other wire.
 */
#include "bench/shared_bottleneck.hpp"

#include <string>

namespace ov::bench {
namespace {

// The sides' subnets: the near side is 10.81.1.0/24, the far one 10.81.2.0/24.
const std::string near_subnet = "10.81.1.0/24";
const std::string far_subnet = "10.81.2.0/24";

client::UniqueFd tun_in(const NetNamespace& side, const std::string& name) {
    // The device is created while the guard holds this thread in `side`, which is what places it
    // there.
    InNamespace inside(side);
    return open_tun(name);
}

// Gives the side's device its address and sends everything for the other side out of it.
void address_side(const NetNamespace& side, const std::string& device, const asio::ip::address_v4& address,
                  const std::string& other_subnet) {
    InNamespace inside(side);
    // A /32 covers no address but its own, so the route to the other subnet has to be added by
    // hand.
    run_command("ip addr add " + address.to_string() + "/32 dev " + device);
    run_command("ip link set " + device + " up");
    run_command("ip route add " + other_subnet + " dev " + device);
}

void shape_egress(const std::string& device, const SharedBottleneck::Direction& direction) {
    run_command("ip link set " + device + " up");
    // Unclassified traffic falls to class 1:10, the only one, so all flows share its rate and its
    // queue.
    run_command("tc qdisc add dev " + device + " root handle 1: htb default 10");
    run_command("tc class add dev " + device + " parent 1: classid 1:10 htb rate " +
                std::to_string(direction.rate_bps) + "bit");
    run_command("tc qdisc add dev " + device + " parent 1:10 bfifo limit " +
                std::to_string(direction.queue_bytes));
}

void route_and_shape(const NetNamespace& router, const SharedBottleneck::Shape& shape) {
    InNamespace inside(router);
    run_command("sh -c 'echo 1 > /proc/sys/net/ipv4/ip_forward'");
    // Each device's egress carries what goes towards its side.
    shape_egress("ovrfar", shape.near_to_far);
    shape_egress("ovrnear", shape.far_to_near.value_or(shape.near_to_far));
    run_command("ip route add " + near_subnet + " dev ovrnear");
    run_command("ip route add " + far_subnet + " dev ovrfar");
}

}  // namespace

const asio::ip::address_v4 SharedBottleneck::near_address = asio::ip::make_address_v4("10.81.1.1");
const asio::ip::address_v4 SharedBottleneck::far_address = asio::ip::make_address_v4("10.81.2.1");

SharedBottleneck::SharedBottleneck(const Shape& shape)
    : near_(NetNamespace::current()),
      router_(NetNamespace::fresh()),
      far_(NetNamespace::fresh()),
      near_wire_(tun_in(near_, "ovnear"), tun_in(router_, "ovrnear"), shape.one_way, shape.one_way),
      far_wire_(tun_in(router_, "ovrfar"), tun_in(far_, "ovfar"), {}, {}) {
    route_and_shape(router_, shape);
    address_side(near_, "ovnear", near_address, far_subnet);
    address_side(far_, "ovfar", far_address, near_subnet);
}

void SharedBottleneck::set_one_way_delay(std::chrono::microseconds one_way) {
    // The delay applies each way, so 300 ms here makes a round trip of 600 ms.
    near_wire_.set_delays(one_way, one_way);
}

}  // namespace ov::bench
