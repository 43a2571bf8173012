/*
 * Builds a table of function pointers that run inside the test process and hands it to the
 * bindings through useEngineForTesting. A generic export finds the engine through current(),
 * passes guard, is recorded, and then picks up its scripted status and answer. Buffers handed out
 * stay in live_ until release takes them back, and the last reference to an object frees its
 * delegate through the table the bindings registered. One mutex covers scripts, recorded calls,
 * buffers and objects. The contract version and the broken checksum lie outside it, so set them
 * before other threads make calls.
 */
#include "tests/bindings/fake_engine.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <utility>

namespace ov::bindings::testing {
namespace {

FakeEngine* installed = nullptr;
// Both tables live outside FakeEngine because registration happens once per process: an engine
// installed later gets no second registration and still has to reach them in dropReference.
const HostDelegateVTable* registeredHostTable = nullptr;
const ViewerDelegateVTable* registeredViewerTable = nullptr;

// The data of an empty buffer: points somewhere, owns nothing.
std::uint8_t placeholder;

// Both arrays expand the same list, so an index names the same item in each. Its order is also the
// one forbidChecksumsAfter walks.
constexpr std::array<const char*, checksumCount> checksumItems{{
#define OV_FAKE_ITEM(name, value) #name,
    OV_CLIENT_CHECKSUMS(OV_FAKE_ITEM)
#undef OV_FAKE_ITEM
}};
constexpr std::array<std::uint16_t, checksumCount> checksumValues{{
#define OV_FAKE_VALUE(name, value) value,
    OV_CLIENT_CHECKSUMS(OV_FAKE_VALUE)
#undef OV_FAKE_VALUE
}};

// Lets a string literal be a template argument, so each export gets its own function with its name
// built in. N counts the terminating zero, which view() leaves out: "ab" has N = 3 and a view of
// length 2.
template <std::size_t N>
struct FixedName {
    constexpr FixedName(const char (&text)[N]) { std::copy_n(text, N, chars); }
    constexpr std::string_view view() const { return {chars, N - 1}; }
    char chars[N];
};

// substr clamps the length, so a text shorter than the prefix simply compares unequal.
constexpr bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// Every export with a status, generically: records the arguments (consuming
// buffers and, for a method, the object reference), applies the scripted
// status and answers with the scripted result.
template <FixedName name, class Signature>
struct FakeExport;

// Takes the export's signature apart so that one body serves them all. The result type R and the
// name's prefix choose at compile time which branch of the answer is built.
template <FixedName name, class R, class... A>
struct FakeExport<name, R (*)(A...)> {
    static R call(A... arguments) {
        FakeEngine& fake = FakeEngine::current();
        constexpr std::string_view exportName = name.view();
        fake.guard(exportName);
        RecordedCall call{std::string(exportName), {}, {}};
        CallStatus* status = nullptr;
        void* object = nullptr;
        // Runs once per argument, left to right, and sorts it by type. Values land in the recorded
        // call, while the status and the object are kept aside for the steps below.
        [[maybe_unused]] auto note = [&](auto argument) {
            using T = decltype(argument);
            if constexpr (std::is_same_v<T, ByteBuffer>) {
                call.buffers.push_back(fake.take(argument));
            } else if constexpr (std::is_same_v<T, CallStatus*>) {
                // Has to come before the general pointer case, which would otherwise take the
                // status for the object.
                status = argument;
            } else if constexpr (std::is_pointer_v<T> && !std::is_const_v<std::remove_pointer_t<T>>) {
                object = argument;
            } else if constexpr (std::is_arithmetic_v<T>) {
                call.numbers.push_back(static_cast<std::uint64_t>(argument));
            }
        };
        (note(arguments), ...);
        // Recorded before the status is applied, so a call scripted to fail still shows up with
        // its arguments. The record is a copy, as the constructor branch reads call.numbers
        // afterwards.
        fake.record(call);

        // A constructor's first number is the delegate handle. The object keeps it until its last
        // reference is dropped.
        if constexpr (startsWith(exportName, "fn_constructor_")) {
            fake.applyStatus(exportName, status);
            return static_cast<R>(
                fake.construct(call.numbers.at(0), startsWith(exportName, "fn_constructor_host")));
        } else if constexpr (startsWith(exportName, "fn_clone_")) {
            // The clone is the same pointer with a count one higher, so each clone needs a free of
            // its own.
            fake.addReference(object);
            fake.applyStatus(exportName, status);
            return static_cast<R>(object);
        } else {
            // A method export and a free consume the reference they were given.
            if (object != nullptr) fake.dropReference(object);
            // Comes after the drop, so a method scripted to fail has consumed its reference all
            // the same.
            fake.applyStatus(exportName, status);
            if constexpr (std::is_same_v<R, ByteBuffer>) {
                // applyStatus writes nothing when no status is scripted, so the caller must pass
                // in a status whose code is already 0 for a call to count as a success.
                if (status->code != 0) return ByteBuffer{0, 0, nullptr};
                const auto answer = fake.bufferAnswer(exportName);
                return fake.allocate(answer.value_or(Bytes{}));
            } else if constexpr (!std::is_void_v<R>) {
                return static_cast<R>(fake.numberAnswer(exportName));
            }
        }
    }
};

// Unlike the generic exports, the two buffer functions leave no entry in calls(), so the recorded
// order holds no buffer traffic. They can still be forbidden and scripted.
ByteBuffer fakeBufferFromBytes(ByteSlice slice, CallStatus* status) {
    FakeEngine& fake = FakeEngine::current();
    fake.guard("buffer_from_bytes");
    fake.applyStatus("buffer_from_bytes", status);
    if (status->code != 0) return ByteBuffer{0, 0, nullptr};
    // A null pointer is accepted only with length 0. A negative length or a null with bytes
    // claimed breaks the contract and ends the process.
    if (slice.len < 0 || (slice.data == nullptr && slice.len != 0)) std::abort();
    return fake.allocate(Bytes(slice.data, slice.data + slice.len));
}

void fakeBufferFree(ByteBuffer buffer, CallStatus* status) {
    FakeEngine& fake = FakeEngine::current();
    fake.guard("buffer_free");
    fake.applyStatus("buffer_free", status);
    // A free scripted to fail leaves the buffer in live_, where liveBuffers and reclaimLiveBuffers
    // still count it.
    if (status->code == 0) fake.release(buffer);
}

std::uint32_t fakeContractVersion() {
    FakeEngine& fake = FakeEngine::current();
    fake.guard("contract_version");
    fake.record({"contract_version", {}, {}});
    return fake.contractVersion();
}

// A checksum export takes no argument that could tell which item is asked for, so each index gets
// a function of its own.
template <std::size_t index>
std::uint16_t fakeChecksum() {
    FakeEngine& fake = FakeEngine::current();
    const std::string name = std::string("checksum_") + checksumItems[index];
    fake.guard(name);
    fake.record({name, {}, {}});
    return fake.checksum(index);
}

template <std::size_t... index>
std::array<ChecksumExport, checksumCount> fakeChecksums(std::index_sequence<index...>) {
    return {&fakeChecksum<index>...};
}

void fakeInitHostTable(const HostDelegateVTable* table) {
    FakeEngine& fake = FakeEngine::current();
    fake.guard("fn_init_callback_vtable_hostdelegate");
    fake.record({"fn_init_callback_vtable_hostdelegate", {}, {}});
    registeredHostTable = table;
}

void fakeInitViewerTable(const ViewerDelegateVTable* table) {
    FakeEngine& fake = FakeEngine::current();
    fake.guard("fn_init_callback_vtable_viewerdelegate");
    fake.record({"fn_init_callback_vtable_viewerdelegate", {}, {}});
    registeredViewerTable = table;
}

}  // namespace

// The macro fills in the generic exports, and those with special behaviour are assigned by hand.
// installed is set before the table is handed over, because every entry goes through current(),
// which aborts without an engine.
FakeEngine::FakeEngine() {
#define OV_FAKE_EXPORT(name) api_.name = &FakeExport<#name, decltype(&ov_client_##name)>::call;
    OV_BINDINGS_ENGINE_EXPORTS(OV_FAKE_EXPORT)
#undef OV_FAKE_EXPORT
    api_.buffer_from_bytes = &fakeBufferFromBytes;
    api_.buffer_free = &fakeBufferFree;
    api_.contract_version = &fakeContractVersion;
    api_.fn_init_callback_vtable_hostdelegate = &fakeInitHostTable;
    api_.fn_init_callback_vtable_viewerdelegate = &fakeInitViewerTable;
    api_.checksums = fakeChecksums(std::make_index_sequence<checksumCount>{});
    installed = this;
    useEngineForTesting(&api_);
}

// Takes the table away from the bindings before the engine disappears, then frees what is still in
// live_. The registered delegate tables are left in place.
FakeEngine::~FakeEngine() {
    useEngineForTesting(nullptr);
    installed = nullptr;
    for (const std::uint8_t* data : live_) delete[] data;
}

FakeEngine& FakeEngine::current() {
    if (installed == nullptr) std::abort();
    return *installed;
}

void FakeEngine::script(const std::string& exportName, ScriptedStatus status) {
    std::lock_guard lock(mutex_);
    statuses_[exportName] = std::move(status);
}

void FakeEngine::answerBuffer(const std::string& exportName, Bytes bytes) {
    std::lock_guard lock(mutex_);
    bufferAnswers_[exportName] = std::move(bytes);
}

void FakeEngine::answerNumber(const std::string& exportName, std::uint64_t value) {
    std::lock_guard lock(mutex_);
    numberAnswers_[exportName] = value;
}

void FakeEngine::setContractVersion(std::uint32_t version) {
    contractVersion_ = version;
}

// Stores the item's position, and checksum() does the altering when asked. A name that is not in
// the list aborts, so a misspelt test cannot pass unnoticed.
void FakeEngine::breakChecksum(std::string_view item) {
    const auto found = std::find(checksumItems.begin(), checksumItems.end(), item);
    if (found == checksumItems.end()) std::abort();
    brokenChecksum_ = static_cast<std::size_t>(found - checksumItems.begin());
}

void FakeEngine::forbid(const std::string& exportName) {
    std::lock_guard lock(mutex_);
    forbidden_.insert(exportName);
}

void FakeEngine::forbidChecksumsAfter(std::optional<std::string_view> item) {
    auto from = checksumItems.begin();
    // The +1 leaves the named item itself callable. Without an item the loop starts at the first
    // one.
    if (item) from = std::find(checksumItems.begin(), checksumItems.end(), *item) + 1;
    for (auto it = from; it < checksumItems.end(); ++it) forbid(std::string("checksum_") + *it);
}

ByteBuffer FakeEngine::makeBuffer(const Bytes& bytes) {
    return allocate(bytes);
}

std::vector<RecordedCall> FakeEngine::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::vector<std::string> FakeEngine::callNames() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> names;
    for (const auto& call : calls_) names.push_back(call.name);
    return names;
}

std::size_t FakeEngine::liveBuffers() const {
    std::lock_guard lock(mutex_);
    return live_.size();
}

std::size_t FakeEngine::badFrees() const {
    std::lock_guard lock(mutex_);
    return badFrees_;
}

int FakeEngine::references(const void* object) const {
    std::lock_guard lock(mutex_);
    return static_cast<const Object*>(object)->references;
}

void* FakeEngine::lastObject() {
    std::lock_guard lock(mutex_);
    // A deque keeps its elements in place when it grows at the end, and objects are never removed.
    // Pointers handed to the bindings therefore stay valid, and references() can still read a
    // count that has dropped to 0.
    return &objects_.back();
}

std::size_t FakeEngine::reclaimLiveBuffers() {
    std::lock_guard lock(mutex_);
    const std::size_t count = live_.size();
    for (const std::uint8_t* data : live_) delete[] data;
    live_.clear();
    return count;
}

// Copies before releasing, since release deletes the memory. The caller must not use the buffer
// afterwards.
Bytes FakeEngine::take(const ByteBuffer& buffer) {
    Bytes bytes;
    if (buffer.data != nullptr) bytes.assign(buffer.data, buffer.data + buffer.len);
    release(buffer);
    return bytes;
}

const HostDelegateVTable* FakeEngine::hostTable() {
    return registeredHostTable;
}
const ViewerDelegateVTable* FakeEngine::viewerTable() {
    return registeredViewerTable;
}

ByteBuffer FakeEngine::allocate(const Bytes& bytes) {
    // Empty buffers share one address that is never entered in live_, so they do not count as live
    // and release accepts them any number of times.
    if (bytes.empty()) return ByteBuffer{0, 0, &placeholder};
    auto* data = new std::uint8_t[bytes.size()];
    std::memcpy(data, bytes.data(), bytes.size());
    std::lock_guard lock(mutex_);
    live_.insert(data);
    return ByteBuffer{bytes.size(), bytes.size(), data};
}

// Frees only a pointer found in live_. A second free of the same buffer, a foreign pointer or a
// length above the capacity adds one to badFrees_ and deletes nothing, so the test process
// survives to report it.
bool FakeEngine::release(const ByteBuffer& buffer) {
    if (buffer.data == &placeholder || (buffer.data == nullptr && buffer.capacity == 0 && buffer.len == 0)) {
        return true;
    }
    std::lock_guard lock(mutex_);
    const auto found = live_.find(buffer.data);
    if (found == live_.end() || buffer.len > buffer.capacity) {
        ++badFrees_;
        return false;
    }
    live_.erase(found);
    delete[] buffer.data;
    return true;
}

void FakeEngine::record(RecordedCall call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
}

void FakeEngine::guard(std::string_view exportName) const {
    bool isForbidden;
    {
        std::lock_guard lock(mutex_);
        isForbidden = forbidden_.contains(exportName);
    }
    if (isForbidden) {
        std::fprintf(stderr, "fake engine: forbidden call of %.*s\n", static_cast<int>(exportName.size()),
                     exportName.data());
        // Ends the process without running destructors or exit handlers, so nothing later can
        // change the exit code.
        std::_Exit(3);
    }
}

void FakeEngine::applyStatus(std::string_view exportName, CallStatus* status) {
    // Copied out under the lock, because allocate below locks the same mutex, which is not
    // recursive.
    ScriptedStatus scripted;
    {
        std::lock_guard lock(mutex_);
        const auto found = statuses_.find(exportName);
        if (found == statuses_.end()) return;
        scripted = found->second;
    }
    status->code = scripted.code;
    if (scripted.errorWithoutData) {
        // Reads the length from error, so a status with errorWithoutData must carry error bytes
        // too.
        status->errorBuf = ByteBuffer{scripted.error->size(), scripted.error->size(), nullptr};
    } else if (scripted.error) {
        // The error buffer now belongs to the caller and counts as live until it is freed.
        status->errorBuf = allocate(*scripted.error);
    }
}

std::optional<Bytes> FakeEngine::bufferAnswer(std::string_view exportName) const {
    std::lock_guard lock(mutex_);
    const auto found = bufferAnswers_.find(exportName);
    if (found == bufferAnswers_.end()) return std::nullopt;
    return found->second;
}

std::uint64_t FakeEngine::numberAnswer(std::string_view exportName) const {
    std::lock_guard lock(mutex_);
    const auto found = numberAnswers_.find(exportName);
    return found == numberAnswers_.end() ? 0 : found->second;
}

// A new object starts with one reference, the one returned to the caller.
void* FakeEngine::construct(std::uint64_t delegate, bool isHost) {
    std::lock_guard lock(mutex_);
    objects_.push_back(Object{1, delegate, isHost});
    return &objects_.back();
}

void FakeEngine::addReference(void* object) {
    std::lock_guard lock(mutex_);
    ++static_cast<Object*>(object)->references;
}

void FakeEngine::dropReference(void* object) {
    // The last drop copies the object and leaves the lock before calling the bindings' free, so a
    // callback that comes back into the engine does not deadlock. With two references the first
    // drop returns early and the second frees the delegate.
    Object gone;
    {
        std::lock_guard lock(mutex_);
        auto* counted = static_cast<Object*>(object);
        if (--counted->references > 0) return;
        gone = *counted;
    }
    if (gone.isHost) {
        registeredHostTable->free(gone.delegate);
    } else {
        registeredViewerTable->free(gone.delegate);
    }
}

std::uint16_t FakeEngine::checksum(std::size_t index) const {
    const std::uint16_t expected = checksumValues[index];
    // An unset brokenChecksum_ equals no index. The cast wraps 65535 to 0, which still differs
    // from the expected value.
    return brokenChecksum_ == index ? static_cast<std::uint16_t>(expected + 1) : expected;
}

}  // namespace ov::bindings::testing
