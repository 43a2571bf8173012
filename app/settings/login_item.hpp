#pragma once

#include <QString>

#include <optional>

namespace ov::app {

// The program's place among the programs started when the user logs in.
class LoginItem {
public:
    virtual ~LoginItem() = default;
    // Whether the program is started at login now.
    virtual bool isEnabled() const = 0;
    // Adds or removes the program. The result is the failure's description
    // for the user; none on success.
    virtual std::optional<QString> registerItem() = 0;
    virtual std::optional<QString> unregisterItem() = 0;
};

}  // namespace ov::app
