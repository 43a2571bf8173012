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

    // Opens the home window's menu with a click, and clicks its first or its
    // last line: a screen reader sees no shown menu, so the lines are found
    // on the screen.
    void clickMenuLine(bool last, const QString& screenshot) {
        const auto button = waitFor<Accessible>(10s, [&]() -> std::optional<Accessible> {
            const auto found = root_->findAll([](const Accessible& node) {
                return node.name() == QStringLiteral("Menú") && node.has(Accessible::State::showing);
            });
            if (found.empty()) return std::nullopt;
            return found.front();
        });
        ASSERT_TRUE(button) << "the home window shows no menu button";
        const QImage before = desk_->grab(screen_);
        desk_->click(button->extents().center());
        // The largest popup, a tip may show too, once the program has painted
        // it: just shown, it holds what lay beneath it.
        std::optional<QRect> menu;
        std::vector<int> lines;
        const bool painted =
            waitFor<bool>(10s, [&]() -> std::optional<bool> {
                menu.reset();
                for (const QRect& popup : desk_->shownPopups()) {
                    if (!menu || popup.width() * popup.height() > menu->width() * menu->height())
                        menu = popup;
                }
                if (!menu) return std::nullopt;
                const QImage picture = desk_->grab(*menu);
                if (picture == before.copy(*menu)) return std::nullopt;
                lines = textLines(picture);
                if (lines.size() < 2) return std::nullopt;
                return true;
            }).has_value();
        keepScreenshot(screen_, screenshot);
        ASSERT_TRUE(menu) << "the menu button opened no menu";
        ASSERT_TRUE(painted) << "the menu shows no lines of text";
        desk_->click(QPoint(menu->center().x(), menu->top() + (last ? lines.back() : lines.front())));
    }

    // The middle of each line of text in a picture of a menu, top to bottom:
    // the bands of rows that hold pixels far from the menu's background,
    // taller than a separator's line.
    static std::vector<int> textLines(const QImage& menu) {
        constexpr int border = 4;
        constexpr int separatorHeight = 4;
        const QColor background = menu.pixelColor(border, border);
        const auto inked = [&](int y) {
            for (int x = border; x < menu.width() - border; ++x) {
                const QColor pixel = menu.pixelColor(x, y);
                if (std::abs(pixel.lightness() - background.lightness()) > 60) return true;
            }
            return false;
        };
        std::vector<int> lines;
        int bandStart = -1;
        for (int y = border; y <= menu.height() - border; ++y) {
            const bool ink = y < menu.height() - border && inked(y);
            if (ink && bandStart < 0) bandStart = y;
            if (!ink && bandStart >= 0) {
                if (y - bandStart > separatorHeight) lines.push_back((bandStart + y) / 2);
                bandStart = -1;
            }
        }
        return lines;
    }

    std::optional<TopLevel> home_;
    std::optional<Accessible> root_;
};

TEST_F(WithoutATray, TheHomeWindowOpensTheSettingsByMouseAndByKeyboardAndQuitsByKeyboard) {
    ASSERT_NO_FATAL_FAILURE(startAlone());
    ASSERT_FALSE(shownWindow("Ajustes", 0ms));

    // Its first line is "Ajustes…".
    ASSERT_NO_FATAL_FAILURE(clickMenuLine(false, QStringLiteral("1-menu")));
    auto settings = shownWindow("Ajustes", 10s);
    keepScreenshot(screen_, QStringLiteral("2-settings-by-mouse"));
    ASSERT_TRUE(settings) << "clicking Ajustes… opened no settings window";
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
    // Its last line is "Salir de Orvane".
    ASSERT_NO_FATAL_FAILURE(clickMenuLine(true, QStringLiteral("menu")));
    EXPECT_EQ(host_->wait(20s), 0) << "clicking Salir de Orvane did not quit";
}

}  // namespace
}  // namespace ov::testing
