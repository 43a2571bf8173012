#pragma once

#include <QString>
#include <QUrl>

#include <optional>

#include "app/settings/update_feed.hpp"

namespace ov::app {

// What this copy of the program knows about itself, fixed when it was built.
// A packaged build carries its release version and build number and may name
// the feed that announces new versions; a development build carries neither.
struct BuildInfo {
    // The release's version: only a packaged build has one.
    std::optional<QString> shortVersion;
    std::optional<QString> build;
    std::optional<QUrl> feedAddress;
    // The key the feed's announcements must be signed with.
    QByteArray feedKey = builtInUpdateKey();

    // The values compiled into this program.
    static BuildInfo current();
    // The program's version as it was built, released or not ("0.1.0").
    static QString programVersion();
};

}  // namespace ov::app
