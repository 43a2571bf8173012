/*
 * Writes statistics records as JSON objects and reads them back strictly. Reading goes through
 * helpers that each check one key and report failure as false, so a record is handed out only when
 * all its keys were good. A nested summary uses the same conversion as one standing alone, in both
 * directions.
 */
#include "kit/frames/stats_json.hpp"

#include <cmath>

namespace ov::kit {

namespace {

bool readNumber(const QJsonObject& object, QLatin1StringView key, double& out) {
    const QJsonValue value = object.value(key);
    // A missing key gives an undefined value, so absence and a wrong type fail alike, and `out`
    // keeps what it held.
    if (!value.isDouble()) return false;
    out = value.toDouble();
    return true;
}

bool readWhole(const QJsonObject& object, QLatin1StringView key, std::int64_t& out) {
    double number = 0;
    // 2^63 is the first double past the range of int64.
    if (!readNumber(object, key, number) || std::trunc(number) != number ||
        std::fabs(number) >= 9223372036854775808.0) {
        return false;
    }
    // The range check must come before this cast, since converting a double that does not fit the
    // integer type is undefined.
    out = static_cast<std::int64_t>(number);
    return true;
}

bool readSummary(const QJsonObject& object, QLatin1StringView key, LatencySummary& out) {
    const QJsonValue value = object.value(key);
    if (!value.isObject()) return false;
    const auto summary = latencySummaryFromJson(value.toObject());
    if (!summary) return false;
    out = *summary;
    return true;
}

}  // namespace

QJsonObject toJson(const LatencySummary& s) {
    return {{"avg", s.avg}, {"p50", s.p50}, {"p95", s.p95}, {"max", s.max}};
}

QJsonObject toJson(const StatsSnapshot& s) {
    return {{"fps", s.fps},
            {"mbps", s.mbps},
            {"avgFrameKB", s.avgFrameKB},
            {"keyframes", static_cast<qint64>(s.keyframes)},
            {"dropped", static_cast<qint64>(s.dropped)},
            {"capture", toJson(s.capture)},
            {"encode", toJson(s.encode)},
            {"decode", toJson(s.decode)},
            {"total", toJson(s.total)},
            {"width", static_cast<qint64>(s.width)},
            {"height", static_cast<qint64>(s.height)}};
}

std::optional<LatencySummary> latencySummaryFromJson(const QJsonObject& object) {
    LatencySummary s;
    if (!readNumber(object, QLatin1StringView("avg"), s.avg) ||
        !readNumber(object, QLatin1StringView("p50"), s.p50) ||
        !readNumber(object, QLatin1StringView("p95"), s.p95) ||
        !readNumber(object, QLatin1StringView("max"), s.max)) {
        return std::nullopt;
    }
    return s;
}

std::optional<StatsSnapshot> statsSnapshotFromJson(const QJsonObject& object) {
    using K = QLatin1StringView;
    StatsSnapshot s;
    // The chain stops at the first bad key and leaves `s` partly filled, which is why the whole
    // record is then dropped.
    const bool complete =
        readNumber(object, K("fps"), s.fps) && readNumber(object, K("mbps"), s.mbps) &&
        readNumber(object, K("avgFrameKB"), s.avgFrameKB) && readWhole(object, K("keyframes"), s.keyframes) &&
        readWhole(object, K("dropped"), s.dropped) && readSummary(object, K("capture"), s.capture) &&
        readSummary(object, K("encode"), s.encode) && readSummary(object, K("decode"), s.decode) &&
        readSummary(object, K("total"), s.total) && readWhole(object, K("width"), s.width) &&
        readWhole(object, K("height"), s.height);
    if (!complete) return std::nullopt;
    return s;
}

}  // namespace ov::kit
