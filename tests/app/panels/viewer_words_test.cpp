// The viewer's words on this computer's panels: its label and the names of
// its files are shown without the characters that would turn the panels'
// own words around, break their lines or hide in them, and each is set apart
// from the sentence that holds it.
#include <gtest/gtest.h>

#include <QTextLayout>

#include <ostream>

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

// A label's text on one line.
QString oneLine(const QLabel* label) {
    return label->text().replace(u'\n', u' ');
}

class ViewerWords : public OnlinePanelsTest {
protected:
    void SetUp() override {
        OnlinePanelsTest::SetUp();
        if (HasFatalFailure()) return;
        incoming("s1", hostileLabel);
    }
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
    EXPECT_EQ(oneLine(sharing->titleLabel()), isolated(shownLabel) + u" está viendo este equipo"_s);

    rig.engine().onFilesReceived(HostService::filesFolder().toStdString(), {hostileName});
    rig.engine().onFilesDownloaded({hostileName});
    PanelRig::deliver();
    auto* files = viewOf<ReceivedFilesView>(rig.panels().receivedFiles());
    ASSERT_TRUE(files);
    EXPECT_EQ(oneLine(files->receivedTitle()),
              isolated(shownLabel) + u" te ha enviado «"_s + isolated(shownName) + u"»"_s);
    EXPECT_EQ(oneLine(files->downloadedTitle()),
              isolated(shownLabel) + u" ha descargado «"_s + isolated(shownName) + u"» de este equipo"_s);

    rig.engine().onFilesDownloaded({"informe.pdf", hostileName});
    PanelRig::deliver();
    // Each notice presents the panel again, with a new view in its window.
    files = viewOf<ReceivedFilesView>(rig.panels().receivedFiles());
    ASSERT_TRUE(files);
    EXPECT_EQ(oneLine(files->downloadedTitle()),
              isolated(shownLabel) + u" ha descargado 2 archivos de este equipo"_s);
    EXPECT_EQ(files->downloadedNames()->text(), isolated(u"informe.pdf"_s) + u", "_s + isolated(shownName));
}

// A Hebrew label and an Arabic file name, in the program's two languages.
const std::string hebrewLabel = "שרה כהן";
const std::string arabicName = "تقرير 2024.pdf";

struct RightToLeftCase {
    const char* language;
    QString viewing;        // the sharing panel's title after the label
    QString viewingWord;    // its first word
    QString receivedStart;  // the notice of one file received, between the label and the name
    QString receivedEnd;    // after the name
};

void PrintTo(const RightToLeftCase& c, std::ostream* out) {
    *out << c.language;
}

// Where the start of the character at `index` of `text` (on one line, in
// `label`'s font) is put, laid out as a desktop lays out a text of unknown
// direction: in the direction of its first letter that no isolate holds.
qreal xOf(const QLabel* label, const QString& text, qsizetype index) {
    QTextLayout layout(text, label->font());
    QTextOption option;
    option.setTextDirection(Qt::LayoutDirectionAuto);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(10000);
    layout.endLayout();
    return line.cursorToX(int(index));
}

class RightToLeftWords : public OnlinePanelsTest, public ::testing::WithParamInterface<RightToLeftCase> {
protected:
    void SetUp() override {
        qputenv("LANGUAGE", GetParam().language);
        OnlinePanelsTest::SetUp();
    }
    void TearDown() override { qputenv("LANGUAGE", "es"); }
};

// Each right-to-left name keeps its own direction and leaves the sentence
// around it in the sentence's order: the sentence runs left to right from
// the label on, and its quotation marks stand on either side of the name.
TEST_P(RightToLeftWords, NamesInRightToLeftScriptsLeaveTheSentencesInTheirOrder) {
    const RightToLeftCase& c = GetParam();
    incoming("s1", hebrewLabel);
    rig.host().accept();
    connected(true);
    const auto* sharing = viewOf<SharingView>(rig.panels().sharing());
    ASSERT_TRUE(sharing);
    ASSERT_TRUE(eventually([&] { return !sharing->titleLabel()->text().isEmpty(); }));
    const QString label = isolated(QString::fromStdString(hebrewLabel));
    const QString name = isolated(QString::fromStdString(arabicName));

    const QString viewing = oneLine(sharing->titleLabel());
    EXPECT_EQ(viewing, label + c.viewing);
    EXPECT_FALSE(viewing.isRightToLeft());
    EXPECT_LT(xOf(sharing->titleLabel(), viewing, 1),
              xOf(sharing->titleLabel(), viewing, label.size() + c.viewing.indexOf(c.viewingWord)));
    keep(rig.panels().sharing().window()->grab().toImage(),
         u"sharing-right-to-left-"_s + QString::fromLatin1(c.language));

    rig.engine().onFilesReceived(HostService::filesFolder().toStdString(), {arabicName});
    PanelRig::deliver();
    const auto* files = viewOf<ReceivedFilesView>(rig.panels().receivedFiles());
    ASSERT_TRUE(files);
    const QString received = oneLine(files->receivedTitle());
    EXPECT_EQ(received, label + c.receivedStart + name + c.receivedEnd);
    EXPECT_FALSE(received.isRightToLeft());
    const qsizetype opening = label.size() + c.receivedStart.size() - 1;
    const qsizetype closing = opening + 1 + name.size();
    EXPECT_LT(xOf(files->receivedTitle(), received, 1),
              xOf(files->receivedTitle(), received, label.size() + 1));
    EXPECT_LT(xOf(files->receivedTitle(), received, opening), xOf(files->receivedTitle(), received, closing));
    keep(rig.panels().receivedFiles().window()->grab().toImage(),
         u"received-right-to-left-"_s + QString::fromLatin1(c.language));
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, RightToLeftWords,
                         ::testing::Values(RightToLeftCase{"es", u" está viendo este equipo"_s, u"está"_s,
                                                           u" te ha enviado «"_s, u"»"_s},
                                           RightToLeftCase{"en", u" is viewing this computer"_s, u"is"_s,
                                                           u" sent you “"_s, u"”"_s}),
                         [](const ::testing::TestParamInfo<RightToLeftCase>& info) {
                             return std::string(info.param.language);
                         });

}  // namespace
}  // namespace ov::app::testing
