#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace ov::app {

// What this copy of the program knows about itself, fixed when it was built.
// A packaged build carries its release version and build number and may name
// the feed that announces new versions; a development build carries neither.
struct BuildInfo {
    std::optional<QString> shortVersion;
    std::optional<QString> build;
    std::optional<QUrl> feedAddress;

    // The values compiled into this program.
    static BuildInfo current();
};

}  // namespace ov::app
