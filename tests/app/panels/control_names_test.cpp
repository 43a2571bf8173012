// Every control a panel shows has a name that a screen reader reads out,
// icon-only buttons and toggles included.
#include <QAbstractButton>
#include <QAccessible>
#include <QDir>

#include <gtest/gtest.h>

#include "tests/app/panels/panel_rig.hpp"

namespace ov::app::testing {
namespace {

// The buttons and toggles shown in `panel`'s window that a screen reader
// finds no name for, by their class.
std::string unnamedControls(const FloatingPanel& panel) {
    QStringList unnamed;
    if (!panel.window()) return "no window";
    for (QAbstractButton* control : panel.window()->findChildren<QAbstractButton*>()) {
        if (!control->isVisibleTo(panel.window())) continue;
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
        if (!accessible || accessible->text(QAccessible::Name).trimmed().isEmpty())
            unnamed << QString::fromUtf8(control->metaObject()->className());
    }
    return unnamed.join(u' ').toStdString();
}

class PanelControlNames : public OnlinePanelsTest {};

TEST_F(PanelControlNames, EveryShownButtonAndToggleOfEachPanelHasAName) {
    incoming("s1", "ana@ejemplo.com");
    ASSERT_TRUE(rig.panels().incoming().isVisible());
    EXPECT_EQ(unnamedControls(rig.panels().incoming()), "");

    rig.host().accept();
    connected(true);
    ASSERT_TRUE(rig.panels().sharing().isVisible());
    EXPECT_EQ(unnamedControls(rig.panels().sharing()), "");
    // The control toggle is named by what it does, in either state.
    rig.host().setAllowControl(false);
    ASSERT_TRUE(eventually([&] { return !rig.host().allowControl(); }));
    PanelRig::deliver();
    EXPECT_EQ(unnamedControls(rig.panels().sharing()), "");

    ASSERT_TRUE(QDir().mkpath(HostService::filesFolder()));
    rig.engine().onFilesReceived(HostService::filesFolder().toStdString(), {"informe.pdf"});
    rig.engine().onFilesDownloaded({"presupuesto.pdf"});
    PanelRig::deliver();
    ASSERT_TRUE(rig.panels().receivedFiles().isVisible());
    EXPECT_EQ(unnamedControls(rig.panels().receivedFiles()), "");
}

}  // namespace
}  // namespace ov::app::testing
