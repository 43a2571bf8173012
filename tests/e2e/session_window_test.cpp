// The session window over a live session: its statistics follow the
// stream, and minimising it leaves the session running.
#include "tests/e2e/two_programs.hpp"

#include <QStringList>

#include "tests/e2e/shrunk_blocks.hpp"

namespace ov::testing {
namespace {

using namespace std::chrono_literals;

const QStringList kStatsTitles = {QStringLiteral("Imagen"), QStringLiteral("Ancho de banda"),
                                  QStringLiteral("Ida y vuelta"), QStringLiteral("Decodificar")};
// The first row while the session has no statistics yet.
const QString kNoStatisticsYet = QStringLiteral("0×0 · 0 fps");

// The values the statistics panel shows, row by row; nothing while it is
// not shown.
std::optional<QStringList> statsValues(const Accessible& window) {
    QStringList texts;
    for (const auto& label : window.findAll([](const Accessible& node) {
             return node.role() == QStringLiteral("label") && node.has(Accessible::State::showing);
         })) {
        texts.push_back(label.name());
    }
    QStringList values;
    for (const QString& title : kStatsTitles) {
        const auto at = texts.indexOf(title);
        if (at < 0 || at + 1 >= texts.size()) return std::nullopt;
        values.push_back(texts[at + 1]);
    }
    return values;
}

// Clicks the check box named `name` in `window` until it is checked.
::testing::AssertionResult switchOn(XDesk& desk, const Accessible& window, const QString& name) {
    const auto box = waitFor<Accessible>(10s, [&] { return window.find(QStringLiteral("check box"), name); });
    if (!box) return ::testing::AssertionFailure() << "no check box " << name.toStdString();
    if (!box->has(Accessible::State::checked)) desk.click(box->extents().center());
    if (!waitFor<bool>(10s, [&]() -> std::optional<bool> {
            if (!box->has(Accessible::State::checked)) return std::nullopt;
            return true;
        })) {
        return ::testing::AssertionFailure() << name.toStdString() << " stays off";
    }
    return ::testing::AssertionSuccess();
}

TEST_F(TwoPrograms, TheStatisticsPanelShowsTheHostsScreenAndFollowsTheStream) {
    ASSERT_NO_FATAL_FAILURE(startPrograms());
    ASSERT_NO_FATAL_FAILURE(openSession());
    const auto viewer = accessibleOf(*viewer_);
    ASSERT_TRUE(viewer);
    const auto window = viewer->find(QStringLiteral("frame"), number_);
    ASSERT_TRUE(window) << "the session window is not on the accessibility bus";
    EXPECT_FALSE(statsValues(*window)) << "statistics before they are asked for";
    ASSERT_TRUE(switchOn(*desk_, *window, QStringLiteral("Calidad")));

    // The session takes its statistics every half second: until the first
    // after the first frame, the panel shows the empty ones, as zeros.
    std::optional<QStringList> shown;
    const auto first = waitFor<QStringList>(10s, [&]() -> std::optional<QStringList> {
        shown = statsValues(*window);
        if (!shown || shown->front() == kNoStatisticsYet) return std::nullopt;
        return shown;
    });
    keepScreenshot(session_->rect, QStringLiteral("3-statistics"));
    ASSERT_TRUE(first) << (shown ? "the statistics panel stays at " + shown->join(u'|').toStdString()
                                 : std::string("the statistics panel did not show"));
    EXPECT_TRUE(first->front().startsWith(QStringLiteral("1920×1080 · "))) << first->front().toStdString();

    // The host's screen changes, and with it what the rows say.
    bool aside = false;
    const auto changed = waitFor<QStringList>(10s, [&]() -> std::optional<QStringList> {
        aside = !aside;
        desk_->moveBlocks(blocks_.topLeft() + QPoint(aside ? 40 : 0, 0));
        const auto now = statsValues(*window);
        if (!now || *now == *first) return std::nullopt;
        return now;
    });
    keepScreenshot(session_->rect, QStringLiteral("4-statistics-changed"));
    ASSERT_TRUE(changed) << "the rows stay " << first->join(u'|').toStdString();
    for (qsizetype row = 0; row < changed->size(); ++row) {
        EXPECT_FALSE(changed->at(row).isEmpty()) << kStatsTitles[row].toStdString();
    }
}

TEST_F(TwoPrograms, MinimisingTheSessionWindowKeepsTheSession) {
    ASSERT_NO_FATAL_FAILURE(startPrograms());
    ASSERT_NO_FATAL_FAILURE(openSession());
    const auto before = screenPictureIn(desk_->grab(session_->rect), blocks_, screen_.size());
    ASSERT_TRUE(before);

    desk_->minimise(session_->id);
    ASSERT_TRUE(sessionWindowsGoWithin(10s)) << "the session window did not go";
    keepScreenshot(screen_, QStringLiteral("3-minimised"));

    // Meanwhile the host's screen changes: the blocks move to the right.
    const QRect moved = blocks_.translated(960, 0);
    desk_->moveBlocks(moved.topLeft());
    EXPECT_TRUE(shownPanelOf(*host_)) << "the host no longer shares its screen";

    desk_->restore(session_->id);
    // Live, the picture shows the blocks where they are now: found from their
    // new place, the screen's picture lies where it lay before.
    const auto after = waitFor<QRectF>(20s, [&]() -> std::optional<QRectF> {
        desk_->paintBlocks();
        const auto found = screenPictureIn(desk_->grab(session_->rect), moved, screen_.size());
        if (!found || (found->topLeft() - before->topLeft()).manhattanLength() > 4) return std::nullopt;
        return found;
    });
    keepScreenshot(screen_, QStringLiteral("4-restored"));
    ASSERT_TRUE(after) << "the restored window does not show the host's screen as it is now";
    EXPECT_EQ(sessionWindows().size(), 1U);
    EXPECT_TRUE(shownPanelOf(*host_)) << "the session ended";
}

}  // namespace
}  // namespace ov::testing
