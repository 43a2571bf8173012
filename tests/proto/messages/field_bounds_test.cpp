// Every text, byte string and list of every message, both ways between viewer
// and host and both ways with the server, decodes at its bound and is refused
// one past it; bytes after a message's last field are ignored, whatever bound
// they would break as a field.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "proto/messages/bounds.hpp"
#include "proto/messages/codec.hpp"
#include "proto/messages/value_codec.hpp"

namespace ov::proto {
namespace {

// Holds a table with one row for each bounded field, from which a message can be built with that
// field at a chosen length. The first test walks the codec's own field declarations at compile
// time and requires the table to name exactly the same fields. The second sends every row through
// encode and decode at its bound and one past it, expecting the text below for the latter. The
// last two tests cover a length whose bytes never come and bytes that follow a complete message.
constexpr std::string_view over_bound_text = "Deserialization error: a field is longer than its bound";

using SomeMessage = std::variant<ViewerToHost, HostToViewer, ClientToServer, ServerToClient>;

// Encodes `message` and decodes it again as its family; the decode's error
// text, or "" when it gave back the message sent.
std::string round_trip_fault(const SomeMessage& message) {
    // Visiting recovers the family, so the bytes are decoded as the type that was encoded. Both
    // outcomes come back as one string, which lets a caller compare success and a particular
    // refusal in the same way.
    return std::visit(
        [](const auto& m) -> std::string {
            using M = std::decay_t<decltype(m)>;
            // The encoder has to write a field past its bound as it stands, because the refusal
            // under test is the decoder's.
            const Bytes bytes = encode(m);
            Result<M> decoded = decode<M>(bytes);
            if (!decoded.ok()) return decoded.error().text();
            return *decoded == m ? "" : "decoded differently";
        },
        message);
}

// "Record.field" for every field of `R`, and of the records inside it, that
// declares a bound; "Record.field[]" for the bound of each element.
template <class T>
void collect_bounded_fields(std::vector<std::string>& out);

// Works in mutual recursion with collect_bounded_fields: this one lists a record's fields, the
// other looks inside each field's type for further records.
template <class R>
void collect_record_fields(std::vector<std::string>& out) {
    // wire_fields() gives a tuple of field descriptions. apply spreads it into a pack, and the
    // comma fold runs the inner lambda once for each field, in declared order.
    std::apply(
        [&](const auto&... field) {
            (
                [&] {
                    using Member = std::decay_t<decltype(std::declval<R&>().*(field.member))>;
                    const std::string name = std::string(R::wire_name) + "." + std::string(field.name);
                    // A list can carry two separate bounds, one on its count and one on each
                    // element. VideoFrame.parameter_sets has both and so yields two names.
                    if (field.bound.most != wire::unbounded) out.push_back(name);
                    if (field.bound.each != wire::unbounded) out.push_back(name + "[]");
                    // Runs even for a field without a bound of its own, since its type may hold
                    // records that have some. The fields of the VideoFrame inside a Frame are
                    // reached this way.
                    collect_bounded_fields<Member>(out);
                }(),
                ...);
        },
        R::wire_fields());
}

// Records list their fields, lists and optionals pass on to their element type, and variants visit
// each alternative. Any other type, such as a number, matches no branch and ends the recursion.
template <class T>
void collect_bounded_fields(std::vector<std::string>& out) {
    if constexpr (wire::Record<T>) {
        collect_record_fields<T>(out);
    } else if constexpr (wire::is_vector<T>::value || wire::is_optional<T>::value) {
        collect_bounded_fields<typename T::value_type>(out);
    } else if constexpr (wire::is_variant<T>::value) {
        // The index sequence turns the variant's size into a pack of positions, so a message added
        // to a family is visited without a change here.
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            (collect_bounded_fields<std::variant_alternative_t<I, T>>(out), ...);
        }(std::make_index_sequence<std::variant_size_v<T>>{});
    }
}

// One byte a character, so the length asked for is also the byte length that the bounds count.
std::string text(std::size_t length) {
    return std::string(length, 't');
}

// Four bytes a character, as a script outside Latin has them.
std::string wide_text(std::size_t length) {
    std::string s;
    // Whole characters fill as much as they can and the next line pads with single-byte letters:
    // length 10 gives two characters and "nn". The result has exactly the length asked for and is
    // valid UTF-8, so one byte past a bound is refused for length and not for a broken character.
    for (std::size_t i = 0; i < length / 4; ++i) s += "\xF0\x9F\x93\x81";
    return s + std::string(length % 4, 'n');
}

// Stepping by 7 modulo 256 passes through all 256 values before repeating, so shifted or misplaced
// data does not compare equal.
Bytes bytes(std::size_t length) {
    Bytes out(length);
    for (std::size_t i = 0; i < length; ++i) out[i] = static_cast<std::uint8_t>(i * 7);
    return out;
}

template <class T>
std::vector<T> many(std::size_t count, const T& element) {
    return std::vector<T>(count, element);
}

// Each display gets its own id, so a list that came back in another order would be noticed.
std::vector<DisplayInfo> numbered_displays(std::size_t count) {
    std::vector<DisplayInfo> out;
    for (std::size_t i = 0; i < count; ++i) out.push_back({static_cast<std::uint32_t>(i), "d", 1920, 1080});
    return out;
}

std::vector<VideoCodec> codecs(std::size_t count) {
    std::vector<VideoCodec> out;
    for (std::size_t i = 0; i < count; ++i) out.push_back(i % 2 ? VideoCodec::H264 : VideoCodec::Hevc);
    return out;
}

const SocketAddr address(asio::ip::make_address("192.168.1.20"), 7000);
// The bytes not given are zero. Keys have a fixed size and carry no bound, so their content does
// not matter to the table.
const Bytes32 key{1, 2, 3};

VideoFrame picture(std::vector<Bytes> sets, Bytes data) {
    return {5, true, VideoCodec::H264, 1920, 1080, std::move(sets), std::move(data), 99};
}

// The field name must match what collect_record_fields builds, including "[]" for an element
// bound. Storing a function instead of a message means the largest ones exist only while their row
// is being tested.
struct Case {
    std::string field;
    // Stated here apart from the record's own declaration. If the two differ, either the decode at
    // the bound or the one past it gives the wrong outcome.
    std::size_t bound;
    // The message with the field `length` long.
    std::function<SomeMessage(std::size_t length)> make;
};

// In each row only the named field depends on the length and the others stay small, so a refusal
// can be put down to that field. Rows use the record's wire name, which need not be the message's:
// VideoFrame.data is built through Frame. Clipboard.text appears twice, once for each direction.
std::vector<Case> every_bounded_field() {
    namespace in = to_host;
    namespace out = to_viewer;
    namespace up = to_server;
    namespace down = to_client;
    using V = ViewerToHost;
    using H = HostToViewer;
    using C = ClientToServer;
    using S = ServerToClient;
    // The rows that use this entry capture it by copy, because their functions are called after
    // this one has returned.
    const RemoteEntry entry{"a", false, 1, 0};
    return {
        // Viewer to host.
        {"Hello.session_id", max_id_bytes, [](auto n) { return V(in::Hello{text(n), key, key, codecs(2)}); }},
        {"Hello.codecs", 2, [](auto n) { return V(in::Hello{"s-1", key, key, codecs(n)}); }},
        {"Clipboard.text", max_clipboard_bytes, [](auto n) { return V(in::Clipboard{wide_text(n)}); }},
        {"FileOffer.name", max_name_bytes, [](auto n) { return V(in::FileOffer{1, wide_text(n), 5, 0, 1}); }},
        {"FileChunk.data", max_file_chunk_bytes, [](auto n) { return V(in::FileChunk{1, 0, bytes(n)}); }},
        {"Browse.path", max_path_bytes, [](auto n) { return V(in::Browse{7, text(n)}); }},
        {"Download.path", max_path_bytes, [](auto n) { return V(in::Download{7, text(n)}); }},
        // Host to viewer.
        {"VideoFrame.parameter_sets", max_parameter_sets,
         [](auto n) { return H(out::Frame{picture(many(n, bytes(20)), bytes(500))}); }},
        {"VideoFrame.parameter_sets[]", max_parameter_set_bytes,
         [](auto n) { return H(out::Frame{picture({bytes(20), bytes(n)}, bytes(500))}); }},
        {"VideoFrame.data", max_picture_bytes, [](auto n) { return H(out::Frame{picture({}, bytes(n))}); }},
        {"Displays.displays", max_displays, [](auto n) { return H(out::Displays{numbered_displays(n), 0}); }},
        {"DisplayInfo.name", max_name_bytes,
         [](auto n) { return H(out::Displays{{{1, wide_text(n), 1920, 1080}}, 1}); }},
        {"Clipboard.text", max_clipboard_bytes, [](auto n) { return H(out::Clipboard{wide_text(n)}); }},
        {"Closed.reason", max_text_bytes, [](auto n) { return H(out::Closed{wide_text(n)}); }},
        {"FileSaved.name", max_name_bytes, [](auto n) { return H(out::FileSaved{2, wide_text(n)}); }},
        {"FileFailed.message", max_text_bytes,
         [](auto n) { return H(out::FileFailed{2, FileRefusal::SaveFailed, text(n)}); }},
        {"SharedRoot.name", max_name_bytes, [](auto n) { return H(out::SharedRoot{wide_text(n)}); }},
        {"Listing.path", max_path_bytes,
         [=](auto n) { return H(out::Listing{3, text(n), {entry}, std::nullopt}); }},
        {"Listing.entries", max_listing_entries,
         [=](auto n) { return H(out::Listing{3, "docs", many(n, entry), std::nullopt}); }},
        {"Listing.error", max_text_bytes, [](auto n) { return H(out::Listing{3, "docs", {}, text(n)}); }},
        {"RemoteEntry.name", max_name_bytes,
         [=](auto n) {
             // The long name sits in the second entry, behind a valid one, so the bound must hold
             // for later elements and not just the first.
             return H(out::Listing{3, "docs", {entry, {wide_text(n), true, 0, 9}}, std::nullopt});
         }},
        {"DownloadStart.name", max_name_bytes, [](auto n) { return H(out::DownloadStart{2, wide_text(n), 10}); }},
        {"DownloadChunk.data", max_file_chunk_bytes, [](auto n) { return H(out::DownloadChunk{2, 0, bytes(n)}); }},
        {"DownloadDone.message", max_text_bytes,
         [](auto n) { return H(out::DownloadDone{2, FileRefusal::TooLarge, text(n)}); }},
        {"AudioState.message", max_text_bytes, [](auto n) { return H(out::AudioState{false, text(n)}); }},
        {"AudioPacket.data", max_audio_packet_bytes, [](auto n) { return H(out::AudioPacket{4, bytes(n)}); }},
        {"Resolutions.sizes", max_resolutions,
         [](auto n) { return H(out::Resolutions{1, many(n, Resolution{1280, 720})}); }},
        // Client to server.
        {"Register.device_token", max_token_bytes, [](auto n) { return C(up::Register{4, text(n), {address}}); }},
        {"Register.addrs", max_addresses, [](auto n) { return C(up::Register{4, "t", many(n, address)}); }},
        {"Connect.session_token", max_token_bytes, [](auto n) { return C(up::Connect{4, text(n), {address}}); }},
        {"Connect.addrs", max_addresses, [](auto n) { return C(up::Connect{4, "t", many(n, address)}); }},
        {"Accept.session_id", max_id_bytes, [](auto n) { return C(up::Accept{text(n), key, {address}}); }},
        {"Accept.addrs", max_addresses, [](auto n) { return C(up::Accept{"s-1", key, many(n, address)}); }},
        {"Reject.session_id", max_id_bytes, [](auto n) { return C(up::Reject{text(n), "no"}); }},
        {"Reject.reason", max_text_bytes, [](auto n) { return C(up::Reject{"s-1", wide_text(n)}); }},
        {"RelayRequest.session_id", max_id_bytes, [](auto n) { return C(up::RelayRequest{text(n)}); }},
        {"JoinRelay.session_id", max_id_bytes, [](auto n) { return C(up::JoinRelay{text(n), key}); }},
        {"WakeRequest.wake_token", max_token_bytes, [](auto n) { return C(up::WakeRequest{4, text(n)}); }},
        // Server to client.
        {"Registered.remote_id", max_id_bytes, [](auto n) { return S(down::Registered{text(n), address}); }},
        {"Incoming.session_id", max_id_bytes,
         [](auto n) {
             return S(down::Incoming{text(n), "u", SessionMode::Attended, {address}, key, "t"});
         }},
        {"Incoming.user_id", max_id_bytes,
         [](auto n) {
             return S(down::Incoming{"s-1", text(n), SessionMode::Attended, {address}, key, "t"});
         }},
        {"Incoming.viewer_addrs", max_addresses,
         [](auto n) {
             return S(down::Incoming{"s-1", "u", SessionMode::Attended, many(n, address), key, "t"});
         }},
        {"Incoming.session_token", max_token_bytes,
         [](auto n) {
             return S(down::Incoming{"s-1", "u", SessionMode::Attended, {address}, key, text(n)});
         }},
        {"PeerInfo.session_id", max_id_bytes,
         [](auto n) { return S(down::PeerInfo{text(n), {address}, key, key, SessionMode::Attended}); }},
        {"PeerInfo.host_addrs", max_addresses,
         [](auto n) { return S(down::PeerInfo{"s-1", many(n, address), key, key, SessionMode::Attended}); }},
        {"StartRelay.session_id", max_id_bytes, [](auto n) { return S(down::StartRelay{text(n)}); }},
        {"Error.message", max_text_bytes,
         [](auto n) { return S(down::Error{ErrorCode::Internal, wide_text(n)}); }},
        {"Wake.macs", max_wake_macs, [](auto n) { return S(down::Wake{many(n, MacAddress{2, 0, 0, 0, 0, 1})}); }},
    };
}

// A bounded field added to any message fails this test until it has a row, and a row whose field
// is gone or no longer bounded fails it too.
TEST(FieldBounds, TheTableHoldsEveryBoundedFieldOfEveryMessage) {
    std::vector<std::string> declared;
    collect_bounded_fields<ViewerToHost>(declared);
    collect_bounded_fields<HostToViewer>(declared);
    collect_bounded_fields<ClientToServer>(declared);
    collect_bounded_fields<ServerToClient>(declared);
    std::vector<std::string> tested;
    // Only the names are read; no message is built.
    for (const Case& c : every_bounded_field()) tested.push_back(c.field);
    // The table and the declarations come in different orders, so both are sorted. Duplicates are
    // kept, which means Clipboard.text has to occur twice on each side.
    std::sort(declared.begin(), declared.end());
    std::sort(tested.begin(), tested.end());
    EXPECT_EQ(tested, declared);
}

TEST(FieldBounds, EveryBoundedFieldDecodesAtItsBoundAndIsRefusedPastIt) {
    for (const Case& c : every_bounded_field()) {
        SCOPED_TRACE(c.field);
        // At the bound the whole message must come back equal, not merely decode.
        EXPECT_EQ(round_trip_fault(c.make(c.bound)), "");
        // The exact text matters: a refusal for any other reason would not show that the bound was
        // checked.
        EXPECT_EQ(round_trip_fault(c.make(c.bound + 1)), over_bound_text);
    }
}

TEST(FieldBounds, TheLengthIsJudgedBeforeTheBytesItAnnounces) {
    // A path announced as 1 MiB long, of which only a few bytes came: refused
    // for its length, not for the missing bytes, so nothing waits for them.
    Bytes bytes = encode(ViewerToHost(to_host::Browse{7, "abc"}));
    // The cut below relies on this layout. If the tag or the request number took more than one
    // byte, resizing to 2 would cut in the wrong place.
    ASSERT_EQ(bytes.size(), 6u);  // tag, req, length 3, "abc"
    // Keeps the tag and the request number, and drops the length and the text.
    bytes.resize(2);
    // The third byte contributes 0x40 * 128 * 128 = 1,048,576. The message ends after it.
    for (std::uint8_t b : {0x80, 0x80, 0x40}) bytes.push_back(b);  // 1 MiB
    Result<ViewerToHost> decoded = decode<ViewerToHost>(bytes);
    ASSERT_FALSE(decoded.ok());
    // A decoder that looked for the bytes first would report the end of the buffer here instead.
    EXPECT_EQ(decoded.error().text(), over_bound_text);
}

// Encodes `message`, appends `extra` and decodes it as its family: the error
// text, "decoded differently", or "" when it gave back the message sent.
std::string decode_fault_with(const SomeMessage& message, const Bytes& extra) {
    // Differs from round_trip_fault only in the bytes appended before decoding. The result is
    // compared with the message alone, so anything taken from the extra bytes would show as a
    // difference.
    return std::visit(
        [&](const auto& m) -> std::string {
            using M = std::decay_t<decltype(m)>;
            Bytes bytes = encode(m);
            bytes.insert(bytes.end(), extra.begin(), extra.end());
            Result<M> decoded = decode<M>(bytes);
            if (!decoded.ok()) return decoded.error().text();
            return *decoded == m ? "" : "decoded differently";
        },
        message);
}

TEST(FieldBounds, BytesAfterTheLastFieldAreIgnoredInEveryDirection) {
    // Each direction has a message with field values and one built empty. A message without
    // fields, such as Pong, ends at its tag, so the extra bytes follow that directly.
    const SomeMessage messages[] = {
        ViewerToHost(to_host::Browse{7, "docs"}),
        ViewerToHost(to_host::KeyframeRequest{}),
        HostToViewer(to_viewer::Listing{7, "docs", {{"a", false, 1, 0}}, std::nullopt}),
        HostToViewer(to_viewer::ResolutionAllowed{}),
        ClientToServer(to_server::Reject{"s-1", "no"}),
        ClientToServer(to_server::Ping{}),
        ServerToClient(to_client::Error{ErrorCode::Offline, "offline"}),
        ServerToClient(to_client::Pong{}),
    };
    // A million-byte text, past the bound of every text here, and 300,000
    // listing entries: as fields they would be refused, after the last field
    // they are not read.
    Bytes long_text = {0xC0, 0x84, 0x3D};
    // The three bytes already there are the varint of 1,000,000 (64 + 4 * 128 + 61 * 16384), so
    // prefix and letters together form a complete, well-formed text.
    long_text.resize(long_text.size() + 1'000'000, 't');
    for (const SomeMessage& message : messages) {
        SCOPED_TRACE(std::visit([](const auto& m) { return debug_string(m); }, message));
        // With nothing appended this is the control: it shows that the message itself round-trips,
        // so a failure below comes from the extra bytes.
        EXPECT_EQ(decode_fault_with(message, {}), "");
        EXPECT_EQ(decode_fault_with(message, {0x00}), "");
        EXPECT_EQ(decode_fault_with(message, long_text), "");
        EXPECT_EQ(decode_fault_with(message, Bytes(300'000, 0x01)), "");
    }
}

}  // namespace
}  // namespace ov::proto
