// The viewer's words on this computer's panels: its label and the names of
// its files are shown without the characters that would turn the panels'
// own words around, break their lines or hide in them.
#include <gtest/gtest.h>

#include "app/panels/incoming_view.hpp"
#include "app/panels/received_files_view.hpp"
#include "app/panels/sharing_view.hpp"
#include "tests/app/panels/panel_rig.hpp"

namespace ov::app::testing {
namespace {

using namespace Qt::StringLiterals;

// Read right to left after its override, it ends in "equipo bloqueado".
const std::string hostileLabel = "Ana\u202Eodaeuqolb opiuqe";
const QString shownLabel = u"Anaodaeuqolb opiuqe"_s;
// A file name with an override, a line separator and invisible characters in it.
const std::string hostileName = "fac\u200Btura\u2028\u202Efdp.exe\uFEFF";
const QString shownName = u"factura\uFFFDfdp.exe"_s;

class ViewerWords : public OnlinePanelsTest {
protected:
    void SetUp() override {
        OnlinePanelsTest::SetUp();
        if (HasFatalFailure()) return;
        incoming("s1", hostileLabel);
    }

    // A label's text on one line.
    static QString oneLine(const QLabel* label) { return label->text().replace(u'\n', u' '); }
};

TEST_F(ViewerWords, TheRequestShowsTheLabelWithoutItsDirectionCharacters) {
    const auto* view = viewOf<IncomingView>(rig.panels().incoming());
    ASSERT_TRUE(view);
    EXPECT_EQ(view->nameLabel()->text(), shownLabel);
}

TEST_F(ViewerWords, TheSharingPanelAndTheFileNoticesShowTheLabelAndNamesCleaned) {
    rig.host().accept();
    connected(true);
    const auto* sharing = viewOf<SharingView>(rig.panels().sharing());
    ASSERT_TRUE(sharing);
    ASSERT_TRUE(eventually([&] { return !sharing->titleLabel()->text().isEmpty(); }));
    EXPECT_EQ(oneLine(sharing->titleLabel()), shownLabel + u" está viendo este equipo"_s);

    rig.engine().onFilesReceived(HostService::filesFolder().toStdString(), {hostileName});
    rig.engine().onFilesDownloaded({hostileName});
    PanelRig::deliver();
    auto* files = viewOf<ReceivedFilesView>(rig.panels().receivedFiles());
    ASSERT_TRUE(files);
    EXPECT_EQ(oneLine(files->receivedTitle()), shownLabel + u" te ha enviado «"_s + shownName + u"»"_s);
    EXPECT_EQ(oneLine(files->downloadedTitle()),
              shownLabel + u" ha descargado «"_s + shownName + u"» de este equipo"_s);

    rig.engine().onFilesDownloaded({"informe.pdf", hostileName});
    PanelRig::deliver();
    // Each notice presents the panel again, with a new view in its window.
    files = viewOf<ReceivedFilesView>(rig.panels().receivedFiles());
    ASSERT_TRUE(files);
    EXPECT_EQ(oneLine(files->downloadedTitle()), shownLabel + u" ha descargado 2 archivos de este equipo"_s);
    EXPECT_EQ(files->downloadedNames()->text(), u"informe.pdf, "_s + shownName);
}

}  // namespace
}  // namespace ov::app::testing
