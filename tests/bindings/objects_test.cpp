/*
 * Checks that the wrapper objects and free functions in front of the engine turn their arguments
 * into the buffers and numbers a fake engine records, and turn its scripted answers back into
 * values. The fixture supplies the fake engine and one delegate of each kind; a test builds a
 * wrapper, takes the engine object behind it from lastObject(), and then compares recorded calls
 * and reference counts. Answers are scripted before the call that decodes them. Expected buffers
 * are written out byte by byte, so a change in field order, width or byte order shows up here.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "bindings/core_functions.hpp"
#include "bindings/host.hpp"
#include "bindings/object_converters.hpp"
#include "bindings/viewer.hpp"
#include "tests/bindings/recording_delegates.hpp"
#include "tests/bindings/with_fake_engine.hpp"

namespace ov::bindings::testing {
namespace {

// One method call and the export call it must make.
struct Forwarding {
    // Runs later, inside expectForwarding, so the wrapper and arguments it captures by reference
    // must outlive the table.
    std::function<void()> call;
    // Buffers and numbers are kept in separate lists, each in argument order; a bool argument is
    // listed among the numbers as 0 or 1.
    RecordedCall expected;
};

// The raw bytes of a string without a length, which is how a string crosses when it is an argument
// by itself. Inside a record or list it gets a four-byte big-endian length instead, so "abc"
// becomes 0, 0, 0, 3, 'a', 'b', 'c'.
Bytes text(const std::string& value) {
    return {value.begin(), value.end()};
}

class Objects : public WithFakeEngine {
protected:
    // Runs each call; each must reach its export with its arguments, and
    // leave the engine object's reference count as it found it.
    void expectForwarding(const std::vector<Forwarding>& table, void* object) {
        // The table must not be empty for this to check anything, and `object` has to be the
        // engine object behind the wrapper that the rows use.
        for (const auto& row : table) {
            SCOPED_TRACE(row.expected.name);
            const std::size_t before = fake.calls().size();
            row.call();
            const auto calls = fake.calls();
            // Without this, a row that records nothing would be compared with the previous row's
            // call. It is an ASSERT because the following line needs a recorded call; a failure
            // leaves the helper and skips the remaining rows.
            ASSERT_GT(calls.size(), before);
            // One wrapper call may record more than one engine call, so the count only has to
            // grow, but the method's own export must be the last one.
            const auto& made = calls.back();
            EXPECT_EQ(made.name, row.expected.name);
            EXPECT_EQ(made.buffers, row.expected.buffers);
            EXPECT_EQ(made.numbers, row.expected.numbers);
            // One is the reference the wrapper itself holds. A reference taken for the call and
            // not used up would leave 2, and one given back too often would leave 0.
            EXPECT_EQ(fake.references(object), 1);
        }
    }

    // The fixture keeps its own share of both delegates, so they outlive the wrappers unless a
    // test moves the pointer away.
    std::shared_ptr<RecordingHostDelegate> hostDelegate = std::make_shared<RecordingHostDelegate>();
    std::shared_ptr<RecordingViewerDelegate> viewerDelegate = std::make_shared<RecordingViewerDelegate>();
};

TEST_F(Objects, EveryHostMethodCallsItsExportWithItsArguments) {
    Host host(hostDelegate);
    const ServerInfo server{"abc", 443, ""};
    // The nested form of `server`: length 3 and "abc", the port as two big-endian bytes (0x01BB is
    // 443), then length 0 for the empty fingerprint.
    const Bytes serverBytes{0, 0, 0, 3, 'a', 'b', 'c', 0x01, 0xBB, 0, 0, 0, 0};
    // One sample becomes a four-byte count of 1 followed by 0x3F800000, the IEEE 754 bits of 1.0f
    // in big-endian order.
    const std::vector<float> samples{1.0f};
    // A byte string keeps its length even as a direct argument: Bytes{7} crosses as 0, 0, 0, 1, 7.
    // A list of them puts a count in front, so {Bytes{8}} is count 1, length 1, 8.
    expectForwarding(
        {
            {[&] { host.accept("s1"); }, {"fn_method_host_accept", {text("s1")}, {}}},
            {[&] { host.disconnectViewer("adiós"); },
             {"fn_method_host_disconnect_viewer", {text("adiós")}, {}}},
            {[&] { host.hasViewer(); }, {"fn_method_host_has_viewer", {}, {}}},
            {[&] { host.pushAudio(samples, 48000, 2); },
             {"fn_method_host_push_audio", {{0, 0, 0, 1, 0x3F, 0x80, 0, 0}}, {48000, 2}}},
            {[&] { host.reject("s1", "no"); }, {"fn_method_host_reject", {text("s1"), text("no")}, {}}},
            {[&] { host.sendClipboard(""); }, {"fn_method_host_send_clipboard", {{}}, {}}},
            {[&] {
                 // The frame takes 37 bytes: eight for the 1, one for false, four for the codec
                 // (h264 is 2), four each for 2 and 3, two empty lists as four zero bytes each,
                 // and eight for the final 4.
                 host.sendFrame(VideoFrame{1, false, VideoCodec::h264, 2, 3, {}, {}, 4});
             },
             {"fn_method_host_send_frame",
              {{0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0,
                0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4}},
              {}}},
            {[&] { host.setControlAllowed(true); }, {"fn_method_host_set_control_allowed", {}, {1}}},
            {[&] {
                 // The list is one buffer: count 1, id 1, empty name, then 2 and 3, four bytes
                 // each. The second argument travels separately as a number.
                 host.setDisplays({DisplayInfo{1, "", 2, 3}}, 1);
             },
             {"fn_method_host_set_displays",
              {{0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 3}},
              {1}}},
            {[&] { host.setResolutions({}); }, {"fn_method_host_set_resolutions", {{0, 0, 0, 0}}, {}}},
            {[&] { host.start(server, "dev", Bytes{7}, {Bytes{8}}, "iss"); },
             {"fn_method_host_start",
              {serverBytes, text("dev"), {0, 0, 0, 1, 7}, {0, 0, 0, 1, 0, 0, 0, 1, 8}, text("iss")},
              {}}},
            {[&] { host.stop(); }, {"fn_method_host_stop", {}, {}}},
        },
        fake.lastObject());
}

TEST_F(Objects, EveryViewerMethodCallsItsExportWithItsArguments) {
    Viewer viewer(viewerDelegate);
    // These three methods decode the buffer they get back, so each needs a well-formed answer even
    // though its value is ignored: tag 0 for an absent name, and a zero count for the key and the
    // list.
    fake.answerBuffer("fn_method_viewer_browse_root_name", {0});
    fake.answerBuffer("fn_method_viewer_new_session_key", {0, 0, 0, 0});
    fake.answerBuffer("fn_method_viewer_remote_resolutions", {0, 0, 0, 0});
    // Rows with an enum or variant show its numbering: h264 is 2 in a list of codecs, and a key
    // event is variant 4, followed by a two-byte key code and one byte for the pressed flag.
    expectForwarding(
        {
            {[&] { viewer.audioPacketsReceived(); }, {"fn_method_viewer_audio_packets_received", {}, {}}},
            {[&] { viewer.browse("/docs"); }, {"fn_method_viewer_browse", {text("/docs")}, {}}},
            {[&] { viewer.browseRootName(); }, {"fn_method_viewer_browse_root_name", {}, {}}},
            {[&] { viewer.canBrowse(); }, {"fn_method_viewer_can_browse", {}, {}}},
            {[&] { viewer.canPlayAudio(); }, {"fn_method_viewer_can_play_audio", {}, {}}},
            {[&] { viewer.canSetResolution(); }, {"fn_method_viewer_can_set_resolution", {}, {}}},
            {[&] { viewer.cancelDownload(); }, {"fn_method_viewer_cancel_download", {}, {}}},
            {[&] { viewer.cancelFiles(); }, {"fn_method_viewer_cancel_files", {}, {}}},
            {[&] { viewer.close(); }, {"fn_method_viewer_close", {}, {}}},
            {[&] {
                 // The server takes twelve bytes: "h" with its length, port 1 in two bytes, then
                 // "f" with its length. The token has no length, while the key does.
                 viewer.connect(ServerInfo{"h", 1, "f"}, "tok", Bytes{5});
             },
             {"fn_method_viewer_connect",
              {{0, 0, 0, 1, 'h', 0, 1, 0, 0, 0, 1, 'f'}, text("tok"), {0, 0, 0, 1, 5}},
              {}}},
            {[&] { viewer.connectionLost(); }, {"fn_method_viewer_connection_lost", {}, {}}},
            {[&] { viewer.download({"a"}, "/d"); },
             {"fn_method_viewer_download", {{0, 0, 0, 1, 0, 0, 0, 1, 'a'}, text("/d")}, {}}},
            {[&] { viewer.newSessionKey(); }, {"fn_method_viewer_new_session_key", {}, {}}},
            {[&] { viewer.remoteResolutions(); }, {"fn_method_viewer_remote_resolutions", {}, {}}},
            {[&] { viewer.requestKeyframe(); }, {"fn_method_viewer_request_keyframe", {}, {}}},
            {[&] { viewer.selectDisplay(4); }, {"fn_method_viewer_select_display", {}, {4}}},
            {[&] { viewer.sendClipboard("c"); }, {"fn_method_viewer_send_clipboard", {text("c")}, {}}},
            {[&] { viewer.sendFiles({}); }, {"fn_method_viewer_send_files", {{0, 0, 0, 0}}, {}}},
            {[&] { viewer.sendInput(InputEvent::key(4, true)); },
             {"fn_method_viewer_send_input", {{0, 0, 0, 4, 0, 4, 1}}, {}}},
            {[&] { viewer.setAudio(false); }, {"fn_method_viewer_set_audio", {}, {0}}},
            {[&] { viewer.setForceRelay(true); }, {"fn_method_viewer_set_force_relay", {}, {1}}},
            {[&] { viewer.setResolution(1280, 720); }, {"fn_method_viewer_set_resolution", {}, {1280, 720}}},
            {[&] { viewer.setSupportedCodecs({VideoCodec::h264}); },
             {"fn_method_viewer_set_supported_codecs", {{0, 0, 0, 1, 0, 0, 0, 2}}, {}}},
        },
        fake.lastObject());
}

TEST_F(Objects, ResultsAreConvertedFromTheirCForms) {
    Viewer viewer(viewerDelegate);
    // Uses 2 rather than 1 to show that the conversion to bool accepts a non-zero value other than
    // 1.
    fake.answerNumber("fn_method_viewer_can_browse", 2);
    fake.answerNumber("fn_method_viewer_audio_packets_received", 77);
    // Tag 1 says that a value is present; length 3 and the text follow.
    fake.answerBuffer("fn_method_viewer_browse_root_name", {1, 0, 0, 0, 3, 'C', 'a', 's'});
    fake.answerBuffer("fn_method_viewer_new_session_key", Bytes{0, 0, 0, 2, 9, 8});
    // Count 1, then one resolution of two four-byte numbers, 1 and 2.
    fake.answerBuffer("fn_method_viewer_remote_resolutions", {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 2});
    EXPECT_TRUE(viewer.canBrowse());
    // No answer was scripted for this export, so the fake engine's default has to read as false.
    EXPECT_FALSE(viewer.canPlayAudio());
    EXPECT_EQ(viewer.audioPacketsReceived(), 77u);
    EXPECT_EQ(viewer.browseRootName(), "Cas");
    EXPECT_EQ(viewer.newSessionKey(), (Bytes{9, 8}));
    EXPECT_EQ(viewer.remoteResolutions(), (std::vector{Resolution{1, 2}}));

    Host host(hostDelegate);
    fake.answerNumber("fn_method_host_send_frame", 0);
    EXPECT_FALSE(host.sendFrame(VideoFrame{}));
}

TEST_F(Objects, ReleasingTheWrapperHandsBackItsReferenceAndTheDelegateGoesWithTheEngineObject) {
    // A weak pointer observes the delegate without keeping it alive, so expired() tells when the
    // last owner let go.
    const std::weak_ptr<RecordingHostDelegate> watch = hostDelegate;
    // The move gives up the fixture's share. With a copy, the fixture would keep the delegate
    // alive and the last expired() check could not pass.
    auto host = std::make_unique<Host>(std::move(hostDelegate));
    void* object = fake.lastObject();
    // A method call in between shows that its temporary reference is settled before the release:
    // the count is still 1 afterwards, and the free export is recorded once in total.
    host->hasViewer();
    EXPECT_EQ(fake.references(object), 1);
    // The test holds no strong pointer any more, so the delegate is alive only through what the
    // construction handed over.
    EXPECT_FALSE(watch.expired());
    host.reset();
    EXPECT_EQ(fake.references(object), 0);
    EXPECT_TRUE(watch.expired());
    const auto names = fake.callNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), "fn_free_host"), 1);
}

TEST_F(Objects, AWrapperWithoutEngineObjectCallsNothing) {
    // The inner braces below destroy each wrapper before the second count, so the comparison
    // covers destruction as well as construction.
    const std::size_t before = fake.calls().size();
    { Viewer viewer{Viewer::NoPointer{}}; }
    { Host host{Host::NoPointer{}}; }
    EXPECT_EQ(fake.calls().size(), before);
}

TEST_F(Objects, AnObjectCrossesAsItsPointerWithAReferenceOfItsOwn) {
    Viewer viewer(viewerDelegate);
    void* object = fake.lastObject();
    ByteWriter writer;
    ViewerConverter::write(viewer, writer);
    // One reference belongs to the viewer and one now travels in the written bytes. Whoever reads
    // those bytes takes that reference over, so they must be read exactly once.
    EXPECT_EQ(fake.references(object), 2);
    {
        ByteReader reader{writer.bytes()};
        // Reading adopts the reference in the bytes and adds none. The count goes from 2 to 3 with
        // clonePointer(), back to 2 with dropReference(), and to 1 when `copy` is destroyed at the
        // end of the block.
        const auto copy = ViewerConverter::read(reader);
        EXPECT_EQ(copy->clonePointer(), object);
        fake.dropReference(object);
    }
    EXPECT_EQ(fake.references(object), 1);

    // A pointer is read from eight bytes, so eight zeros are a complete but null pointer, not a
    // buffer that is too short.
    const Bytes null(8, 0);
    ByteReader reader{null};
    // A plain try block is used because the test must look at the error's kind, not just its type;
    // ADD_FAILURE covers the case where nothing is thrown.
    try {
        HostConverter::read(reader);
        ADD_FAILURE() << "a null pointer was read";
    } catch (const BridgeInternalError& error) {
        EXPECT_EQ(error.kind(), BridgeInternalError::Case::unexpectedNullPointer);
    }
}

TEST_F(Objects, TopLevelFunctionsPassTheirArgumentsAndConvertResults) {
    // A string returned by itself has no length in front, unlike the strings inside records.
    fake.answerBuffer("fn_func_core_version", text("0.1.0 (protocolo 4)"));
    EXPECT_EQ(coreVersion(), "0.1.0 (protocolo 4)");

    fake.answerNumber("fn_func_hid_from_windows_scancode", 0x48);
    EXPECT_EQ(hidFromWindowsScancode(0x45, true), 0x48);
    EXPECT_EQ(fake.calls().back().numbers, (std::vector<std::uint64_t>{0x45, 1}));

    // Two byte strings one after the other, each with a length of 1: {1} and then {2}.
    fake.answerBuffer("fn_func_generate_identity_key", {0, 0, 0, 1, 1, 0, 0, 0, 1, 2});
    EXPECT_EQ(generateIdentityKey(), (IdentityKey{{1}, {2}}));

    // Four zero bytes are an empty list of cards and the fifth is the tag of an absent gateway,
    // which together equal a default NetworkInfo.
    fake.answerBuffer("fn_func_network_info", {0, 0, 0, 0, 0});
    EXPECT_EQ(networkInfo(), NetworkInfo{});

    fake.answerNumber("fn_func_wake", 3);
    EXPECT_EQ(wake(ServerInfo{"abc", 443, ""}, "w"), 3u);
    EXPECT_EQ(fake.calls().back().buffers,
              (std::vector<Bytes>{{0, 0, 0, 3, 'a', 'b', 'c', 0x01, 0xBB, 0, 0, 0, 0}, text("w")}));

    // Status code 1 announces an error the function declares, carried in the buffer: variant 1
    // (invalidArgument), length 28, then the 28 bytes of the message.
    fake.script(
        "fn_func_identity_public_key",
        {1, Bytes{0,   0,   0,   1,   0,   0,   0,   28,  'l', 'a', ' ', 'c', 'l', 'a', 'v', 'e', ' ', 'd',
                  'e', 'b', 'e', ' ', 't', 'e', 'n', 'e', 'r', ' ', '3', '2', ' ', 'b', 'y', 't', 'e', 's'}});
    // The inner catch compares the value and throws it again, so EXPECT_THROW still fails if
    // nothing, or an error of another type, was thrown.
    EXPECT_THROW(
        {
            try {
                identityPublicKey(Bytes(31));
            } catch (const CoreError& error) {
                EXPECT_EQ(error, CoreError::invalidArgument("la clave debe tener 32 bytes"));
                throw;
            }
        },
        CoreError);
}

}  // namespace
}  // namespace ov::bindings::testing
