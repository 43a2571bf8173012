#pragma once

#include <cstdint>
#include <memory>

#include "bindings/byte_reader.hpp"
#include "bindings/byte_writer.hpp"
#include "bindings/host.hpp"
#include "bindings/viewer.hpp"

// Engine objects in the byte-buffer format: an object travels as its engine
// pointer, a u64, carrying one reference. No value of the interface holds
// one today; the converters keep the format whole.
namespace ov::bindings {

template <class Object>
struct ObjectConverter {
    using Value = std::shared_ptr<Object>;

    // A wrapper that adopts the pointer and the reference it carries.
    static std::shared_ptr<Object> lift(void* pointer) {
        return std::make_shared<Object>(typename Object::UnsafeFromRawPointer{pointer});
    }
    // A new reference for the engine to consume.
    static void* lower(const Object& object) { return object.clonePointer(); }

    static std::shared_ptr<Object> read(ByteReader& reader) {
        const auto pointer = reader.readInt<std::uint64_t>();
        if (pointer == 0) throw BridgeInternalError(BridgeInternalError::Case::unexpectedNullPointer);
        return lift(reinterpret_cast<void*>(pointer));
    }
    static void write(const Object& object, ByteWriter& writer) {
        writer.writeInt(reinterpret_cast<std::uint64_t>(lower(object)));
    }
};

using HostConverter = ObjectConverter<Host>;
using ViewerConverter = ObjectConverter<Viewer>;

}  // namespace ov::bindings
