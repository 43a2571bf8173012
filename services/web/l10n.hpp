#pragma once

#include <QCoreApplication>
#include <QString>

// The one place where the web client reaches the application's localisation.
// The Spanish texts are the keys: a text without an entry is shown unchanged.
namespace ov::services {

inline QString L(const QString& text) {
    return QCoreApplication::translate("Orvane", text.toUtf8().constData());
}

}  // namespace ov::services
