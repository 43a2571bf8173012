#pragma once

#include <QString>

namespace ov::app {

// A release as the update feed and the running program name it: a version of
// dotted decimal numbers ("2.10.1") and a decimal build number ("45").
struct Release {
    QString version;
    QString build;
};

// Whether `offered` is a later release than `running`: versions compare
// number by number (missing trailing numbers count as 0, so 2.1 equals
// 2.1.0), then builds as numbers. A version or build not in that form (a
// development build's "dev") is never later, nor earlier.
bool isLaterRelease(const Release& offered, const Release& running);

}  // namespace ov::app
