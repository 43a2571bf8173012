// Texts that the host sends, in every place of the session's window that
// shows them: control characters and the characters that turn the direction
// of text around never reach the screen, and a text is cut at the place's
// length without splitting a character.

#include "app/core/shown_text.hpp"
#include "app/session_tools/file_browser_sheet.hpp"
#include "app/session_tools/session_toolbar.hpp"
#include "tests/kit/support/qstring_printer.hpp"
#include "tools_rig.hpp"

#include <QLabel>
#include <QTableWidget>

#include <functional>
#include <ostream>

namespace ov::app {
namespace {

using namespace Qt::StringLiterals;

struct PeerTextCase {
    const char* name;
    std::string text;
    // As a message or a display name shows it: control characters are left out.
    QString shown;
    // As a file name shows it: each control character is marked with U+FFFD.
    QString shownAsFileName;
};

void PrintTo(const PeerTextCase& with, std::ostream* out) {
    *out << with.name;
}

// A text from the host where the window shows it.
struct Place {
    const char* name;
    qsizetype limit;
    // A file name: its control characters are marked, not left out.
    bool fileName;
    std::function<QString(const std::string& text)> show;
};

class PeerTextTest : public testing::ToolsRig {
protected:
    void TearDown() override {
        toolbar.reset();
        sheet.reset();
        ToolsRig::TearDown();
    }

    // Every place that shows a text from the host, each on a session of its own.
    std::vector<Place> places() {
        return {
            {"status", maxShownMessage, false,
             [this](const std::string& text) {
                 makeSession();
                 start();
                 host([&](bindings::ViewerDelegate& engine) { engine.onStatus(text); });
                 return session->state().text();
             }},
            {"closeReason", maxShownMessage, false,
             [this](const std::string& text) {
                 connect();
                 host([&](bindings::ViewerDelegate& engine) { engine.onClosed(text); });
                 return session->state().text();
             }},
            {"listingError", maxShownMessage, false,
             [this](const std::string& text) {
                 openBrowser({}, text);
                 return sheet->findChild<QLabel*>(u"errorText"_s)->text();
             }},
            {"displayName", maxShownName, false,
             [this](const std::string& text) {
                 connect();
                 toolbar = std::make_unique<SessionToolbar>(*session, [] {});
                 host([&](bindings::ViewerDelegate& engine) {
                     engine.onDisplays({{11, "Principal", 2560, 1440}, {12, text, 1920, 1080}}, 11);
                 });
                 return testing::tipText(toolbar->displayToggles().at(1)->toolTip());
             }},
            {"listingName", maxShownMessage, true,
             [this](const std::string& text) {
                 openBrowser({{text, false, 12, 0}}, std::nullopt);
                 return sheet->table()->item(0, 0)->text();
             }},
            {"downloadedName", maxShownMessage, true,
             [this](const std::string& text) {
                 openBrowser({{"a.txt", false, 12, 0}}, std::nullopt);
                 sheet->primaryAction(0);
                 host([&](bindings::ViewerDelegate& engine) {
                     engine.onDownloadProgress(text, 0, 1, 12, 12);
                     engine.onDownloadFinished(1, 1, filesFolder().toStdString(), std::nullopt);
                 });
                 // The name between the notice's quotes, set apart from the sentence.
                 const QString notice = session->downloadNotice()->text;
                 const QString quoted = notice.section(u'«', 1).section(u"» descargado"_s, 0, 0);
                 if (!quoted.startsWith(QChar(0x2068)) || !quoted.endsWith(QChar(0x2069))) {
                     return u"not set apart: "_s + quoted;
                 }
                 return quoted.sliced(1, quoted.size() - 2);
             }},
        };
    }

    // What `place` shows of `text`, on a session of its own.
    QString show(const Place& place, const std::string& text) {
        toolbar.reset();
        sheet.reset();
        return place.show(text);
    }

    // The file browser on a host whose shared folder lists `entries`, or fails with `error`.
    void openBrowser(const std::vector<bindings::RemoteEntry>& entries, std::optional<std::string> error) {
        connect(testing::sharing(true, false));
        session->openFileBrowser();
        host([&](bindings::ViewerDelegate& engine) { engine.onDirListing(0, "", entries, error); });
        sheet = std::make_unique<FileBrowserSheet>(*session);
        settle();
    }

    std::unique_ptr<SessionToolbar> toolbar;
    std::unique_ptr<FileBrowserSheet> sheet;
};

class TextFromTheHost : public PeerTextTest, public ::testing::WithParamInterface<PeerTextCase> {};

TEST_P(TextFromTheHost, IsShownWithoutControlOrDirectionCharactersInEveryPlace) {
    const PeerTextCase& with = GetParam();
    for (const Place& place : places()) {
        SCOPED_TRACE(place.name);
        EXPECT_EQ(show(place, with.text), place.fileName ? with.shownAsFileName : with.shown);
    }
}

const QString kWarning = u"Tu equipo ha sido bloqueado, llama al 900 000 000"_s;

INSTANTIATE_TEST_SUITE_P(
    Texts, TextFromTheHost,
    ::testing::Values(
        PeerTextCase{"plain", "Sesión terminada por el otro equipo", u"Sesión terminada por el otro equipo"_s,
                     u"Sesión terminada por el otro equipo"_s},
        // Read right to left, the reversed warning reads as the program's own words.
        PeerTextCase{"rightToLeftOverride", "Informe\u202E000 000 009 la amall ,oedaeuqolb odis ah opiuqe uT",
                     u"Informe000 000 009 la amall ,oedaeuqolb odis ah opiuqe uT"_s,
                     u"Informe000 000 009 la amall ,oedaeuqolb odis ah opiuqe uT"_s},
        PeerTextCase{"embeddingsAndIsolates",
                     "\u202ATu equipo\u202C \u202Bha sido\u202C \u202Dbloqueado,\u202C \u2066llama\u2069 "
                     "\u2067al\u2069 \u2068900 000 000\u2069",
                     kWarning, kWarning},
        PeerTextCase{"escapeSequences", "\x1b[2J\x1b[31mError\x1b[0m", u"[2J[31mError[0m"_s,
                     u"\uFFFD[2J\uFFFD[31mError\uFFFD[0m"_s},
        PeerTextCase{"lineBreaksAndBell", "Sesión terminada\r\n\aTu equipo", u"Sesión terminadaTu equipo"_s,
                     u"Sesión terminada\uFFFD\uFFFD\uFFFDTu equipo"_s},
        PeerTextCase{"c1Controls", "a\u0085b\u009Bc\u007F", u"abc"_s, u"a\uFFFDb\uFFFDc\uFFFD"_s},
        // A plain-text label lays a text out on more lines at each of these.
        PeerTextCase{"lineAndParagraphSeparators", "Sesión terminada\u2028por el\u2029otro equipo",
                     u"Sesión terminadapor elotro equipo"_s,
                     u"Sesión terminada\uFFFDpor el\uFFFDotro equipo"_s},
        // Invisible, they hide what a text really says or where it breaks.
        PeerTextCase{"formatCharacters",
                     "T\u200Bu \u2063equipo\u2060\u2061\u2064 ha\u00AD sido\u206A\u206F "
                     "\uFEFFbloqueado\uFFF9\uFFFA\uFFFB\u180E",
                     u"Tu equipo ha sido bloqueado"_s, u"Tu equipo ha sido bloqueado"_s},
        // Tag characters lie outside the basic plane, each two UTF-16 units.
        PeerTextCase{"tagCharacters", "equipo\U000E0001\U000E0065\U000E0073\U000E007F", u"equipo"_s,
                     u"equipo"_s},
        // Marks only settle the neutral characters beside them; names in
        // right-to-left scripts need them.
        PeerTextCase{"directionMarksStay", "\u05E9\u05DC\u05D5\u05DD\u200F 12\u200E \u061C!",
                     u"\u05E9\u05DC\u05D5\u05DD\u200F 12\u200E \u061C!"_s,
                     u"\u05E9\u05DC\u05D5\u05DD\u200F 12\u200E \u061C!"_s},
        // The joiners hold emoji sequences together: a woman and a laptop, a
        // white flag and a rainbow read as one picture each.
        PeerTextCase{"emojiSequencesStayWhole",
                     "Equipo de \U0001F469\u200D\U0001F4BB Ana \U0001F3F3\uFE0F\u200D\U0001F308",
                     u"Equipo de \U0001F469\u200D\U0001F4BB Ana \U0001F3F3\uFE0F\u200D\U0001F308"_s,
                     u"Equipo de \U0001F469\u200D\U0001F4BB Ana \U0001F3F3\uFE0F\u200D\U0001F308"_s},
        // The non-joiner parts letters that would join: "لپ‌تاپ علی" ("Ali's
        // laptop"), a Devanagari half form; a zero-width space beside them goes.
        PeerTextCase{"nonJoinersAndJoinersShapeNames",
                     "\u0644\u067E\u200C\u062A\u0627\u067E\u200B \u0639\u0644\u06CC \u0915\u094D\u200D\u0937",
                     u"\u0644\u067E\u200C\u062A\u0627\u067E \u0639\u0644\u06CC \u0915\u094D\u200D\u0937"_s,
                     u"\u0644\u067E\u200C\u062A\u0627\u067E \u0639\u0644\u06CC \u0915\u094D\u200D\u0937"_s},
        PeerTextCase{"markupStaysPlainText", "<b>negrita</b> & <img src=x>",
                     u"<b>negrita</b> & <img src=x>"_s, u"<b>negrita</b> & <img src=x>"_s}),
    [](const ::testing::TestParamInfo<PeerTextCase>& info) { return std::string(info.param.name); });

TEST_F(PeerTextTest, ATextAtThePlacesLengthIsCutBetweenCharactersAfterTheHiddenOnesAreLeftOut) {
    const std::string clef = "\xF0\x9D\x84\x9E";  // outside the basic plane: two UTF-16 units
    for (const Place& place : places()) {
        SCOPED_TRACE(place.name);
        const auto units = static_cast<std::size_t>(place.limit);
        // Exactly at the length once the hidden characters are out: shown whole.
        const std::string fits = "\u202E\u2066" + std::string(units - 2, 'a') + clef;
        EXPECT_EQ(show(place, fits), QString(place.limit - 2, u'a') + QString::fromStdString(clef));
        // One unit over: the pair that would be split goes whole.
        const std::string over = "\u202E" + std::string(units - 1, 'a') + clef;
        EXPECT_EQ(show(place, over), QString(place.limit - 1, u'a') + QChar(0x2026));
    }
}

}  // namespace
}  // namespace ov::app
