/*
 * Decides whether a file may be received by testing the folder setting, then control permission,
 * then size, so the first failing test picks the refusal given.
 */
#include "client/host/file_check.hpp"

#include "client/host/delegate_call.hpp"
#include "client/token/blank_text.hpp"

namespace ov::client {

Result<std::uint64_t, files::Refusal> file_check(Shared& shared, bool direct,
                                                 std::optional<std::uint64_t> size) {
    const std::optional<std::string> folder =
        call_delegate("incoming_files_folder", [&] { return shared.delegate->incoming_files_folder(); });
    if (!folder || is_blank(*folder)) {
        return files::refusal(proto::FileRefusal::Disabled);
    }
    if (!shared.control_allowed) {
        return files::refusal(proto::FileRefusal::NoControl);
    }
    const std::uint64_t limit = direct ? direct_file_limit : relayed_file_limit;
    // An unknown size skips this test; on a relayed connection 104857600 bytes pass and 104857601
    // are refused.
    if (size && *size > limit) return files::refusal(proto::FileRefusal::TooLarge);
    return limit;
}

}  // namespace ov::client
