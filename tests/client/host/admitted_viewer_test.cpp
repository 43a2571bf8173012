// A viewer whose Hello has taken its accepted pending session has nothing
// left to retry with: from that moment its connection must stop counting as
// one that waits to be admitted, or a stranger arriving meanwhile could take
// its place and close it.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "client/host/session.hpp"
#include "client/lib/identity.hpp"
#include "client/lib/runtime.hpp"
#include "proto/framing/framing.hpp"
#include "testing/streams/memory_stream.hpp"
#include "tests/client/host/attached_viewer.hpp"

namespace ov::client {
namespace {

TEST(AdmittedViewer, CountsAsAdmittedAsSoonAsItsHelloTakesThePendingSession) {
    struct Row {
        std::string name;
        bool host_writes_fail;
    };
    const std::vector<Row> rows = {{"host_key_written", false}, {"host_key_write_fails", true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        testing::RunState run;
        const IdentityKey viewer_key = generate_identity_key();
        Pending entry;
        entry.session.sid = "s-1";
        entry.session.viewer_key = viewer_key.public_key;
        entry.session.exp = std::numeric_limits<std::uint64_t>::max();
        entry.secret.writable()[0] = 7;
        ASSERT_TRUE(run.shared->pending.insert("s-1", std::move(entry)));
        ASSERT_TRUE(run.shared->pending.accept("s-1"));

        auto [viewer, host] = ov::testing::memory_duplex();
        proto::to_host::Hello hello{"s-1", {}, viewer_key.public_key, {proto::VideoCodec::H264}};
        hello.secret[0] = 7;
        const proto::ViewerToHost said = hello;
        ASSERT_TRUE(Runtime::get().block_on(proto::write_msg(*viewer.send, said))->ok());
        ASSERT_TRUE(Runtime::get().block_on(viewer.send->finish())->ok());
        if (row.host_writes_fail) host.send->fail_writes(Error("connection closed"));

        const auto written = host.send->record();
        int admitted = 0;
        bool host_wrote_before = false;
        auto on_admitted = [&] {
            ++admitted;
            host_wrote_before = !written->bytes().empty();
        };
        std::shared_ptr<proto::SendStream> send = std::move(host.send);
        std::shared_ptr<proto::RecvStream> recv = std::move(host.recv);
        (void)Runtime::get().block_on(
            run_session(run.shared, send, recv, true, {.admitted = on_admitted, .over = nullptr}));

        EXPECT_EQ(admitted, 1);
        EXPECT_FALSE(host_wrote_before);
        EXPECT_EQ(run.shared->pending.size(), 0u);
    }
}

}  // namespace
}  // namespace ov::client
