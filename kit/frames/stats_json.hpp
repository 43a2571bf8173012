#pragma once

#include <QJsonObject>

#include <optional>

#include "kit/frames/latency_stats.hpp"

// The keyed form of the statistics records: one key per field, named as the
// field ("fps", "mbps", "avgFrameKB", ..., each summary a nested record with
// "avg", "p50", "p95", "max"). Reading needs every key, ignores unknown ones
// and refuses a count that is not a whole number.
namespace ov::kit {

QJsonObject toJson(const LatencySummary& summary);
QJsonObject toJson(const StatsSnapshot& snapshot);

std::optional<LatencySummary> latencySummaryFromJson(const QJsonObject& object);
std::optional<StatsSnapshot> statsSnapshotFromJson(const QJsonObject& object);

}  // namespace ov::kit
