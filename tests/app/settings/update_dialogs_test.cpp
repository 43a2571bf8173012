// The windows that tell the user about a check: what the feed or the
// network said is shown as the text it is, never as markup.
#include "app/settings/update_dialogs.hpp"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace ov::app {
namespace {

// Holds a tag and a link, so a label that interpreted it would show bold text and something to
// click.
const QString markup = QStringLiteral("<b>Nueva</b> <a href=\"https://elsewhere.example/\">descarga</a>");

struct ShownDetailsCase {
    const char* name;
    // Opens one window with markup as its details.
    std::function<void(UpdateDialogs&)> show;
};

// GoogleTest finds this by argument type, so it must share the struct's namespace; otherwise a
// failure would print the parameter as raw bytes.
void PrintTo(const ShownDetailsCase& c, std::ostream* out) {
    *out << c.name;
}

class UpdateDialogsTest : public ::testing::TestWithParam<ShownDetailsCase> {
protected:
    void TearDown() override {
        // The cast gives null for other windows, and deleting null does nothing. The test searches
        // all top-level windows, so a box left behind could be mistaken for the next one.
        for (QWidget* window : QApplication::topLevelWidgets()) delete qobject_cast<QMessageBox*>(window);
    }
};

TEST_P(UpdateDialogsTest, TheDetailsAreShownAsPlainText) {
    UpdateDialogs dialogs;
    GetParam().show(dialogs);
    QMessageBox* box = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* found = qobject_cast<QMessageBox*>(window)) box = found;
    }
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->informativeText(), markup);
    int shown = 0;
    // The property above only returns the text that was set; how it is drawn depends on the label
    // inside the box.
    for (const QLabel* label : box->findChildren<QLabel*>()) {
        if (label->text() != markup) continue;
        ++shown;
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    }
    // Without this count the loop would pass when no label matched.
    EXPECT_EQ(shown, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, UpdateDialogsTest,
    ::testing::Values(
        ShownDetailsCase{"offer",
                         [](UpdateDialogs& dialogs) {
                             dialogs.offer(
                                 {.release = {.version = QStringLiteral("2.2"), .build = QStringLiteral("1")},
                                  .page = QUrl(QStringLiteral("https://orvane.example/")),
                                  .notes = markup});
                         }},
        ShownDetailsCase{"failure", [](UpdateDialogs& dialogs) { dialogs.checkFailed(markup); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ov::app
