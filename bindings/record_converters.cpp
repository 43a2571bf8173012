/*
 * Reads and writes the bridge's records and enums field by field in the engine's byte format.
 * Nothing in the bytes names a field or marks a record's start, so each read() must take exactly
 * what its write() put down, in the same order and widths. Larger records call the converters of
 * their parts, and all of them advance the one reader or writer they are given. Enum values pass
 * through readCaseIndex() and writeCaseIndex(), which hold the numbering rule.
 */
#include "bindings/record_converters.hpp"

#include <bit>
#include <type_traits>

namespace ov::bindings {
namespace {

// An enum's case index; anything outside 1...cases is unexpectedEnumCase.
std::int32_t readCaseIndex(ByteReader& reader, std::int32_t cases) {
    // Read as a signed number, so a negative index is caught by the lower bound below.
    const auto index = reader.readInt<std::int32_t>();
    // The callers cast the result straight to an enum, so this check is what keeps a value without
    // a case out of the program. With cases = 2, the indexes 1 and 2 pass while 0 and 3 throw.
    if (index < 1 || index > cases) throw BridgeInternalError(BridgeInternalError::Case::unexpectedEnumCase);
    return index;
}

float readFloat(ByteReader& reader) {
    // Takes the 32 bits as an integer and reinterprets them, so the exact value arrives, including
    // -0.0 and NaN; a numeric cast would change it.
    return std::bit_cast<float>(reader.readInt<std::uint32_t>());
}

// Adds no offset, so the enumerators themselves must be numbered from 1 in the engine's order. The
// cast also fixes the written width at 32 bits, whatever the enum's underlying type.
template <class Enum>
void writeCaseIndex(Enum value, ByteWriter& writer) {
    writer.writeInt(static_cast<std::int32_t>(value));
}

}  // namespace

// The 2 is the number of codecs. It must grow with the enum, or a new codec could be written but
// not read back.
VideoCodec VideoCodecConverter::read(ByteReader& reader) {
    return static_cast<VideoCodec>(readCaseIndex(reader, 2));
}
void VideoCodecConverter::write(const VideoCodec& value, ByteWriter& writer) {
    writeCaseIndex(value, writer);
}

// Three buttons, so indexes 1 to 3 are accepted; the same rule holds when a button is added.
MouseButton MouseButtonConverter::read(ByteReader& reader) {
    return static_cast<MouseButton>(readCaseIndex(reader, 3));
}
void MouseButtonConverter::write(const MouseButton& value, ByteWriter& writer) {
    writeCaseIndex(value, writer);
}

// Reads into a local one statement at a time, which fixes the order of the reads. Passing the
// reads as arguments of a function call would leave that order to the compiler.
DisplayInfo DisplayInfoConverter::read(ByteReader& reader) {
    DisplayInfo value;
    value.id = reader.readInt<std::uint32_t>();
    value.name = StringConverter::read(reader);
    value.width = reader.readInt<std::uint32_t>();
    value.height = reader.readInt<std::uint32_t>();
    return value;
}
// writeInt is given no explicit width here, so the type of each field has to agree with the width
// that read() names.
void DisplayInfoConverter::write(const DisplayInfo& value, ByteWriter& writer) {
    writer.writeInt(value.id);
    StringConverter::write(value.name, writer);
    writer.writeInt(value.width);
    writer.writeInt(value.height);
}

// Both fields are byte strings, so swapping the two lines would still compile but would put the
// secret where the public key belongs.
IdentityKey IdentityKeyConverter::read(ByteReader& reader) {
    IdentityKey value;
    value.secret = DataConverter::read(reader);
    value.publicKey = DataConverter::read(reader);
    return value;
}
void IdentityKeyConverter::write(const IdentityKey& value, ByteWriter& writer) {
    DataConverter::write(value.secret, writer);
    DataConverter::write(value.publicKey, writer);
}

// The address strings also share one type, so only the order tells mac from ipv4. The prefix takes
// a single byte.
NetworkCard NetworkCardConverter::read(ByteReader& reader) {
    NetworkCard value;
    value.mac = StringConverter::read(reader);
    value.ipv4 = StringConverter::read(reader);
    value.prefix = reader.readInt<std::uint8_t>();
    value.wired = BoolConverter::read(reader);
    return value;
}
void NetworkCardConverter::write(const NetworkCard& value, ByteWriter& writer) {
    StringConverter::write(value.mac, writer);
    StringConverter::write(value.ipv4, writer);
    writer.writeInt(value.prefix);
    BoolConverter::write(value.wired, writer);
}

// The sequence converter finds the end of the cards by itself; the gateway address follows
// directly and may be absent.
NetworkInfo NetworkInfoConverter::read(ByteReader& reader) {
    NetworkInfo value;
    value.cards = NetworkCardSequenceConverter::read(reader);
    value.gatewayMac = OptionalStringConverter::read(reader);
    return value;
}
void NetworkInfoConverter::write(const NetworkInfo& value, ByteWriter& writer) {
    NetworkCardSequenceConverter::write(value.cards, writer);
    OptionalStringConverter::write(value.gatewayMac, writer);
}

// Both numbers are 64 bits wide, so sizes beyond 4 GiB fit.
RemoteEntry RemoteEntryConverter::read(ByteReader& reader) {
    RemoteEntry value;
    value.name = StringConverter::read(reader);
    value.dir = BoolConverter::read(reader);
    value.size = reader.readInt<std::uint64_t>();
    value.modified = reader.readInt<std::uint64_t>();
    return value;
}
void RemoteEntryConverter::write(const RemoteEntry& value, ByteWriter& writer) {
    StringConverter::write(value.name, writer);
    BoolConverter::write(value.dir, writer);
    writer.writeInt(value.size);
    writer.writeInt(value.modified);
}

// Two 32-bit numbers and nothing else: a resolution takes 8 bytes.
Resolution ResolutionConverter::read(ByteReader& reader) {
    Resolution value;
    value.width = reader.readInt<std::uint32_t>();
    value.height = reader.readInt<std::uint32_t>();
    return value;
}
void ResolutionConverter::write(const Resolution& value, ByteWriter& writer) {
    writer.writeInt(value.width);
    writer.writeInt(value.height);
}

// The 16-bit port stands between the two strings; reading it any wider would eat into the string
// that follows.
ServerInfo ServerInfoConverter::read(ByteReader& reader) {
    ServerInfo value;
    value.host = StringConverter::read(reader);
    value.port = reader.readInt<std::uint16_t>();
    value.certSha256 = StringConverter::read(reader);
    return value;
}
void ServerInfoConverter::write(const ServerInfo& value, ByteWriter& writer) {
    StringConverter::write(value.host, writer);
    writer.writeInt(value.port);
    StringConverter::write(value.certSha256, writer);
}

// The parameter sets are a sequence of byte strings and come before the frame's own data. An
// invalid codec index throws before the sizes and the bytes are read.
VideoFrame VideoFrameConverter::read(ByteReader& reader) {
    VideoFrame value;
    value.sequence = reader.readInt<std::uint64_t>();
    value.keyframe = BoolConverter::read(reader);
    value.codec = VideoCodecConverter::read(reader);
    value.width = reader.readInt<std::uint32_t>();
    value.height = reader.readInt<std::uint32_t>();
    value.parameterSets = DataSequenceConverter::read(reader);
    value.data = DataConverter::read(reader);
    value.captureUs = reader.readInt<std::uint64_t>();
    return value;
}
void VideoFrameConverter::write(const VideoFrame& value, ByteWriter& writer) {
    writer.writeInt(value.sequence);
    BoolConverter::write(value.keyframe, writer);
    VideoCodecConverter::write(value.codec, writer);
    writer.writeInt(value.width);
    writer.writeInt(value.height);
    DataSequenceConverter::write(value.parameterSets, writer);
    DataConverter::write(value.data, writer);
    writer.writeInt(value.captureUs);
}

// The case index decides which fields follow, so it has to be read first.
InputEvent InputEventConverter::read(ByteReader& reader) {
    switch (readCaseIndex(reader, 4)) {
        case 1: {
            InputEvent::MouseMove move;
            move.x = readFloat(reader);
            move.y = readFloat(reader);
            return {move};
        }
        // The button is an enum inside an enum: its own case index comes right after the event's.
        case 2: {
            InputEvent::MouseButtonChange change;
            change.button = MouseButtonConverter::read(reader);
            change.down = BoolConverter::read(reader);
            change.x = readFloat(reader);
            change.y = readFloat(reader);
            change.clicks = reader.readInt<std::uint8_t>();
            return {change};
        }
        case 3: {
            InputEvent::Scroll scroll;
            scroll.dx = readFloat(reader);
            scroll.dy = readFloat(reader);
            return {scroll};
        }
        // Case 4, the key event. readCaseIndex() has already refused anything outside 1 to 4, so
        // no other index gets here.
        default: {
            InputEvent::Key key;
            key.hid = reader.readInt<std::uint16_t>();
            key.down = BoolConverter::read(reader);
            return {key};
        }
    }
}
void InputEventConverter::write(const InputEvent& value, ByteWriter& writer) {
    // The variant counts from 0 and the format from 1, so the third alternative, index 2, is
    // written as 3. The alternatives must therefore stand in the order in which read() handles
    // them: move, button change, scroll, key. Reordering the variant changes the format.
    writer.writeInt(static_cast<std::int32_t>(value.action.index() + 1));
    std::visit(
        [&](const auto& action) {
            using Action = std::decay_t<decltype(action)>;
            if constexpr (std::is_same_v<Action, InputEvent::MouseMove>) {
                FloatConverter::write(action.x, writer);
                FloatConverter::write(action.y, writer);
            } else if constexpr (std::is_same_v<Action, InputEvent::MouseButtonChange>) {
                MouseButtonConverter::write(action.button, writer);
                BoolConverter::write(action.down, writer);
                FloatConverter::write(action.x, writer);
                FloatConverter::write(action.y, writer);
                writer.writeInt(action.clicks);
            } else if constexpr (std::is_same_v<Action, InputEvent::Scroll>) {
                FloatConverter::write(action.dx, writer);
                FloatConverter::write(action.dy, writer);
            } else {
                // The key event, the one alternative left. Its fields must match the default case
                // of read().
                writer.writeInt(action.hid);
                BoolConverter::write(action.down, writer);
            }
        },
        value.action);
}

// The kind is read in a statement of its own because it precedes the message in the buffer. Both
// kinds carry the same single string, so no switch is needed.
CoreError CoreErrorConverter::read(ByteReader& reader) {
    const auto kind = static_cast<CoreError::Case>(readCaseIndex(reader, 2));
    return {kind, StringConverter::read(reader)};
}
void CoreErrorConverter::write(const CoreError& value, ByteWriter& writer) {
    writeCaseIndex(value.kind(), writer);
    StringConverter::write(value.message(), writer);
}

}  // namespace ov::bindings
