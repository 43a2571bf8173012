/*
 * Builds the table of function pointers through which the engine reaches a ViewerDelegate. Each
 * method slot combines a delegate method with one converter per argument, and the last slot
 * releases a delegate's handle.
 */
#include "bindings/callback_entry.hpp"
#include "bindings/callback_tables.hpp"
#include "bindings/record_converters.hpp"

namespace ov::bindings {
namespace {

using namespace callbacks;

// The method is a template argument, so each slot gets its own function and needs no captured
// state, which a plain function pointer could not carry.
template <auto method, class... Arguments>
constexpr auto entry = &methodEntry<ViewerDelegate, method, NoResult, Arguments...>;

using U32 = Plain<std::uint32_t>;
using U64 = Plain<std::uint64_t>;

}  // namespace

// Converters are matched by position: on_files_finished takes two 32-bit numbers, then an optional
// text. The initializers must also follow the order in which the table declares its slots.
const ViewerDelegateVTable viewerDelegateCallbacks{
    .on_status = entry<&ViewerDelegate::onStatus, Text>,
    .on_connected = entry<&ViewerDelegate::onConnected, Flag, Text>,
    .on_frame = entry<&ViewerDelegate::onFrame, Buffer<VideoFrameConverter>>,
    .on_rtt = entry<&ViewerDelegate::onRtt, Plain<double>>,
    .on_closed = entry<&ViewerDelegate::onClosed, Text>,
    .on_displays = entry<&ViewerDelegate::onDisplays, Buffer<DisplayInfoSequenceConverter>, U32>,
    .on_control_allowed = entry<&ViewerDelegate::onControlAllowed, Flag>,
    .on_clipboard = entry<&ViewerDelegate::onClipboard, Text>,
    .on_files_progress = entry<&ViewerDelegate::onFilesProgress, Text, U32, U32, U64, U64>,
    .on_files_finished = entry<&ViewerDelegate::onFilesFinished, U32, U32, Buffer<OptionalStringConverter>>,
    .on_dir_listing = entry<&ViewerDelegate::onDirListing, U32, Text, Buffer<RemoteEntrySequenceConverter>,
                            Buffer<OptionalStringConverter>>,
    .on_download_progress = entry<&ViewerDelegate::onDownloadProgress, Text, U32, U32, U64, U64>,
    .on_download_finished =
        entry<&ViewerDelegate::onDownloadFinished, U32, U32, Text, Buffer<OptionalStringConverter>>,
    .on_audio = entry<&ViewerDelegate::onAudio, Flag, Buffer<OptionalStringConverter>>,
    .free = &freeEntry<ViewerDelegate>,
};

}  // namespace ov::bindings
