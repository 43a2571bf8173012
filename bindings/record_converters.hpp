/*
 * Declares one converter for each record and enum of the bridge, all of the same shape, and names
 * the converters for lists of them. A macro writes the declarations, while the read and write
 * bodies are written by hand in record_converters.cpp.
 */
#pragma once

#include "bindings/records.hpp"
#include "bindings/value_converters.hpp"

// The converters of the bridge's records and enums: a record is its fields
// in order; an enum is its i32 case index from 1, then that case's fields.
namespace ov::bindings {

// The struct passes itself to BufferConverter, so the base can call this read and write. Functions
// such as lift, which readCoreError() uses, are not declared here and come from that base.
#define OV_BINDINGS_CONVERTER(Name, Type)                         \
    struct Name : BufferConverter<Name, Type> {                   \
        static Type read(ByteReader& reader);                     \
        static void write(const Type& value, ByteWriter& writer); \
    };

// A new record needs a line here and both bodies in the source file; a list of it needs only an
// alias below.
OV_BINDINGS_CONVERTER(VideoCodecConverter, VideoCodec)
OV_BINDINGS_CONVERTER(MouseButtonConverter, MouseButton)
OV_BINDINGS_CONVERTER(DisplayInfoConverter, DisplayInfo)
OV_BINDINGS_CONVERTER(IdentityKeyConverter, IdentityKey)
OV_BINDINGS_CONVERTER(NetworkCardConverter, NetworkCard)
OV_BINDINGS_CONVERTER(NetworkInfoConverter, NetworkInfo)
OV_BINDINGS_CONVERTER(RemoteEntryConverter, RemoteEntry)
OV_BINDINGS_CONVERTER(ResolutionConverter, Resolution)
OV_BINDINGS_CONVERTER(ServerInfoConverter, ServerInfo)
OV_BINDINGS_CONVERTER(VideoFrameConverter, VideoFrame)
OV_BINDINGS_CONVERTER(InputEventConverter, InputEvent)
OV_BINDINGS_CONVERTER(CoreErrorConverter, CoreError)
#undef OV_BINDINGS_CONVERTER

using VideoCodecSequenceConverter = SequenceConverter<VideoCodecConverter>;
using ResolutionSequenceConverter = SequenceConverter<ResolutionConverter>;
using DisplayInfoSequenceConverter = SequenceConverter<DisplayInfoConverter>;
using RemoteEntrySequenceConverter = SequenceConverter<RemoteEntryConverter>;
using NetworkCardSequenceConverter = SequenceConverter<NetworkCardConverter>;

}  // namespace ov::bindings
