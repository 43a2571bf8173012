#include "app/settings/build_info.hpp"

namespace ov::app {
namespace {

std::optional<QString> compiledText(const char* value) {
    if (value[0] == '\0') return std::nullopt;
    return QString::fromUtf8(value);
}

}  // namespace

BuildInfo BuildInfo::current() {
    BuildInfo info;
    // A build number is given only when a release is packaged; without it
    // this is a development build and its version is not a release's.
    info.build = compiledText(ORVANE_BUILD_NUMBER);
    if (info.build) info.shortVersion = compiledText(ORVANE_SHORT_VERSION);
    if (const auto feed = compiledText(ORVANE_UPDATE_FEED)) info.feedAddress = QUrl(*feed);
    return info;
}

QString BuildInfo::programVersion() {
    return QString::fromUtf8(ORVANE_SHORT_VERSION);
}

}  // namespace ov::app
