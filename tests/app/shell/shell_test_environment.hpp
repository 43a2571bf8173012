#pragma once

#include <QDir>
#include <QPixmap>
#include <QString>
#include <QWidget>

namespace ov::app::testing {

class DesktopSession;

// The test process's desktop.
DesktopSession& desktop();

// Keeps `widget`'s picture as screenshots/<name>.png in the test's build
// folder and gives it.
inline QPixmap keepScreenshot(QWidget& widget, const QString& name) {
    const QPixmap picture = widget.grab();
    QDir here;
    here.mkpath(QStringLiteral("screenshots"));
    picture.save(here.filePath(QStringLiteral("screenshots/%1.png").arg(name)));
    return picture;
}

}  // namespace ov::app::testing
