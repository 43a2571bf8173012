/*
 * Exercises the message framing over in-memory streams: a 4-byte little-endian body length, then
 * the body, which is either an encoded message or its sealed form. Tests write through a pipe and
 * inspect the recorded writes, or feed hand-built bytes to the readers to reach cases a correct
 * writer would not produce. The sealed path adds a Sealer and an Opener that must share a key and
 * advance their counters in step. Much of the checking sits at the edges: streams that end or fail
 * at different points, bodies around the 16 MiB limit, and frames that do not open or decode.
 */
#include "proto/framing/framing.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "testing/streams/memory_stream.hpp"
#include "testing/streams/run_to_completion.hpp"

namespace ov::proto {
namespace {

using ov::testing::failing_stream;
using ov::testing::finished_stream;
using ov::testing::memory_pipe;
using ov::testing::MemoryRecvStream;
using ov::testing::MemorySendStream;
// Takes the task by value and moves it on, so a coroutine call can be passed straight in and its
// result comes back synchronously.
constexpr auto run = [](auto task) { return ov::testing::run_to_completion(std::move(task)); };
using Bytes = std::vector<std::uint8_t>;

// Builds the expected frame independently of the code under test. The length goes out lowest byte
// first: a body of 300 bytes (0x12C) starts with 2C 01 00 00. An empty body gives just four zero
// bytes.
Bytes frame_of(std::span<const std::uint8_t> body) {
    Bytes frame(4 + body.size());
    for (int i = 0; i < 4; ++i) frame[i] = static_cast<std::uint8_t>(body.size() >> (8 * i));
    std::copy(body.begin(), body.end(), frame.begin() + 4);
    return frame;
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Equal fill values give equal keys, which is how a separately built Sealer and Opener come to
// match.
SecretKey key_of(std::uint8_t fill) {
    std::array<std::uint8_t, 32> bytes{};
    bytes.fill(fill);
    return SecretKey(std::span<const std::uint8_t, 32>(bytes));
}

// Reads from a scripted byte string and remembers how much each read asked for.
class ProbingStream final : public RecvStream {
public:
    explicit ProbingStream(Bytes bytes) : bytes_(std::move(bytes)) {}

    asio::awaitable<Result<bool>> read_exact(std::span<std::uint8_t> out) override {
        // Recorded before the bounds check, so a read that the stream cannot satisfy is counted
        // too.
        requested.push_back(out.size());
        // A short read consumes nothing and reports the end. The subtraction cannot wrap, because
        // offset_ advances only after this check has passed and so stays within the size.
        if (bytes_.size() - offset_ < out.size()) co_return false;
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset_), out.size(), out.begin());
        offset_ += out.size();
        co_return true;
    }

    std::vector<std::size_t> requested;

private:
    Bytes bytes_;
    std::size_t offset_ = 0;
};

const std::string end_of_input = "Hit the end of buffer, expected more data";
const std::string not_authentic = "la sesión no se pudo verificar (posible manipulación)";

TEST(Framing, ReadyIsWrittenAsFiveBytesInOneWrite) {
    auto pipe = memory_pipe();
    const ClientToServer ready = to_server::Ready{};
    ASSERT_TRUE(run(write_msg(*pipe.send, ready)).ok());
    // The body is the single byte 0x07, so the length is 1. Comparing the list of writes, not the
    // joined bytes, also fails if length and body go out separately.
    EXPECT_EQ(pipe.send->record()->writes(), (std::vector<Bytes>{{0x01, 0x00, 0x00, 0x00, 0x07}}));
}

TEST(Framing, EveryFamilyRoundTripsAndEachFrameIsOneWrite) {
    auto pipe = memory_pipe();
    // A body of 300 bytes needs the second length byte.
    const ServerToClient error = to_client::Error{ErrorCode::Offline, std::string(300, 'x')};
    const ViewerToHost clipboard = to_host::Clipboard{"hola"};
    const HostToViewer echo = to_viewer::Echo{123456789};
    const ClientToServer ready = to_server::Ready{};

    ASSERT_TRUE(run(write_msg(*pipe.send, error)).ok());
    ASSERT_TRUE(run(write_msg(*pipe.send, clipboard)).ok());
    ASSERT_TRUE(run(write_msg(*pipe.send, echo)).ok());
    ASSERT_TRUE(run(write_msg(*pipe.send, ready)).ok());
    // Finishing the sender is what lets the fifth read below report the end of the stream instead
    // of another message.
    ASSERT_TRUE(run(pipe.send->finish()).ok());

    // Nothing in the frame says which family it belongs to, so the reads must name the types in
    // the order they were written.
    auto first = run(read_msg<ServerToClient>(*pipe.recv));
    ASSERT_TRUE(first.ok()) << first.error().text();
    EXPECT_EQ(*first, error);
    auto second = run(read_msg<ViewerToHost>(*pipe.recv));
    ASSERT_TRUE(second.ok()) << second.error().text();
    EXPECT_EQ(*second, clipboard);
    auto third = run(read_msg<HostToViewer>(*pipe.recv));
    ASSERT_TRUE(third.ok()) << third.error().text();
    EXPECT_EQ(*third, echo);
    auto fourth = run(read_msg<ClientToServer>(*pipe.recv));
    ASSERT_TRUE(fourth.ok()) << fourth.error().text();
    EXPECT_EQ(*fourth, ready);
    auto after = run(read_msg<ClientToServer>(*pipe.recv));
    ASSERT_TRUE(after.ok()) << after.error().text();
    EXPECT_EQ(*after, std::nullopt) << "the stream ended";

    const auto writes = pipe.send->record()->writes();
    ASSERT_EQ(writes.size(), 4u);
    EXPECT_EQ(writes[0], frame_of(encode(error)));
    EXPECT_EQ(writes[0][1], 0x01) << "300-odd bytes: the length is little-endian";
    EXPECT_EQ(writes[1], frame_of(encode(clipboard)));
    EXPECT_EQ(writes[2], frame_of(encode(echo)));
    EXPECT_EQ(writes[3], frame_of(encode(ready)));
}

// How a read ends for a stream holding `bytes` and then finished, for the
// plain and the sealed reader alike (the sealed reader never gets to open).
TEST(Framing, StreamThatEndsEarly) {
    struct Case {
        const char* what;
        Bytes bytes;
        std::string error;  // empty: ends cleanly, nothing read
    };
    // An end inside the length counts as a clean end, even after 3 of its bytes, while an end
    // inside the body is an error. The limit is 16,777,216 bytes: 01 00 00 01 read lowest byte
    // first is 0x01000001, one byte over it.
    const Case cases[] = {
        {"nothing at all", {}, ""},
        {"2 of the 4 length bytes", {0x05, 0x00}, ""},
        {"3 of the 4 length bytes", {0x05, 0x00, 0x00}, ""},
        {"3 bytes of a 10-byte body",
         {0x0A, 0x00, 0x00, 0x00, 0x07, 0x07, 0x07},
         "read message body: stream ended early"},
        {"announced 16,777,217", {0x01, 0x00, 0x00, 0x01, 0x07}, "message too large: 16777217 bytes"},
        {"announced 4 GiB - 1", {0xFF, 0xFF, 0xFF, 0xFF}, "message too large: 4294967295 bytes"},
    };
    for (const Case& c : cases) {
        auto plain = run(read_msg<ClientToServer>(*finished_stream(c.bytes)));
        // A new opener per case, so the counter check at the end of the loop speaks for this case
        // alone: still 0 means no frame was opened.
        Opener opener(key_of(1));
        auto sealed = run(read_sealed_tolerant<HostToViewer>(*finished_stream(c.bytes), opener));
        if (c.error.empty()) {
            ASSERT_TRUE(plain.ok()) << c.what << ": " << plain.error().text();
            EXPECT_EQ(*plain, std::nullopt) << c.what;
            ASSERT_TRUE(sealed.ok()) << c.what << ": " << sealed.error().text();
            EXPECT_TRUE(std::holds_alternative<StreamEnded>(*sealed)) << c.what;
        } else {
            ASSERT_FALSE(plain.ok()) << c.what;
            EXPECT_EQ(plain.error().text(), c.error) << c.what;
            ASSERT_FALSE(sealed.ok()) << c.what;
            EXPECT_EQ(sealed.error().text(), c.error) << c.what;
        }
        EXPECT_EQ(opener.counter(), 0u) << c.what;
    }
}

// A relay reads frames and writes them on unchanged: what arrives on the far
// side is byte for byte what went in, and the end of the stream shows.
TEST(Framing, FramesReadToPassOnAreWrittenOnUnchanged) {
    const Bytes first = frame_of(Bytes{1, 2, 3});
    const Bytes empty = frame_of(Bytes{});
    // 70,000 is 0x11170, so this length fills three bytes (70 11 01 00), and the body is far
    // larger than its neighbours.
    const Bytes large = frame_of(Bytes(70'000, 0x5A));
    auto from = finished_stream(concat({first, empty, large}));
    auto pipe = memory_pipe();
    // Failures come back as text because gtest's ASSERT macros use a plain return, which a
    // coroutine does not allow. An empty text means the loop reached the end of the stream.
    auto passed = run([](RecvStream& from, SendStream& to) -> asio::awaitable<std::string> {
        for (;;) {
            auto frame = co_await read_frame_to_pass_on(from);
            if (!frame.ok()) co_return frame.error().text();
            // This tests the optional, not the body: an empty frame holds a value and is passed
            // on, and only the end of the stream gives nothing.
            if (!*frame) co_return "";
            auto written = co_await write_frame(to, std::move(**frame));
            if (!written.ok()) co_return written.error().text();
        }
    }(*from, *pipe.send));
    EXPECT_EQ(passed, "");
    EXPECT_EQ(pipe.send->record()->writes(), (std::vector<Bytes>{first, empty, large}));
}

TEST(Framing, OversizedLengthIsRefusedBeforeTheBodyIsRead) {
    // 64 body bytes are on hand, so an attempt to read the body would show up as a second entry in
    // `requested` after the 4-byte length.
    ProbingStream stream(concat({{0x01, 0x00, 0x00, 0x01}, Bytes(64, 0x07)}));
    auto got = run(read_msg<ServerToClient>(stream));
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error().text(), "message too large: 16777217 bytes");
    EXPECT_EQ(stream.requested, (std::vector<std::size_t>{4}));
}

// A peer's length costs room only as its body arrives: each read asks for
// no more than the body already holds, or for the first room while it holds
// nothing, so a length never filled does not take 16 MiB.
TEST(Framing, RoomForABodyGrowsWithWhatArrives) {
    struct Case {
        const char* what;
        std::uint32_t announced;
        std::size_t sent;
    };
    const Case cases[] = {
        {"largest length, no body", max_frame_body, 0},
        {"largest length, part of the body", max_frame_body, 200'000},
        {"largest body", max_frame_body, max_frame_body},
        {"body within the first room", 1000, 1000},
        {"empty body", 0, 0},
    };
    for (const Case& c : cases) {
        Bytes body(c.sent);
        for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<std::uint8_t>(i * 7);
        Bytes bytes(4);
        // The length is taken from `announced` and not from the body as frame_of does, so that the
        // two can disagree.
        for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(c.announced >> (8 * i));
        bytes.insert(bytes.end(), body.begin(), body.end());
        ProbingStream stream(bytes);
        auto got = run(read_frame(stream));
        if (c.sent == c.announced) {
            ASSERT_TRUE(got.ok() && *got) << c.what;
            EXPECT_TRUE(**got == body) << c.what;
        } else {
            ASSERT_FALSE(got.ok()) << c.what;
            EXPECT_EQ(got.error().text(), "read message body: stream ended early") << c.what;
        }
        std::size_t held = 0;
        // Entry 0 is the read of the 4-byte length, so body reads start at index 1. With a first
        // room of R, the most they may ask for is R, R, 2R, 4R and so on. A peer that announces 16
        // MiB and sends nothing therefore causes requests of at most R.
        for (std::size_t i = 1; i < stream.requested.size(); ++i) {
            EXPECT_LE(stream.requested[i], std::max(held, first_body_room)) << c.what << ", read " << i;
            held += stream.requested[i];
        }
    }
}

TEST(Framing, BodyOfExactlySixteenMebibytesIsRead) {
    // A video frame whose picture fills the body to the limit, then a short message.
    to_viewer::Frame frame{{1, true, VideoCodec::H264, 1920, 1080, {}, {}, 0}};
    // The size is measured with empty data, whose length takes one varint byte. A length near 16
    // MiB lies between 2^21 and 2^28 and takes four, hence the 3 subtracted. The assertion on
    // body.size() below catches any change in the encoding that upsets this sum.
    frame.frame.data.resize(max_frame_body - encode(HostToViewer(frame)).size() - 3);  // its length takes 3 bytes more
    const Bytes body = encode(HostToViewer(frame));
    ASSERT_EQ(body.size(), max_frame_body);
    const Bytes next = frame_of(encode(HostToViewer(to_viewer::Echo{7})));
    // The prefix 00 00 00 01 is 0x01000000, exactly 16,777,216. The Echo behind it shows that the
    // large read stops at the end of its own body: one byte too many or too few would garble the
    // second message.
    auto stream = finished_stream(concat({{0x00, 0x00, 0x00, 0x01}, body, next}));
    auto got = run([](RecvStream& stream) -> asio::awaitable<std::string> {
        auto first = co_await read_msg<HostToViewer>(stream);
        if (!first.ok()) co_return first.error().text();
        if (!*first || !std::holds_alternative<to_viewer::Frame>(**first)) co_return "not a Frame";
        auto second = co_await read_msg<HostToViewer>(stream);
        if (!second.ok()) co_return second.error().text();
        if (!*second || !std::holds_alternative<to_viewer::Echo>(**second)) co_return "not an Echo";
        co_return "";
    }(*stream));
    EXPECT_EQ(got, "");
}

TEST(Framing, ReadFailuresCarryTheirPlace) {
    struct Case {
        const char* what;
        Bytes bytes;
        std::string error;
    };
    // Unlike a stream that finishes, one that fails inside the length is an error and not a clean
    // end: the same two length bytes give nothing there and a failure here. The prefix tells which
    // part was being read, and the stream's own text follows it.
    const Case cases[] = {
        {"before the length", {}, "read message length: connection lost"},
        {"inside the length", {0x01, 0x00}, "read message length: connection lost"},
        {"inside the body", {0x03, 0x00, 0x00, 0x00, 0x07}, "read message body: connection lost"},
    };
    for (const Case& c : cases) {
        auto plain = run(read_msg<ClientToServer>(*failing_stream(c.bytes, Error("connection lost"))));
        ASSERT_FALSE(plain.ok()) << c.what;
        EXPECT_EQ(plain.error().text(), c.error) << c.what;
        Opener opener(key_of(1));
        auto sealed = run(
            read_sealed_tolerant<HostToViewer>(*failing_stream(c.bytes, Error("connection lost")), opener));
        ASSERT_FALSE(sealed.ok()) << c.what;
        EXPECT_EQ(sealed.error().text(), c.error) << c.what;
    }
}

TEST(Framing, BodiesThatDoNotDecodeFailWithTheDecodingError) {
    struct Case {
        const char* what;
        Bytes body;
        std::string error;
    };
    // Both frames are complete, so the error comes from decoding and not from the stream. The
    // second body is tag 5, code 1 and a text length of 2, followed by one byte of text.
    const Case cases[] = {
        {"empty body", {}, "decode message: " + end_of_input},
        {"Error cut short", {0x05, 0x01, 0x02, 0x78}, "decode message: " + end_of_input},
    };
    for (const Case& c : cases) {
        auto got = run(read_msg<ServerToClient>(*finished_stream(frame_of(c.body))));
        ASSERT_FALSE(got.ok()) << c.what;
        EXPECT_EQ(got.error().text(), c.error) << c.what;
    }
    auto unknown = run(read_msg<ServerToClient>(*finished_stream(frame_of(Bytes{0x09}))));
    ASSERT_FALSE(unknown.ok());
    // message() gives the outermost context without its cause, so the test does not depend on the
    // wording for an unknown tag.
    EXPECT_EQ(unknown.error().message(), "decode message");
}

// A reason text sized so that the Reject body is `body_size` bytes:
// tag, empty session id, 4-byte length varint, text.
ClientToServer reject_of_body_size(std::size_t body_size) {
    // The 6 is 1 byte of tag, 1 for the empty id's length and 4 for the text's length. It holds
    // only while the text is 2^21 to 2^28 - 1 bytes long; a shorter text has a shorter varint, and
    // a body_size below 6 would wrap around.
    return to_server::Reject{"", std::string(body_size - 6, 'r')};
}

TEST(Framing, WriteRefusesBodiesOverTheLimitAndWritesNothing) {
    // Confirms the helper's arithmetic first, so that the two writes below sit exactly at the
    // limit and one byte past it.
    ASSERT_EQ(encode(reject_of_body_size(max_frame_body)).size(), max_frame_body);
    {
        auto pipe = memory_pipe();
        ASSERT_TRUE(run(write_msg(*pipe.send, reject_of_body_size(max_frame_body))).ok());
        const auto writes = pipe.send->record()->writes();
        ASSERT_EQ(writes.size(), 1u);
        EXPECT_EQ(writes[0].size(), max_frame_body + 4);
        EXPECT_EQ(Bytes(writes[0].begin(), writes[0].begin() + 4), (Bytes{0x00, 0x00, 0x00, 0x01}));
    }
    {
        auto pipe = memory_pipe();
        auto refused = run(write_msg(*pipe.send, reject_of_body_size(max_frame_body + 1)));
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.error().text(), "message too large: 16777217 bytes");
        EXPECT_TRUE(pipe.send->record()->writes().empty());
    }
}

TEST(Framing, SealedWriteAppliesTheLimitToTheSealedLength) {
    // The seal adds a 16-byte tag to the plaintext.
    struct Case {
        std::size_t plaintext;
        bool written;
    };
    // 16,777,200 bytes of plaintext plus 16 make exactly 16,777,216 and are written; one byte more
    // makes 16,777,217 and is refused, although the plaintext itself is still under the limit.
    for (const Case c : {Case{max_frame_body - 16, true}, Case{max_frame_body - 15, false}}) {
        auto pipe = memory_pipe();
        Sealer sealer(key_of(2));
        // Tag and 4-byte text length take 5 bytes, so the encoded message comes to c.plaintext
        // bytes, as the next line verifies.
        const ViewerToHost clipboard = to_host::Clipboard{std::string(c.plaintext - 5, 'c')};
        ASSERT_EQ(encode(clipboard).size(), c.plaintext);
        auto written = run(write_sealed(*pipe.send, sealer, clipboard));
        const auto writes = pipe.send->record()->writes();
        if (c.written) {
            ASSERT_TRUE(written.ok()) << written.error().text();
            ASSERT_EQ(writes.size(), 1u);
            EXPECT_EQ(writes[0].size(), max_frame_body + 4);
        } else {
            ASSERT_FALSE(written.ok());
            EXPECT_EQ(written.error().text(), "message too large: 16777217 bytes");
            EXPECT_TRUE(writes.empty());
        }
    }
}

TEST(Framing, RefusedSealedMessageLeavesTheSessionUsable) {
    auto pipe = memory_pipe();
    Sealer sealer(key_of(6));
    Opener opener(key_of(6));
    // The text alone fills the limit, so tag, length and seal push the body over it.
    const ViewerToHost too_large = to_host::Clipboard{std::string(max_frame_body, 'c')};
    const ViewerToHost next = to_host::Clipboard{"after"};
    ASSERT_FALSE(run(write_sealed(*pipe.send, sealer, too_large)).ok());
    EXPECT_EQ(sealer.counter(), 0u) << "nothing was sent, so no counter value was spent";
    ASSERT_TRUE(run(write_sealed(*pipe.send, sealer, next)).ok());

    // The opener still expects counter 0. Had the refused message used up a value, `next` would be
    // sealed under counter 1 and would not open here.
    auto read = run(read_sealed_tolerant<ViewerToHost>(*pipe.recv, opener));
    ASSERT_TRUE(read.ok()) << read.error().text();
    ASSERT_TRUE(std::holds_alternative<ViewerToHost>(*read));
    EXPECT_EQ(std::get<ViewerToHost>(*read), next);
}

TEST(Framing, WriteFailureCarriesTheStreamsError) {
    auto pipe = memory_pipe();
    // Both writers below share this stream, so both must put the same context in front of the same
    // cause.
    pipe.send->fail_writes(Error("stream reset by peer with code 3"));
    auto plain = run(write_msg(*pipe.send, ClientToServer(to_server::Ready{})));
    ASSERT_FALSE(plain.ok());
    EXPECT_EQ(plain.error().text(), "write message: stream reset by peer with code 3");
    Sealer sealer(key_of(2));
    auto sealed = run(write_sealed(*pipe.send, sealer, HostToViewer(to_viewer::Echo{1})));
    ASSERT_FALSE(sealed.ok());
    EXPECT_EQ(sealed.error().text(), "write message: stream reset by peer with code 3");
}

TEST(Framing, SealedFramesRoundTripInOrder) {
    auto pipe = memory_pipe();
    Sealer sealer(key_of(3));
    Opener opener(key_of(3));
    const std::vector<HostToViewer> sent = {to_viewer::ControlAllowed{true}, to_viewer::Echo{42},
                                            to_viewer::Clipboard{"texto"}};
    auto received = run([](MemorySendStream& send, MemoryRecvStream& recv, Sealer& sealer, Opener& opener,
                           std::vector<HostToViewer> sent) -> asio::awaitable<std::vector<HostToViewer>> {
        for (const auto& message : sent) EXPECT_TRUE((co_await write_sealed(send, sealer, message)).ok());
        EXPECT_TRUE((co_await send.finish()).ok());
        std::vector<HostToViewer> got;
        for (;;) {
            auto read = co_await read_sealed_tolerant<HostToViewer>(recv, opener);
            // Anything but a message ends the loop, and the check inside accepts just the clean
            // end. An error or a skipped frame thus fails the test instead of looping on.
            if (!read.ok() || !std::holds_alternative<HostToViewer>(*read)) {
                EXPECT_TRUE(read.ok() && std::holds_alternative<StreamEnded>(*read));
                co_return got;
            }
            got.push_back(std::get<HostToViewer>(std::move(*read)));
        }
    }(*pipe.send, *pipe.recv, sealer, opener, sent));
    EXPECT_EQ(received, sent);
    // One value per message on each side. The counter does not travel in the frame, as the size
    // below shows: 4 bytes of length, the plaintext and a 16-byte tag. The two sides stay in step
    // by counting alike.
    EXPECT_EQ(sealer.counter(), 3u);
    EXPECT_EQ(opener.counter(), 3u);
    // Nothing of the plaintext is on the wire: the body is the sealed form.
    EXPECT_EQ(pipe.send->record()->writes()[0].size(), 4 + encode(sent[0]).size() + 16);
}

// The sealed frames a peer sent: an authentic frame whose plaintext has an
// unknown tag, then a genuine message.
TEST(Framing, AuthenticFrameThatDoesNotDecodeIsSkippedAndUsesItsCounter) {
    Sealer sealer(key_of(4));
    const HostToViewer echo = to_viewer::Echo{7};
    // Sealing order matters: this frame takes counter 0 and the genuine one counter 1. The opener
    // must move on even though the first message is dropped, or the second would not open.
    auto unknown = sealer.seal(Bytes{0x7F});
    auto genuine = sealer.seal(encode(echo));
    ASSERT_TRUE(unknown.ok() && genuine.ok());
    auto stream = finished_stream(concat({frame_of(*unknown), frame_of(*genuine)}));

    Opener opener(key_of(4));
    auto first = run(read_sealed_tolerant<HostToViewer>(*stream, opener));
    ASSERT_TRUE(first.ok()) << first.error().text();
    EXPECT_TRUE(std::holds_alternative<FrameSkipped>(*first));
    auto second = run(read_sealed_tolerant<HostToViewer>(*stream, opener));
    ASSERT_TRUE(second.ok()) << second.error().text();
    ASSERT_TRUE(std::holds_alternative<HostToViewer>(*second));
    EXPECT_EQ(std::get<HostToViewer>(*second), echo);
}

TEST(Framing, SealedFrameThatIsNotAuthenticGivesTheOpenersError) {
    Sealer sealer(key_of(5));
    auto sealed = sealer.seal(encode(HostToViewer(to_viewer::Echo{9})));
    ASSERT_TRUE(sealed.ok());
    struct Case {
        const char* what;
        Bytes frame;
    };
    Bytes flipped = *sealed;
    flipped[0] ^= 0x01;
    // The key matches in all three cases, so the body alone is at fault. A sealed body needs at
    // least the 16-byte tag, which rules out 0 and 15 bytes before any content matters.
    const Case cases[] = {
        {"one bit flipped", frame_of(flipped)},
        {"empty body", frame_of(Bytes{})},
        {"shorter than the tag", frame_of(Bytes(15, 0))},
    };
    for (const Case& c : cases) {
        // Each case starts from an unused opener; a frame that does not open must leave its
        // counter at 0.
        Opener opener(key_of(5));
        auto got = run(read_sealed_tolerant<HostToViewer>(*finished_stream(c.frame), opener));
        ASSERT_FALSE(got.ok()) << c.what;
        EXPECT_EQ(got.error().text(), not_authentic) << c.what;
        EXPECT_EQ(opener.counter(), 0u) << c.what;
    }
}

// The body of a frame, plain or sealed, may hold bytes after the message's
// last field: the message reads the same, in every family.
template <class M>
void expect_read_ignoring_what_follows(const M& message) {
    SCOPED_TRACE(debug_string(message));
    // The tail ends with a second copy of the message, so a reader that carried on past the last
    // field would find plausible data there.
    const Bytes body = concat({encode(message), {0x00, 0xFF, 0x7F}, encode(message)});

    auto plain = run(read_msg<M>(*finished_stream(frame_of(body))));
    ASSERT_TRUE(plain.ok()) << plain.error().text();
    EXPECT_EQ(*plain, message);

    Sealer sealer(key_of(6));
    // The tail is added before sealing and so is covered by the tag. Bytes appended to the sealed
    // form would make the frame fail to open instead.
    auto sealed_body = sealer.seal(body);
    ASSERT_TRUE(sealed_body.ok());
    Opener opener(key_of(6));
    auto sealed = run(read_sealed_tolerant<M>(*finished_stream(frame_of(*sealed_body)), opener));
    ASSERT_TRUE(sealed.ok()) << sealed.error().text();
    ASSERT_TRUE(std::holds_alternative<M>(*sealed)) << "the frame was skipped";
    EXPECT_EQ(std::get<M>(*sealed), message);
}

TEST(Framing, BytesAfterTheLastFieldAreIgnoredPlainAndSealed) {
    using SomeMessage = std::variant<ClientToServer, ServerToClient, ViewerToHost, HostToViewer>;
    const SomeMessage messages[] = {
        ClientToServer(to_server::Reject{"s-1", "no"}),
        ServerToClient(to_client::Error{ErrorCode::Offline, "offline"}),
        ViewerToHost(to_host::Browse{7, "docs"}),
        ViewerToHost(to_host::KeyframeRequest{}),
        HostToViewer(to_viewer::Listing{7, "docs", {{"a", false, 1, 0}}, std::nullopt}),
        HostToViewer(to_viewer::ResolutionAllowed{}),
    };
    for (const SomeMessage& message : messages) {
        // The visit unwraps just the outer variant, so M is deduced as a whole family such as
        // ViewerToHost, the type the readers need. A failed assertion returns from the helper
        // alone, and the remaining messages still run.
        std::visit([](const auto& m) { expect_read_ignoring_what_follows(m); }, message);
    }
}

}  // namespace
}  // namespace ov::proto
