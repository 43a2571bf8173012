#pragma once

#include <memory>
#include <string>

struct UCaseMap;

namespace ov::client::share {

// Lower-cases UTF-8 text with the root locale's full case mapping; text it
// cannot map comes back unchanged.
class LowerCase {
public:
    LowerCase();

    std::string operator()(const std::string& text) const;

private:
    struct Closer {
        void operator()(UCaseMap* map) const;
    };
    std::unique_ptr<UCaseMap, Closer> map_;
};

}  // namespace ov::client::share
