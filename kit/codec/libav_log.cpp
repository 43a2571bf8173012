#include "kit/codec/libav_log.hpp"

extern "C" {
#include <libavutil/log.h>
}

#include <QLoggingCategory>
#include <algorithm>
#include <cstdarg>
#include <string_view>

namespace ov::kit {

namespace {

Q_LOGGING_CATEGORY(libavLog, "orvane")

// Whether the next message on this thread starts a line, so gets libav's context in front.
thread_local int startsLine = 1;

void toKitLog(void* context, int level, const char* format, va_list arguments) {
    // The bits above the lowest eight carry a colour, not a level.
    if ((level & 0xFF) > std::min(AV_LOG_WARNING, av_log_get_level())) return;
    char line[1024] = {};
    av_log_format_line2(context, level, format, arguments, line, sizeof line, &startsLine);
    std::string_view text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    if (text.empty()) return;
    qCWarning(libavLog).noquote().nospace()
        << "Orvane codec: " << QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

void routeLibavLog() {
    [[maybe_unused]] static const bool routed = [] {
        av_log_set_callback(toKitLog);
        return true;
    }();
}

namespace {

// Libav speaks before the first encoder or decoder exists too (a converter's
// set-up, a look for an encoder): routed as this code is loaded, before the
// program's main runs.
[[maybe_unused]] const bool routedAtLoad = (routeLibavLog(), true);

}  // namespace

}  // namespace ov::kit
