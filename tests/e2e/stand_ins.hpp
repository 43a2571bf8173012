#pragma once

#include <QString>

#include <optional>

#include "tests/e2e/program.hpp"

namespace ov::testing {

// The stand-ins of the web service and the signalling server on 127.0.0.1,
// started the way scripts/run starts them; their keys live in `folder`.
class StandIns {
public:
    explicit StandIns(const QString& folder);

    // The web service's address, the one a program's settings name.
    const QString& url() const { return url_; }
    // The next sign-in code the web service mails, to whichever address.
    QString nextCode();

private:
    std::optional<Program> signal_;
    std::optional<Program> web_;
    QString url_;
};

}  // namespace ov::testing
