#pragma once

#include <QString>
#include <QUrl>

#include <optional>

#include "app/settings/update_feed.hpp"

namespace ov::app {

// What this copy of the program knows about itself, fixed when it was built.
// Every build carries the program's version ("0.1.0"); a packaged build also
// carries its build number and may name the feed that announces new versions.
struct BuildInfo {
    std::optional<QString> shortVersion;
    // Only a packaged build has one.
    std::optional<QString> build;
    std::optional<QUrl> feedAddress;
    // The key the feed's announcements must be signed with.
    QByteArray feedKey = builtInUpdateKey();

    // The values compiled into this program.
    static BuildInfo current();

    // The version alone, as this computer registers with it: "dev" stands in
    // when the build does not carry one.
    QString versionText() const;
};

}  // namespace ov::app
