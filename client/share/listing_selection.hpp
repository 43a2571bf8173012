#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "client/share/lower_case.hpp"
#include "proto/messages/types.hpp"

namespace ov::client::share {

// What reading a folder tells of an entry before it is looked up.
enum class ReportedType : std::uint8_t { Folder, File, Unknown };

// What the entry named so turns out to be once looked up (links followed):
// its listed entry, or nothing when it is not listed.
using LookUp = std::function<std::optional<proto::RemoteEntry>(const std::string& name)>;

// The first `limit` entries of a folder in listing order (folders first, then
// by the Unicode lower-case name as UTF-8 bytes, then by the name's bytes),
// chosen while the folder is read: only the best `limit` names so far are
// kept, and a name is looked up only when its type is unknown or when it is
// kept to the end. A folder whose entries report their type therefore costs
// at most `limit` look-ups and names, whatever it holds. Entries that
// disappear while the folder is read may leave the answer as many short.
class ListingSelection {
public:
    ListingSelection(std::size_t limit, LookUp look_up);

    // A name read from the folder, with the type the folder reported.
    void offer(std::string name, ReportedType type);

    // The names kept, looked up and in listing order.
    std::vector<proto::RemoteEntry> take() &&;

private:
    struct Kept {
        bool folder;  // as reported until looked up
        std::string lower;
        std::string name;
        std::optional<proto::RemoteEntry> entry;  // once looked up
    };

    static bool ranks_before(const Kept& a, const Kept& b);

    std::size_t limit_;
    LookUp look_up_;
    LowerCase lower_case_;
    // A heap whose top is the name that ranks last.
    std::vector<Kept> kept_;
};

}  // namespace ov::client::share
