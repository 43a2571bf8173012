// Both sides of a session show the same security code, so that their users
// can compare them: the host in its sharing panel, the viewer in the badge
// of its session window and in the badge's popover.
#include "tests/e2e/two_programs.hpp"

#include <QRegularExpression>

namespace ov::testing {
namespace {

using namespace std::chrono_literals;

// Six digits, as the engine derives them from the sealed connection.
const QRegularExpression kCode(QStringLiteral("^\\d{3} ?\\d{3}$"));

// The texts of the labels and buttons under `root` that read as a code.
QStringList codesUnder(const Accessible& root) {
    QStringList codes;
    for (const auto& node :
         root.findAll([](const Accessible& node) { return kCode.match(node.name()).hasMatch(); })) {
        codes.push_back(node.name());
    }
    return codes;
}

TEST_F(TwoPrograms, TheHostsPanelAndTheViewersBadgeShowTheSameSecurityCode) {
    ASSERT_NO_FATAL_FAILURE(startPrograms());
    ASSERT_NO_FATAL_FAILURE(openSession());
    const auto host = accessibleOf(*host_);
    const auto viewer = accessibleOf(*viewer_);
    ASSERT_TRUE(host && viewer) << "a program is not on the accessibility bus";

    const auto hostCode = waitFor<QString>(10s, [&]() -> std::optional<QString> {
        const QStringList codes = codesUnder(*host);
        if (codes.size() != 1) return std::nullopt;
        return codes.front();
    });
    ASSERT_TRUE(hostCode) << "the host's sharing panel shows no code";
    const auto badge = waitFor<Accessible>(10s, [&]() -> std::optional<Accessible> {
        return viewer->find(QStringLiteral("push button"), *hostCode);
    });
    keepScreenshot(screen_, QStringLiteral("3-codes"));
    ASSERT_TRUE(badge) << "the viewer's badge does not show " << hostCode->toStdString() << "; it shows "
                       << codesUnder(*viewer).join(u',').toStdString();
    EXPECT_EQ(badge->name(), *hostCode);
    EXPECT_TRUE(session_->rect.contains(badge->extents())) << "the badge is not in the session window";

    // What a screen reader says of it, as the popover says to the eye.
    EXPECT_TRUE(badge->description().contains(*hostCode)) << badge->description().toStdString();

    // A click on the badge opens its popover below it.
    desk_->click(badge->extents().center());
    const auto popover = waitFor<QRect>(10s, [&]() -> std::optional<QRect> {
        for (const QRect& popup : desk_->shownPopups()) {
            if (popup.top() >= badge->extents().bottom()) return popup;
        }
        return std::nullopt;
    });
    keepScreenshot(screen_, QStringLiteral("4-popover"));
    ASSERT_TRUE(popover) << "the badge opened no popover";
    EXPECT_TRUE(screen_.contains(*popover)) << "the popover leaves the screen";
}

}  // namespace
}  // namespace ov::testing
