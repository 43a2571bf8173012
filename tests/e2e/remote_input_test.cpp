// A viewer in control clicks into the picture of a window on the host's
// screen and types: the window gets the click at that place and the keys in
// order.
#include "tests/e2e/two_programs.hpp"

#include <QPointF>

#include <algorithm>
#include <string>

#include "tests/e2e/shrunk_blocks.hpp"

namespace ov::testing {
namespace {

using namespace std::chrono_literals;

std::string describe(const std::vector<ReceivedInput>& received) {
    std::string text;
    for (const auto& input : received) {
        text += input.kind == ReceivedInput::Kind::click
                    ? "click(" + std::to_string(input.at.x()) + "," + std::to_string(input.at.y()) + ") "
                    : input.key + " ";
    }
    return text;
}

TEST_F(TwoPrograms, ClicksAndKeysOfAViewerInControlReachAWindowOnTheHost) {
    ASSERT_NO_FATAL_FAILURE(startPrograms());
    ASSERT_NO_FATAL_FAILURE(openSession());
    // Where neither program puts a window. It keeps the focus: keys reach it
    // only as the host types them.
    const QRect recorder(1000, 500, 600, 300);
    desk_->showInputRecorder(recorder);

    const auto viewer = accessibleOf(*viewer_);
    ASSERT_TRUE(viewer);
    const auto control = waitFor<Accessible>(
        10s, [&] { return viewer->find(QStringLiteral("check box"), QStringLiteral("Controlar")); });
    ASSERT_TRUE(control) << "the session window has no control switch";
    if (!control->has(Accessible::State::checked)) desk_->click(control->extents().center());
    ASSERT_TRUE(waitFor<bool>(10s, [&]() -> std::optional<bool> {
        if (!control->has(Accessible::State::checked)) return std::nullopt;
        return true;
    })) << "the viewer did not take control";

    const auto picture = screenPictureIn(desk_->grab(session_->rect), blocks_, screen_.size());
    ASSERT_TRUE(picture) << "the session window shows no blocks";
    const QPoint target(150, 100);  // in the recorder
    const QPointF onScreen = QPointF(recorder.topLeft() + target);
    const QPointF inPicture(picture->left() + onScreen.x() * picture->width() / screen_.width(),
                            picture->top() + onScreen.y() * picture->height() / screen_.height());
    desk_->click(session_->rect.topLeft() + inPicture.toPoint());
    const auto clicked = waitFor<QPoint>(10s, [&]() -> std::optional<QPoint> {
        for (const auto& input : desk_->receivedInput()) {
            if (input.kind == ReceivedInput::Kind::click) return input.at;
        }
        return std::nullopt;
    });
    keepScreenshot(screen_, QStringLiteral("3-clicked"));
    ASSERT_TRUE(clicked) << "the click did not reach the host's window";
    // One pixel of the picture covers about three of the screen.
    const int tolerance = 2 + int(screen_.width() / picture->width());
    EXPECT_LE((*clicked - target).manhattanLength(), 2 * tolerance)
        << "clicked at " << clicked->x() << "," << clicked->y();

    // On one X screen the user's keyboard is the host's too, and the active
    // session window takes every key, the host's included. So the session
    // window becomes active and gives the focus up to the recorder, as when
    // a user turns to another window; the user's keys are then sent to the
    // session window alone, and the recorder gets keys only from the host.
    const auto frame = viewer->find(QStringLiteral("frame"), number_);
    ASSERT_TRUE(frame) << "the session window is not on the accessibility bus";
    const auto activeIs = [&](bool active) {
        return waitFor<bool>(10s,
                             [&]() -> std::optional<bool> {
                                 if (frame->has(Accessible::State::active) != active) return std::nullopt;
                                 return true;
                             })
            .has_value();
    };
    desk_->focus(session_->id);
    ASSERT_TRUE(activeIs(true)) << "the session window did not become active";
    desk_->focus(desk_->inputRecorder());
    ASSERT_TRUE(activeIs(false)) << "the session window stayed active";
    desk_->sendText(session_->id, "hola 46");
    const std::vector<ReceivedInput> typed = {
        {ReceivedInput::Kind::key, {}, "h"},     {ReceivedInput::Kind::key, {}, "o"},
        {ReceivedInput::Kind::key, {}, "l"},     {ReceivedInput::Kind::key, {}, "a"},
        {ReceivedInput::Kind::key, {}, "space"}, {ReceivedInput::Kind::key, {}, "4"},
        {ReceivedInput::Kind::key, {}, "6"}};
    const auto keys =
        waitFor<std::vector<ReceivedInput>>(10s, [&]() -> std::optional<std::vector<ReceivedInput>> {
            std::vector<ReceivedInput> received = desk_->receivedInput();
            std::erase_if(received,
                          [](const ReceivedInput& input) { return input.kind != ReceivedInput::Kind::key; });
            if (received.size() < typed.size()) return std::nullopt;
            return received;
        });
    keepScreenshot(screen_, QStringLiteral("4-typed"));
    ASSERT_TRUE(keys) << "the keys did not reach the host's window: " << describe(desk_->receivedInput());
    EXPECT_EQ(*keys, typed) << describe(*keys);
    const auto received = desk_->receivedInput();
    EXPECT_EQ(
        std::count_if(received.begin(), received.end(),
                      [](const ReceivedInput& input) { return input.kind == ReceivedInput::Kind::click; }),
        1)
        << describe(received);
}

}  // namespace
}  // namespace ov::testing
