/*
 * Writes prefixed lines to one logging category; `noquote` and `nospace` keep Qt from adding
 * quotes or spaces to them.
 */
#include "app/core/log.hpp"

#include <QDebug>
#include <QLoggingCategory>

namespace ov::app {
namespace {

Q_LOGGING_CATEGORY(orvane, "orvane")

}  // namespace

void Logger::info(const QString& message) const {
    qCInfo(orvane).noquote().nospace() << prefix_ << message;
}

void Logger::warning(const QString& message) const {
    qCWarning(orvane).noquote().nospace() << prefix_ << message;
}

}  // namespace ov::app
