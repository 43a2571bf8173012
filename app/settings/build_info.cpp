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
    info.shortVersion = compiledText(ORVANE_SHORT_VERSION);
    // A build number is given only when a release is packaged.
    info.build = compiledText(ORVANE_BUILD_NUMBER);
    if (const auto feed = compiledText(ORVANE_UPDATE_FEED)) info.feedAddress = QUrl(*feed);
    return info;
}

QString BuildInfo::versionText() const {
    return shortVersion.value_or(QStringLiteral("dev"));
}

}  // namespace ov::app
