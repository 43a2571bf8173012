// A viewer connects to a host by its number, sees its screen, and ends the
// session by closing the window.
#include "tests/e2e/two_programs.hpp"

namespace ov::testing {
namespace {

using namespace std::chrono_literals;

TEST_F(TwoPrograms, AViewerConnectsToAHostThatAcceptsSeesItsScreenAndEndsTheSessionByClosingTheWindow) {
    ASSERT_NO_FATAL_FAILURE(startPrograms());
    ASSERT_NO_FATAL_FAILURE(openSession());
    keepScreenshot(session_->rect, QStringLiteral("3-session-window"));
    EXPECT_TRUE(showsTheHostsScreen());
    EXPECT_EQ(sessionWindows().size(), 1U);
    EXPECT_EQ(session_->rect.size(), QSize(1280, 820)) << "the session window's opening size";

    // The host shows its sharing panel while the session lasts, and hides it
    // when the viewer closes the window. Its place: the screen's top right
    // corner, 16 from the right edge and 12 from the top.
    const auto sharing = waitFor<TopLevel>(10s, [&]() -> std::optional<TopLevel> {
        const auto panel = shownPanelOf(*host_);
        if (!panel || panel->rect.right() != screen_.right() - 16 || panel->rect.top() != 12)
            return std::nullopt;
        return panel;
    });
    ASSERT_TRUE(sharing) << "the host shows no sharing panel";
    desk_->askToClose(session_->id);
    const bool ended = waitFor<bool>(20s, [&]() -> std::optional<bool> {
                           if (shownPanelOf(*host_)) return std::nullopt;
                           return true;
                       }).has_value();
    keepScreenshot(screen_, QStringLiteral("4-closed"));
    EXPECT_TRUE(ended) << "the host still shows a panel";
    const bool closed = waitFor<bool>(20s, [&]() -> std::optional<bool> {
                            if (!sessionWindows().empty()) return std::nullopt;
                            return true;
                        }).has_value();
    EXPECT_TRUE(closed) << "the session window is still shown";
    EXPECT_TRUE(host_->running());
    EXPECT_TRUE(viewer_->running());
}

}  // namespace
}  // namespace ov::testing
