/*
 * Shows the widget and runs pending events before grabbing it; a missing folder or an empty
 * picture records a failure and leaves this function, not the calling test.
 */
#include "screenshots.hpp"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QWidget>

#include <gtest/gtest.h>

namespace ov::app::testing {

void keepScreenshot(QWidget& widget, const QString& name) {
    widget.show();
    QApplication::processEvents();
    const QDir folder(QStringLiteral(OV_TOOLS_ARTEFACT_DIR));
    ASSERT_TRUE(folder.mkpath(QStringLiteral(".")));
    const QPixmap picture = widget.grab();
    ASSERT_FALSE(picture.isNull());
    EXPECT_TRUE(picture.save(folder.filePath(name + QStringLiteral(".png"))));
}

}  // namespace ov::app::testing
