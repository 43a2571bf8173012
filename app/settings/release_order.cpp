#include "app/settings/release_order.hpp"

#include <QList>

#include <algorithm>
#include <optional>

namespace ov::app {
namespace {

// The numbers of a dotted decimal text; none unless every part is a
// non-empty run of ASCII digits that fits 64 bits.
std::optional<QList<quint64>> dottedNumbers(const QString& text) {
    QList<quint64> numbers;
    for (const QStringView part : QStringView(text).split(u'.')) {
        if (part.isEmpty() ||
            !std::all_of(part.begin(), part.end(), [](QChar c) { return c >= u'0' && c <= u'9'; })) {
            return std::nullopt;
        }
        bool fits = false;
        numbers.append(part.toULongLong(&fits));
        if (!fits) return std::nullopt;
    }
    return numbers;
}

// Negative, zero or positive as `a` is below, equal to or above `b`.
int compareNumbers(QList<quint64> a, QList<quint64> b) {
    const qsizetype length = std::max(a.size(), b.size());
    a.resize(length, 0);
    b.resize(length, 0);
    const auto order = std::lexicographical_compare_three_way(a.begin(), a.end(), b.begin(), b.end());
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

}  // namespace

bool isLaterRelease(const Release& offered, const Release& running) {
    const auto offeredVersion = dottedNumbers(offered.version);
    const auto runningVersion = dottedNumbers(running.version);
    const auto offeredBuild = dottedNumbers(offered.build);
    const auto runningBuild = dottedNumbers(running.build);
    if (!offeredVersion || !runningVersion || !offeredBuild || !runningBuild) return false;
    if (offeredBuild->size() != 1 || runningBuild->size() != 1) return false;
    const int byVersion = compareNumbers(*offeredVersion, *runningVersion);
    if (byVersion != 0) return byVersion > 0;
    return offeredBuild->front() > runningBuild->front();
}

}  // namespace ov::app
