/*
 * Builds the constant table of plain function pointers through which the engine reaches a
 * HostDelegate. Each slot but free pairs one delegate method with the converters for its arguments
 * or result, and methodEntry makes the function from that pairing. initialize() gives the table's
 * address to the engine once the interface checks have passed.
 */
#include "bindings/callback_entry.hpp"
#include "bindings/callback_tables.hpp"
#include "bindings/record_converters.hpp"

namespace ov::bindings {
namespace {

using namespace callbacks;

// For methods that hand nothing back. The method is a template argument, so each use names its own
// plain function, with no captured state.
template <auto method, class... Arguments>
constexpr auto entry = &methodEntry<HostDelegate, method, NoResult, Arguments...>;

// For methods that return a value, converted by Result. It takes no argument converters, so it
// fits only methods without parameters.
template <auto method, class Result>
constexpr auto question = &methodEntry<HostDelegate, method, Result>;

}  // namespace

// Converters follow the order of the method's parameters; the designators must follow the order of
// the struct's fields, as C++ requires.
const HostDelegateVTable hostDelegateCallbacks{
    .on_registered = entry<&HostDelegate::onRegistered, Text>,
    .on_incoming = entry<&HostDelegate::onIncoming, Text, Text, Flag>,
    .on_viewer_connected =
        entry<&HostDelegate::onViewerConnected, Text, Flag, Text, Buffer<VideoCodecSequenceConverter>>,
    .on_viewer_disconnected = entry<&HostDelegate::onViewerDisconnected, Text, Text>,
    .on_keyframe_requested = entry<&HostDelegate::onKeyframeRequested>,
    .on_error = entry<&HostDelegate::onError, Text>,
    .on_disconnected = entry<&HostDelegate::onDisconnected, Text>,
    .on_input = entry<&HostDelegate::onInput, Buffer<InputEventConverter>>,
    .on_clipboard = entry<&HostDelegate::onClipboard, Text>,
    .on_select_display = entry<&HostDelegate::onSelectDisplay, Plain<std::uint32_t>>,
    .can_change_resolution = question<&HostDelegate::canChangeResolution, BoolResult>,
    .on_set_resolution = entry<&HostDelegate::onSetResolution, Plain<std::uint32_t>, Plain<std::uint32_t>>,
    .incoming_files_folder = question<&HostDelegate::incomingFilesFolder, OptionalTextResult>,
    .on_files_received = entry<&HostDelegate::onFilesReceived, Text, Buffer<StringSequenceConverter>>,
    .shared_files_root = question<&HostDelegate::sharedFilesRoot, OptionalTextResult>,
    .on_files_downloaded = entry<&HostDelegate::onFilesDownloaded, Buffer<StringSequenceConverter>>,
    .audio_allowed = question<&HostDelegate::audioAllowed, BoolResult>,
    .on_audio_sending = entry<&HostDelegate::onAudioSending, Flag>,
    .free = &freeEntry<HostDelegate>,
};

}  // namespace ov::bindings
