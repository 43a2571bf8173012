#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bindings/engine_api.hpp"
#include "bindings/records.hpp"

// An engine in the test process that stands in for libov_client.so: it keeps
// its own heap of buffers (so a leak or a double free shows), counts object
// references, records every call with its arguments and answers as each test
// scripts it. Installing it sends every call of the bindings to it.
namespace ov::bindings::testing {

struct RecordedCall {
    std::string name;
    // The bytes of each buffer argument, in order.
    std::vector<Bytes> buffers;
    // Every integer argument (object pointers and status excluded), in order.
    std::vector<std::uint64_t> numbers;
};

// What an export writes into its status.
struct ScriptedStatus {
    ScriptedStatus() = default;
    ScriptedStatus(std::int8_t code, std::optional<Bytes> error = std::nullopt, bool errorWithoutData = false)
        : code(code), error(std::move(error)), errorWithoutData(errorWithoutData) {}

    std::int8_t code = 0;
    // The error buffer's bytes; none leaves the buffer empty.
    std::optional<Bytes> error;
    // An error buffer that claims `error`'s length but has no data.
    bool errorWithoutData = false;
};

class FakeEngine {
public:
    FakeEngine();
    ~FakeEngine();
    FakeEngine(const FakeEngine&) = delete;
    FakeEngine& operator=(const FakeEngine&) = delete;

    static FakeEngine& current();

    // Scripting, by export name without the "ov_client_" prefix.
    void script(const std::string& exportName, ScriptedStatus status);
    void answerBuffer(const std::string& exportName, Bytes bytes);
    void answerNumber(const std::string& exportName, std::uint64_t value);
    void setContractVersion(std::uint32_t version);
    // The checksum export of `item` answers a value one off the expected one.
    void breakChecksum(std::string_view item);
    // A call of this export ends the process at once with exit code 3, so
    // that a death test sees it was made.
    void forbid(const std::string& exportName);
    // Forbids the checksum exports after `item` in the check's order (all of them for none).
    void forbidChecksumsAfter(std::optional<std::string_view> item);

    // A buffer made as the engine makes one, for a callback argument.
    ByteBuffer makeBuffer(const Bytes& bytes);

    // Inspection.
    std::vector<RecordedCall> calls() const;
    std::vector<std::string> callNames() const;
    std::size_t liveBuffers() const;
    std::size_t badFrees() const;
    int references(const void* object) const;
    // The engine object made last.
    void* lastObject();
    // Frees the buffers still alive (ones the bindings rightly left alone); returns how many.
    std::size_t reclaimLiveBuffers();
    // Copies a buffer the bindings handed out and frees it as the engine would.
    Bytes take(const ByteBuffer& buffer);

    // The tables the bindings registered (once per process).
    static const HostDelegateVTable* hostTable();
    static const ViewerDelegateVTable* viewerTable();

    // For the fake's own exports.
    ByteBuffer allocate(const Bytes& bytes);
    bool release(const ByteBuffer& buffer);
    void record(RecordedCall call);
    void guard(std::string_view exportName) const;
    void applyStatus(std::string_view exportName, CallStatus* status);
    std::optional<Bytes> bufferAnswer(std::string_view exportName) const;
    std::uint64_t numberAnswer(std::string_view exportName) const;
    void* construct(std::uint64_t delegate, bool isHost);
    void addReference(void* object);
    // Drops one reference; the last one frees the delegate handle as the engine does.
    void dropReference(void* object);
    std::uint32_t contractVersion() const { return contractVersion_; }
    std::uint16_t checksum(std::size_t index) const;

private:
    struct Object {
        int references = 0;
        std::uint64_t delegate = 0;
        bool isHost = false;
    };

    mutable std::mutex mutex_;
    EngineApi api_;
    std::set<const std::uint8_t*> live_;
    std::size_t badFrees_ = 0;
    std::vector<RecordedCall> calls_;
    std::map<std::string, ScriptedStatus, std::less<>> statuses_;
    std::map<std::string, Bytes, std::less<>> bufferAnswers_;
    std::map<std::string, std::uint64_t, std::less<>> numberAnswers_;
    std::set<std::string, std::less<>> forbidden_;
    std::deque<Object> objects_;
    std::uint32_t contractVersion_ = 29;
    std::optional<std::size_t> brokenChecksum_;
};

}  // namespace ov::bindings::testing
