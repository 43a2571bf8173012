/*
 * Checks what a wrapper call does with the status code and error buffer the engine leaves behind.
 * Each test scripts an answer for one engine function on the fake, then makes a Viewer or Host
 * call and looks at the result, the exception or the abort message. Code 1 carries an encoded
 * declared error, code 2 the text of an unexpected failure and code 3 a cancellation. The answer
 * must be scripted before the call that meets it.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <string>

#include "bindings/bridge_internal_error.hpp"
#include "bindings/host.hpp"
#include "bindings/viewer.hpp"
#include "tests/bindings/recording_delegates.hpp"
#include "tests/bindings/with_fake_engine.hpp"

namespace ov::bindings::testing {
namespace {

using Case = BridgeInternalError::Case;

class CallStatuses : public WithFakeEngine {
protected:
    std::unique_ptr<Viewer> viewer = std::make_unique<Viewer>(std::make_shared<RecordingViewerDelegate>());

    // Runs a throwing call and gives back what it threw.
    template <class Call>
    std::exception_ptr thrownBy(Call call) {
        try {
            call();
        } catch (...) {
            return std::current_exception();
        }
        return nullptr;
    }
};

TEST_F(CallStatuses, ASuccessfulCallReturnsItsResultAndFreesNothing) {
    fake.answerNumber("fn_method_viewer_browse", 41);
    EXPECT_EQ(viewer->browse("/"), 41u);
}

TEST_F(CallStatuses, DeclaredErrorsReachTheCallerAsCoreErrorWithTheEnginesMessage) {
    // The error buffer holds a four-byte case index, 1 for an invalid argument, then the text's
    // length, 3, and its bytes.
    fake.script("fn_method_viewer_connect", {1, Bytes{0, 0, 0, 1, 0, 0, 0, 3, 'm', 'a', 'l'}});
    try {
        viewer->connect(ServerInfo{"h", 1, "ab"}, "token", Bytes(32, 1));
        ADD_FAILURE() << "connect did not throw";
    } catch (const CoreError& error) {
        EXPECT_EQ(error, CoreError::invalidArgument("mal"));
    }
    // The call's reference went back: only the wrapper's own is left.
    EXPECT_EQ(fake.references(fake.lastObject()), 1);
}

// What a throwing operation throws for each status code the engine may leave.
struct ThrownFailure {
    std::string name;
    ScriptedStatus status;
    Case expected;
    std::string description;
};

TEST_F(CallStatuses, OtherFailuresOfThrowingCallsAreThrownAsBridgeErrors) {
    // The first two rows carry code 1 but fail to decode: index 3 is no CoreError case, and the
    // next row is a whole network error with empty text followed by a spare 7. With code 2 the
    // bytes are the message itself. An empty buffer gets the fallback sentence, while the row with
    // the third field set gets an empty description.
    const std::vector<ThrownFailure> failures{
        {"error of case 3",
         {1, Bytes{0, 0, 0, 3, 0, 0, 0, 0}},
         Case::unexpectedEnumCase,
         "Raw enum value doesn't match any cases"},
        {"error with bytes left over",
         {1, Bytes{0, 0, 0, 2, 0, 0, 0, 0, 7}},
         Case::incompleteData,
         "The buffer still has data after lifting its containing value"},
        {"unexpected failure", {2, Bytes{'d', 'i', 's', 'c', 'o'}}, Case::engineFailure, "disco"},
        {"unexpected failure without text",
         {2, Bytes{}},
         Case::engineFailure,
         "The engine failed without saying why"},
        {"unexpected failure without data", {2, Bytes{'x', 'y'}, true}, Case::engineFailure, ""},
    };
    for (const auto& failure : failures) {
        SCOPED_TRACE(failure.name);
        fake.script("fn_method_viewer_download", failure.status);
        const auto thrown = thrownBy([&] { viewer->download({"a", "b"}, "/tmp"); });
        try {
            std::rethrow_exception(thrown);
        } catch (const BridgeInternalError& error) {
            EXPECT_EQ(error.kind(), failure.expected);
            EXPECT_EQ(error.errorDescription(), failure.description);
        } catch (...) {
            ADD_FAILURE() << "not a bridge error";
        }
    }
}

TEST_F(CallStatuses, UndefinedCodesAreThrownAndLeaveTheErrorBufferAlone) {
    for (const std::int8_t code : {std::int8_t{4}, std::int8_t{-1}}) {
        fake.script("fn_method_viewer_send_files", {code, Bytes{'z'}});
        try {
            viewer->sendFiles({"/x"});
            ADD_FAILURE() << "sendFiles did not throw";
        } catch (const BridgeInternalError& error) {
            EXPECT_EQ(error.kind(), Case::unexpectedCallStatusCode);
        }
        // Not read, not freed: the engine never writes these codes.
        EXPECT_EQ(fake.reclaimLiveBuffers(), 1u);
    }
}

// GoogleTest runs suites whose names end in DeathTest before the others.
class CallStatusesDeathTest : public CallStatuses {};

TEST_F(CallStatusesDeathTest, AnOperationWithoutDeclaredErrorStopsOnAnyFailure) {
    fake.script("fn_method_viewer_close", {2, Bytes{'r', 'o', 't', 'o'}});
    // The call runs in a child process, so the abort doesn't end the test run. The pattern is a
    // regular expression, hence the escaped parentheses.
    EXPECT_EXIT(viewer->close(), ::testing::KilledBySignal(SIGABRT),
                "Fatal error: Viewer.close failed: engineFailure\\(message: roto\\)");
}

TEST_F(CallStatusesDeathTest, ADeclaredErrorWhereNoneIsDeclaredStops) {
    auto host = std::make_unique<Host>(std::make_shared<RecordingHostDelegate>());
    // The buffer is a well-formed network error with empty text, so the stop comes from the code
    // alone and not from a decoding failure.
    fake.script("fn_method_host_stop", {1, Bytes{0, 0, 0, 2, 0, 0, 0, 0}});
    EXPECT_EXIT(host->stop(), ::testing::KilledBySignal(SIGABRT), "Host.stop failed: unexpectedCallError");
}

TEST_F(CallStatusesDeathTest, CancellationStopsEvenAThrowingOperation) {
    fake.script("fn_method_viewer_download", {3});
    EXPECT_EXIT(viewer->download({"a"}, "/tmp"), ::testing::KilledBySignal(SIGABRT),
                "Fatal error: Cancellation not supported yet");
}

TEST_F(CallStatusesDeathTest, AFailedNestedCallStopsInsteadOfThrowing) {
    // The connect call first clones its pointer. That inner call declares no error, so its failure
    // aborts although connect itself can throw.
    fake.script("fn_clone_viewer", {2, Bytes{'c'}});
    EXPECT_EXIT(viewer->connect(ServerInfo{}, "t", Bytes(32)), ::testing::KilledBySignal(SIGABRT),
                "Viewer.clonePointer failed: engineFailure");
}

TEST_F(CallStatusesDeathTest, AResultThatDoesNotReadStops) {
    // The call succeeds but its answer is cut short: the count promises one resolution and only
    // two bytes of its first four-byte number follow.
    fake.answerBuffer("fn_method_viewer_remote_resolutions", {0, 0, 0, 1, 0, 0});
    EXPECT_EXIT(viewer->remoteResolutions(), ::testing::KilledBySignal(SIGABRT),
                "Viewer.remoteResolutions failed: bufferOverflow");
}

}  // namespace
}  // namespace ov::bindings::testing
