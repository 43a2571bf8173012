// The viewer's home window used without a mouse, as keyboard and
// screen-reader users use it: the card of an account device is one button
// that connects and renames, and every control it shows has a name.
#include "tests/e2e/two_programs.hpp"

namespace ov::testing {
namespace {

using namespace std::chrono_literals;

// Both programs in one account, each with its home window.
class HomeWithoutAMouse : public TwoPrograms {
protected:
    void SetUp() override {
        accountEmail_ = QStringLiteral("ana@orvane.test");
        TwoPrograms::SetUp();
    }

    void startSignedIn() {
        ASSERT_NO_FATAL_FAILURE(startPrograms());
        ASSERT_NO_FATAL_FAILURE(signIn(*host_));
        ASSERT_NO_FATAL_FAILURE(signIn(*viewer_));
        viewerRoot_ = accessibleOf(*viewer_);
        ASSERT_TRUE(viewerRoot_);
        home_ = waitFor<Accessible>(10s, [&]() -> std::optional<Accessible> {
            for (const auto& window : viewerRoot_->children()) {
                if (window.name() == QStringLiteral("Orvane")) return window;
            }
            return std::nullopt;
        });
        ASSERT_TRUE(home_) << "the viewer's home window is not on the accessibility bus";
    }

    // The shown device card of the host in the viewer's home window: a
    // button that can rename. The viewer lists its devices again every few
    // looks, so that a host that joined the account late comes up.
    std::optional<Accessible> hostsCard() {
        int looks = 0;
        return waitFor<Accessible>(30s, [&]() -> std::optional<Accessible> {
            const auto cards = home_->findAll([&](const Accessible& node) {
                return node.role() == QStringLiteral("push button") && node.name().contains(number_) &&
                       node.actions().contains(QStringLiteral("Cambiar nombre"));
            });
            if (!cards.empty()) return cards.front();
            if (++looks % 20 == 0) {
                if (const auto refresh =
                        home_->find(QStringLiteral("push button"), QStringLiteral("Actualizar")))
                    refresh->doDefaultAction();
            }
            return std::nullopt;
        });
    }

    std::optional<TopLevel> homeWindow() const {
        for (const auto& window : shownWindowsOf(*viewer_)) {
            if (window.title == "Orvane") return window;
        }
        return std::nullopt;
    }

    std::optional<Accessible> viewerRoot_;
    std::optional<Accessible> home_;
};

TEST_F(HomeWithoutAMouse, TheHostsCardIsOneButtonThatRenamesAndConnectsFromTheKeyboardAndAScreenReader) {
    ASSERT_NO_FATAL_FAILURE(startSignedIn());
    auto card = hostsCard();
    keepScreenshot(screen_, QStringLiteral("3-devices"));
    ASSERT_TRUE(card) << "the viewer shows no card of the host";
    // One element: its texts are in its name, and an online device offers no wake.
    EXPECT_TRUE(card->name().contains(QStringLiteral("En línea"))) << card->name().toStdString();
    EXPECT_TRUE(card->children().empty());
    const QStringList actions = card->actions();
    ASSERT_FALSE(actions.isEmpty());
    EXPECT_TRUE(actions.contains(QStringLiteral("Cambiar nombre"))) << actions.join(u',').toStdString();
    EXPECT_FALSE(actions.contains(QStringLiteral("Encender")));
    EXPECT_EQ(home_->unnamedControls(), std::vector<QString>{});

    // Renaming: the action puts the focus in the name field, the keyboard types.
    const auto home = homeWindow();
    ASSERT_TRUE(home);
    desk_->focus(home->id);
    ASSERT_TRUE(card->doAction(QStringLiteral("Cambiar nombre")));
    const auto field = waitFor<Accessible>(10s, [&]() -> std::optional<Accessible> {
        const auto found = home_->findAll([](const Accessible& node) {
            return node.role() == QStringLiteral("text") && node.has(Accessible::State::focused);
        });
        if (found.empty()) return std::nullopt;
        return found.front();
    });
    ASSERT_TRUE(field) << "renaming put the focus in no field";
    desk_->typeText("estudio");
    desk_->pressKey("Return");
    card = waitFor<Accessible>(20s, [&]() -> std::optional<Accessible> {
        auto found = hostsCard();
        if (!found || !found->name().startsWith(QStringLiteral("estudio, "))) return std::nullopt;
        return found;
    });
    keepScreenshot(screen_, QStringLiteral("4-renamed"));
    ASSERT_TRUE(card) << "the card did not take the new name";
    EXPECT_TRUE(sessionWindows().empty()) << "renaming connected";

    // The keyboard: the focus on the card, then Return.
    ASSERT_TRUE(card->grabFocus());
    ASSERT_TRUE(waitFor<bool>(10s, [&]() -> std::optional<bool> {
        if (!card->has(Accessible::State::focused)) return std::nullopt;
        return true;
    })) << "the card takes no focus";
    desk_->pressKey("Return");
    const auto byKeyboard = waitFor<TopLevel>(20s, [&]() -> std::optional<TopLevel> {
        const auto found = sessionWindows();
        if (found.empty()) return std::nullopt;
        return found.front();
    });
    keepScreenshot(screen_, QStringLiteral("5-connected-by-keyboard"));
    ASSERT_TRUE(byKeyboard) << "Return on the card opened no session";
    desk_->askToClose(byKeyboard->id);
    ASSERT_TRUE(sessionWindowsGoWithin(10s));

    // A screen reader: the card's default action.
    ASSERT_TRUE(card->doDefaultAction());
    EXPECT_TRUE(waitFor<bool>(20s, [&]() -> std::optional<bool> {
        if (sessionWindows().empty()) return std::nullopt;
        return true;
    })) << "the default action opened no session";
    keepScreenshot(screen_, QStringLiteral("6-connected-by-screen-reader"));

    // The host is now a recent connection: its row reads as it shows, name
    // first, and every control stays named.
    const auto recent = waitFor<Accessible>(10s, [&]() -> std::optional<Accessible> {
        const auto rows = home_->findAll([&](const Accessible& node) {
            return node.role() == QStringLiteral("push button") && node.has(Accessible::State::showing) &&
                   node.name().startsWith(QStringLiteral("estudio, ") + number_) &&
                   !node.actions().contains(QStringLiteral("Cambiar nombre"));
        });
        if (rows.empty()) return std::nullopt;
        return rows.front();
    });
    EXPECT_TRUE(recent) << "no recent row named after the host";
    EXPECT_EQ(home_->unnamedControls(), std::vector<QString>{});
}

}  // namespace
}  // namespace ov::testing
