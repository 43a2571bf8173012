// The remote resolution menu: its choices follow what the host offers, the
// session's choice is the one checked, and only a new choice reaches the host.

#include "app/session_tools/remote_resolution_menu.hpp"
#include "screenshots.hpp"
#include "tools_rig.hpp"

namespace ov::app {
namespace {

using namespace Qt::StringLiterals;

class RemoteResolutionMenuTest : public testing::ToolsRig {
protected:
    // The menu takes the session by reference, so the session has to be connected first.
    void open(std::vector<bindings::Resolution> sizes) {
        connect(testing::resizable(std::move(sizes)));
        menu = std::make_unique<RemoteResolutionMenu>(*session);
        settle();
    }

    // A separator is listed as a dash, so the expected lists also fix where it stands.
    QStringList items() const {
        QStringList shown;
        for (const QAction* action : menu->actions())
            shown.append(action->isSeparator() ? u"—"_s : action->text());
        return shown;
    }
    // Returns a list and not a single text, so that two checked items, or none, show up in a
    // comparison.
    QStringList checked() const {
        QStringList on;
        for (const QAction* action : menu->actions()) {
            if (action->isChecked()) on.append(action->text());
        }
        return on;
    }
    // The text has to match exactly. A missing item is recorded as a test failure and gives null.
    QAction* item(const QString& text) const {
        for (QAction* action : menu->actions()) {
            if (action->text() == text) return action;
        }
        ADD_FAILURE() << "no item " << text.toStdString();
        return nullptr;
    }

    // The menu refers to the session, so it goes before the rig is torn down.
    void TearDown() override {
        menu.reset();
        ToolsRig::TearDown();
    }

    std::unique_ptr<RemoteResolutionMenu> menu;
};

TEST_F(RemoteResolutionMenuTest, WithoutOfferedSizesHoldsOnlyTheTwoFixedChoices) {
    open({});
    EXPECT_EQ(menu->title(), u"Resolución del otro equipo"_s);
    EXPECT_EQ(items(), (QStringList{u"Ajustar a mi ventana"_s, u"La suya original"_s}));
    EXPECT_EQ(checked(), QStringList{u"Ajustar a mi ventana"_s});
}

TEST_F(RemoteResolutionMenuTest, OfferedSizesFollowInTheHostsOrderAndAChoiceMovesTheCheck) {
    open({{2560, 1440}, {1280, 800}});
    EXPECT_EQ(items(), (QStringList{u"Ajustar a mi ventana"_s, u"La suya original"_s, u"—"_s,
                                    u"2560 × 1440"_s, u"1280 × 800"_s}));
    // Counted before the choice, so that requests made while connecting do not matter. The check
    // for one more also makes sure that back() below has an element to read.
    const std::size_t before = engine().resolutionRequests.size();
    item(u"1280 × 800"_s)->trigger();
    settle();
    EXPECT_EQ(session->remoteResolution(), RemoteResolution::size(1280, 800));
    ASSERT_EQ(engine().resolutionRequests.size(), before + 1);
    EXPECT_EQ(engine().resolutionRequests.back(), (bindings::Resolution{1280, 800}));
    EXPECT_EQ(checked(), QStringList{u"1280 × 800"_s});

    item(u"La suya original"_s)->trigger();
    settle();
    // The host's own resolution is asked for as 0 × 0, not as a size from the list.
    EXPECT_EQ(engine().resolutionRequests.back(), (bindings::Resolution{0, 0}));
    EXPECT_EQ(checked(), QStringList{u"La suya original"_s});
    menu->popup({0, 0});
    testing::keepScreenshot(*menu, u"remote-resolution-menu"_s);
}

TEST_F(RemoteResolutionMenuTest, ChoosingTheCheckedItemAgainAsksTheHostNothing) {
    open({{2560, 1440}});
    item(u"2560 × 1440"_s)->trigger();
    settle();
    // Taken after the first choice has gone out, so only a request from the second trigger could
    // change the count.
    const std::size_t asked = engine().resolutionRequests.size();
    item(u"2560 × 1440"_s)->trigger();
    settle();
    EXPECT_EQ(engine().resolutionRequests.size(), asked);
    EXPECT_EQ(checked(), QStringList{u"2560 × 1440"_s});
}

TEST_F(RemoteResolutionMenuTest, AChosenSizeTheHostNoLongerOffersLeavesNothingChecked) {
    open({{1920, 1080}, {1280, 720}});
    item(u"1920 × 1080"_s)->trigger();
    settle();
    // The engine's offer changes without any call to the session, which finds out at its next
    // poll. Advancing the clock by the poll interval brings that about.
    engine().offeredSizes = {{2560, 1440}, {1280, 720}};
    advance(ViewerSession::resolutionsPollInterval);
    settle();
    EXPECT_EQ(items(), (QStringList{u"Ajustar a mi ventana"_s, u"La suya original"_s, u"—"_s,
                                    u"2560 × 1440"_s, u"1280 × 720"_s}));
    // The choice is still 1920 × 1080, which has no item now. The check must not fall back to one
    // of the fixed choices, because the user picked neither.
    EXPECT_TRUE(checked().isEmpty());
}

}  // namespace
}  // namespace ov::app
