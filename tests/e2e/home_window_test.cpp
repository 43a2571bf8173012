// The host's home window as a user on a Linux desktop meets it: brought back
// by a click on the tray item, and wholly in English for a user who prefers it.
#include <QRegularExpression>

#include "testing/process/child_process.hpp"
#include "tests/e2e/two_programs.hpp"

namespace ov::testing {
namespace {

using namespace std::chrono_literals;

// Clicks the tray item as a desktop's tray passes a click on: Activate on
// the bus, given as long as a busy program takes to answer.
bool clickTrayItem(const QString& item) {
    return outputOf({.argv = {"gdbus", "call", "--session", "-d", item.toStdString(), "-o",
                              "/StatusNotifierItem", "-m", "org.kde.StatusNotifierItem.Activate", "0", "0"}},
                    20s)
        .has_value();
}

class HomeWindow : public TwoPrograms {
protected:
    // The host's shown home window, once it shows.
    std::optional<TopLevel> shownHome(std::chrono::milliseconds limit) const {
        return waitFor<TopLevel>(limit, [&]() -> std::optional<TopLevel> {
            for (const auto& window : shownWindowsOf(*host_)) {
                if (window.title == "Orvane") return window;
            }
            return std::nullopt;
        });
    }
};

TEST_F(HomeWindow, ClickingTheTrayItemBringsTheClosedHomeWindowBack) {
    ASSERT_NO_FATAL_FAILURE(startHost());
    const auto home = shownHome(20s);
    ASSERT_TRUE(home) << "the host's home window did not show";
    desk_->askToClose(home->id);
    const bool closed = waitFor<bool>(10s, [&]() -> std::optional<bool> {
                            if (shownHome(0ms)) return std::nullopt;
                            return true;
                        }).has_value();
    ASSERT_TRUE(closed) << "the home window stayed";

    ASSERT_TRUE(clickTrayItem(hostTrayItem_));
    const auto back = shownHome(10s);
    keepScreenshot(screen_, QStringLiteral("home-after-tray-click"));
    ASSERT_TRUE(back) << "a click on the tray item left the home window closed";
    EXPECT_TRUE(host_->running());
}

// Spanish letters and signs, or words that English texts never hold.
bool looksSpanish(const QString& text) {
    static const QRegularExpression spanish(
        QStringLiteral(
            R"([áéíóúñ¿¡«»]|\b(el|la|los|las|del|un|una|tu|tus|con|para|este|esta|equipo|equipos|número)\b)"),
        QRegularExpression::CaseInsensitiveOption);
    return spanish.match(text).hasMatch();
}

TEST_F(HomeWindow, InEnglishEveryTextItShowsIsEnglish) {
    language_ = QStringLiteral("en");
    ASSERT_NO_FATAL_FAILURE(startHost());
    ASSERT_TRUE(shownHome(20s)) << "the host's home window did not show";
    const auto program = accessibleOf(*host_);
    ASSERT_TRUE(program) << "the host is not on the accessibility bus";
    // Read once the window shows the number, so that it is no longer connecting.
    QString grouped = number_;
    const auto shown = waitFor<std::vector<Accessible>>(20s, [&]() -> std::optional<std::vector<Accessible>> {
        auto found =
            program->findAll([](const Accessible& object) { return object.has(Accessible::State::showing); });
        const bool numbered = std::any_of(found.begin(), found.end(), [&](const Accessible& object) {
            return object.name().contains(grouped) || object.text().contains(grouped);
        });
        if (!numbered) return std::nullopt;
        return found;
    });
    keepScreenshot(screen_, QStringLiteral("home-in-english"));
    ASSERT_TRUE(shown) << "the home window does not show the number";
    int texts = 0;
    for (const Accessible& object : *shown) {
        for (const QString& text : {object.name(), object.description(), object.text()}) {
            if (text.isEmpty()) continue;
            ++texts;
            EXPECT_FALSE(looksSpanish(text)) << object.role().toStdString() << ": " << text.toStdString();
        }
    }
    EXPECT_GT(texts, 10);
}

}  // namespace
}  // namespace ov::testing
