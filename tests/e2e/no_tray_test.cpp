// A program on a desktop without a tray, as a plain GNOME desktop is: its
// home window offers what the tray's menu would, by mouse and by keyboard.
#include "tests/e2e/two_programs.hpp"

namespace ov::testing {
namespace {

using namespace std::chrono_literals;

class WithoutATray : public TwoPrograms {
protected:
    void SetUp() override {
        withTray_ = false;
        TwoPrograms::SetUp();
    }

    // Starts the host and waits for its home window.
    void startAlone() {
        host_ = startOrvane(QStringLiteral("host"), serviceUrl());
        home_ = shownWindow("Orvane", 20s);
        ASSERT_TRUE(home_) << "the home window did not show";
        root_ = accessibleOf(*host_);
        ASSERT_TRUE(root_) << "the program is not on the accessibility bus";
    }

    // The program's shown window titled `title`, once it shows.
    std::optional<TopLevel> shownWindow(const std::string& title, std::chrono::milliseconds limit) const {
        return waitFor<TopLevel>(limit, [&]() -> std::optional<TopLevel> {
            for (const auto& window : shownWindowsOf(*host_)) {
                if (window.title == title) return window;
            }
            return std::nullopt;
        });
    }

    bool goesWithin(const std::string& title, std::chrono::milliseconds limit) const {
        return waitFor<bool>(limit,
                             [&]() -> std::optional<bool> {
                                 if (shownWindow(title, 0ms)) return std::nullopt;
                                 return true;
                             })
            .has_value();
    }

    // The first shown object named `name`, once there is one.
    std::optional<Accessible> shownObject(const QString& name) const {
        return waitFor<Accessible>(10s, [&]() -> std::optional<Accessible> {
            const auto found = root_->findAll([&](const Accessible& node) {
                return node.name() == name && node.has(Accessible::State::showing);
            });
            if (found.empty()) return std::nullopt;
            return found.front();
        });
    }

    // Opens the home window's menu with a click and clicks its entry `entry`.
    void chooseFromTheMenu(const QString& entry, const QString& screenshot) {
        const auto button = shownObject(QStringLiteral("Menú"));
        ASSERT_TRUE(button) << "the home window shows no menu button";
        desk_->click(button->extents().center());
        const auto item = shownObject(entry);
        keepScreenshot(screen_, screenshot);
        ASSERT_TRUE(item) << "the menu shows no " << entry.toStdString();
        desk_->click(item->extents().center());
    }

    std::optional<TopLevel> home_;
    std::optional<Accessible> root_;
};

TEST_F(WithoutATray, TheHomeWindowOpensTheSettingsByMouseAndByKeyboardAndQuitsByKeyboard) {
    ASSERT_NO_FATAL_FAILURE(startAlone());
    ASSERT_FALSE(shownWindow("Ajustes", 0ms));

    ASSERT_NO_FATAL_FAILURE(chooseFromTheMenu(QStringLiteral("Ajustes…"), QStringLiteral("1-menu")));
    auto settings = shownWindow("Ajustes", 10s);
    keepScreenshot(screen_, QStringLiteral("2-settings-by-mouse"));
    ASSERT_TRUE(settings) << "choosing Ajustes… opened no settings window";
    desk_->askToClose(settings->id);
    ASSERT_TRUE(goesWithin("Ajustes", 10s));

    desk_->focus(home_->id);
    desk_->pressKeys({"Control_L", "comma"});
    settings = shownWindow("Ajustes", 10s);
    keepScreenshot(screen_, QStringLiteral("3-settings-by-keyboard"));
    ASSERT_TRUE(settings) << "Ctrl+, opened no settings window";
    desk_->askToClose(settings->id);
    ASSERT_TRUE(goesWithin("Ajustes", 10s));

    desk_->focus(home_->id);
    desk_->pressKeys({"Control_L", "q"});
    EXPECT_EQ(host_->wait(20s), 0) << "Ctrl+Q did not quit";
}

TEST_F(WithoutATray, TheHomeWindowsMenuQuits) {
    ASSERT_NO_FATAL_FAILURE(startAlone());
    ASSERT_NO_FATAL_FAILURE(chooseFromTheMenu(QStringLiteral("Salir de Orvane"), QStringLiteral("menu")));
    EXPECT_EQ(host_->wait(20s), 0) << "choosing Salir de Orvane did not quit";
}

}  // namespace
}  // namespace ov::testing
