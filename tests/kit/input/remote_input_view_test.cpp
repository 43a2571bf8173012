/*
 * Sends synthetic Qt events to a RemoteInputView and compares the records it hands to its
 * callback. The fixture shows a small window with the view above a line edit, collects records in
 * a vector, and empties it with take(), so each check sees only what happened since the one
 * before. Events are delivered synchronously, so records are there as soon as a helper returns.
 * Positions are fractions of the picture, or of the view while no video size is set. Several tests
 * depend on keyboard focus, which is why the window must be active before they start.
 */
#include "kit/input/remote_input_view.hpp"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStyleHints>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <linux/input-event-codes.h>

#include <vector>

#include "tests/kit/support/remote_input_printer.hpp"

namespace ov::kit {
namespace {

using Button = RemoteInput::Button;
constexpr quint32 kEvdevOffset = 8;  // X and Qt number keys as the kernel does, plus 8

// A session window in miniature: the view and a line edit that can take the focus from it.
class RemoteInputViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto* layout = new QVBoxLayout(&window_);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        // Adding both widgets to the layout makes them children of the window, which deletes them;
        // the raw pointers only observe.
        view_ = new RemoteInputView(XKeyMap::fromEvdevNumbering());
        other_ = new QLineEdit;
        layout->addWidget(view_);
        layout->addWidget(other_);
        view_->setOnInput([this](const RemoteInput& input) { records_.push_back(input); });
        window_.show();
        window_.activateWindow();
        // Qt gives and takes focus only in an active window, so without this wait the tests on
        // focus would depend on timing.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window_, 10000));
        // With 1000 × 500 the fractions are easy to read: (250, 100) is 0.25 across and 0.2 down.
        setViewSize(QSize(1000, 500));
    }

    void setViewSize(QSize size) {
        view_->setFixedSize(size);
        // Makes the window follow the new fixed size, so the layout does not leave the view at its
        // old one.
        window_.adjustSize();
        ASSERT_EQ(view_->size(), size);
    }

    void mouse(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons,
               quint64 timestampMs = 0) {
        QMouseEvent event(type, at, view_->mapToGlobal(at), button, buttons, Qt::NoModifier);
        event.setTimestamp(timestampMs);
        QCoreApplication::sendEvent(view_, &event);
    }
    void press(QPointF at, Qt::MouseButton button = Qt::LeftButton) {
        // Following Qt's convention, a press lists its own button among those down, while
        // release() lists none because its button is already up.
        mouse(QEvent::MouseButtonPress, at, button, button);
    }
    void release(QPointF at, Qt::MouseButton button = Qt::LeftButton) {
        mouse(QEvent::MouseButtonRelease, at, button, Qt::NoButton);
    }
    void moveTo(QPointF at, Qt::MouseButtons buttons = Qt::NoButton) {
        mouse(QEvent::MouseMove, at, Qt::NoButton, buttons);
    }
    // Sends a wheel event and answers whether the view took it.
    bool wheel(QPointF at, QPoint pixels, QPoint angle, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWheelEvent event(at, view_->mapToGlobal(at), pixels, angle, Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view_, &event);
        // An event that is not accepted is one the view leaves to its surroundings, such as a
        // scroll area around it.
        return event.isAccepted();
    }
    // A key event as the platform delivers it, with the key's native scan code.
    void key(QEvent::Type type, int evdev, bool autoRepeat = false, Qt::Key qtKey = Qt::Key_unknown,
             Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // The scan code is the kernel's number plus 8, so KEY_A, which is 30, travels as 38. The
        // Qt key defaults to unknown, so a test that leaves it out proves that the scan code
        // decides.
        QKeyEvent event(type, qtKey, modifiers, evdev + kEvdevOffset, 0, 0, QString(), autoRepeat);
        QCoreApplication::sendEvent(view_, &event);
    }
    std::vector<RemoteInput> take() { return std::exchange(records_, {}); }

    std::vector<RemoteInput> records_;  // before the window: the view may release into it while closing
    QWidget window_;
    RemoteInputView* view_ = nullptr;
    QLineEdit* other_ = nullptr;
};

// The expected figures are rounded, such as 55.6 for 55.556, hence the tolerance.
void expectNear(QRectF actual, QRectF expected) {
    EXPECT_NEAR(actual.x(), expected.x(), 0.05);
    EXPECT_NEAR(actual.y(), expected.y(), 0.05);
    EXPECT_NEAR(actual.width(), expected.width(), 0.05);
    EXPECT_NEAR(actual.height(), expected.height(), 0.05);
}

TEST_F(RemoteInputViewTest, ThePictureSitsAtTheVideoRectangle) {
    struct Case {
        const char* name;
        QSize view;
        QSize video;
        std::optional<double> scale;
        QRectF rect;
    };
    // Fitting takes the smaller of the two ratios: 500 / 1080 gives a width of 888.9, and (1000 −
    // 888.9) / 2 = 55.6 is left at each side. Real size divides the video by the scale, 2560 / 2 =
    // 1280. Each axis is centred by itself but never starts before 0, so the last case is at 0
    // across and at (600 − 400) / 2 = 100 down.
    const Case cases[] = {
        {"no picture yet: the whole view", {1000, 500}, {0, 0}, std::nullopt, {0, 0, 1000, 500}},
        {"fit, pillarboxed", {1000, 500}, {1920, 1080}, std::nullopt, {55.6, 0, 888.9, 500}},
        {"fit, letterboxed", {500, 1000}, {1920, 1080}, std::nullopt, {0, 359.4, 500, 281.25}},
        {"fit with a scale that is not positive", {1000, 500}, {1920, 1080}, 0.0, {55.6, 0, 888.9, 500}},
        {"real size, larger than the view", {800, 600}, {2560, 1600}, 2.0, {0, 0, 1280, 800}},
        {"real size, centred", {800, 600}, {1280, 720}, 2.0, {80, 120, 640, 360}},
        {"real size, wider only", {800, 600}, {2000, 400}, 1.0, {0, 100, 2000, 400}},
    };
    auto* picture = new QWidget;
    // The view becomes the picture's parent and with that its owner, so the test does not delete
    // it.
    view_->setPicture(picture);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setViewSize(c.view);
        view_->setVideoSize(c.video);
        // Set in every case, even to nothing, because the view is shared and would otherwise keep
        // the scale of the case before.
        view_->setRealSizeScale(c.scale);
        expectNear(view_->videoRect(), c.rect);
        EXPECT_EQ(picture->geometry(), c.rect.toRect());
        EXPECT_EQ(picture->parentWidget(), view_);
    }
}

TEST_F(RemoteInputViewTest, ClicksAtTheImagesCornersMapToItsCorners) {
    view_->setVideoSize({1920, 1080});
    // In a QRectF the bottom right corner is the origin plus the size, so it maps to exactly (1,
    // 1).
    const QRectF r = view_->videoRect();
    press(r.topLeft());
    release(r.bottomRight());
    const auto records = take();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0], RemoteInput::button(Button::left, true, 0, 0, 1));
    EXPECT_EQ(records[1], RemoteInput::button(Button::left, false, 1, 1, 1));
}

TEST_F(RemoteInputViewTest, WithoutAPicturePositionsAreFractionsOfTheView) {
    press({250, 100}, Qt::RightButton);
    EXPECT_EQ(take(), (std::vector{RemoteInput::button(Button::right, true, 0.25, 0.2, 1)}));
}

TEST_F(RemoteInputViewTest, APressOnTheBorderSendsNothingButTakesTheFocus) {
    view_->setVideoSize({1920, 1080});
    other_->setFocus();
    // The picture starts at x = 55.6, so x = 10 is on the border beside it.
    press({10, 250}, Qt::MiddleButton);
    EXPECT_TRUE(take().empty());
    EXPECT_FALSE(view_->hasFocus());  // the middle button does not take it
    press({10, 250}, Qt::RightButton);
    EXPECT_TRUE(take().empty());
    EXPECT_TRUE(view_->hasFocus());
}

TEST_F(RemoteInputViewTest, DragsAndReleasesLeavingTheImageArePinnedToItsEdge) {
    view_->setVideoSize({1920, 1080});
    const QRectF r = view_->videoRect();
    // The drag has to start inside the picture; a press on the border would send nothing.
    press(r.center());
    moveTo({-300, 900}, Qt::LeftButton);
    moveTo({5000, -40}, Qt::LeftButton);
    // The picture ends at x = 944.4, so 990 is pinned to 1, while y = 250 of 500 stays 0.5. The
    // release must be sent even from out here, or the remote button would stay down.
    release({990, 250});  // on the right border
    const auto records = take();
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[1], RemoteInput::move(0, 1));
    EXPECT_EQ(records[2], RemoteInput::move(1, 0));
    EXPECT_EQ(records[3], RemoteInput::button(Button::left, false, 1, 0.5, 1));
}

TEST_F(RemoteInputViewTest, PlainMovesOutsideTheImageAreIgnored) {
    view_->setVideoSize({1920, 1080});
    moveTo({20, 250});
    EXPECT_TRUE(take().empty());
    moveTo({500, 250});
    EXPECT_EQ(take(), (std::vector{RemoteInput::move(0.5, 0.5)}));
}

TEST_F(RemoteInputViewTest, ADoubleClickSendsItsSecondPressWithTwoClicks) {
    press({500, 250});
    release({500, 250});
    // Qt delivers the second press of a double click as this event in place of a press, so the
    // view has to treat it as one. The release then repeats the count of its press.
    mouse(QEvent::MouseButtonDblClick, {500, 250}, Qt::LeftButton, Qt::LeftButton);
    release({500, 250});
    const std::vector<RemoteInput> expected{RemoteInput::button(Button::left, true, 0.5, 0.5, 1),
                                            RemoteInput::button(Button::left, false, 0.5, 0.5, 1),
                                            RemoteInput::button(Button::left, true, 0.5, 0.5, 2),
                                            RemoteInput::button(Button::left, false, 0.5, 0.5, 2)};
    EXPECT_EQ(take(), expected);
}

// The toolkit reports a double click and then starts afresh; the presses
// that follow a double click closely go on counting.
TEST_F(RemoteInputViewTest, PressesAfterADoubleClickGoOnCounting) {
    const QStyleHints* hints = QGuiApplication::styleHints();
    const auto interval = static_cast<quint64>(hints->mouseDoubleClickInterval());
    // One pixel more than the distance Qt allows between the clicks of a double click.
    const double farther = hints->mouseDoubleClickDistance() + 1;
    struct Case {
        const char* name;
        quint64 after;  // from the double click's second press
        QPointF at;
        Qt::MouseButton button;
        std::int64_t clicks;
    };
    // The interval is inclusive: a press exactly at its end still counts 3, one millisecond later
    // it starts again at 1. So does a press too far away or with another button.
    const Case cases[] = {
        {"a third press soon after", interval / 4, {500, 250}, Qt::LeftButton, 3},
        {"a third press at the interval's end", interval, {500, 250}, Qt::LeftButton, 3},
        {"a third press too late", interval + 1, {500, 250}, Qt::LeftButton, 1},
        {"a third press too far", interval / 4, {500 + farther, 250}, Qt::LeftButton, 1},
        {"another button", interval / 4, {500, 250}, Qt::RightButton, 1},
    };
    quint64 now = 1'000'000;
    for (const Case& c : cases) {
        // The view remembers the previous click, so without this gap a case would go on counting
        // from the one before.
        now += 10 * interval;  // well apart from the case before
        mouse(QEvent::MouseButtonPress, {500, 250}, Qt::LeftButton, Qt::LeftButton, now);
        mouse(QEvent::MouseButtonRelease, {500, 250}, Qt::LeftButton, Qt::NoButton, now + 1);
        now += interval / 4;
        mouse(QEvent::MouseButtonDblClick, {500, 250}, Qt::LeftButton, Qt::LeftButton, now);
        mouse(QEvent::MouseButtonRelease, {500, 250}, Qt::LeftButton, Qt::NoButton, now + 1);
        now += c.after;
        mouse(QEvent::MouseButtonPress, c.at, c.button, c.button, now);
        mouse(QEvent::MouseButtonRelease, c.at, c.button, Qt::NoButton, now + 1);
        const auto records = take();
        // Three presses and three releases: index 2 is the double click's press, 4 and 5 are the
        // press under test and its release.
        ASSERT_EQ(records.size(), 6u) << c.name;
        const Button button = c.button == Qt::LeftButton ? Button::left : Button::right;
        // No video size is set in this test, so x is a fraction of the view's width of 1000.
        const double x = c.at.x() / 1000;
        EXPECT_EQ(records[2], RemoteInput::button(Button::left, true, 0.5, 0.5, 2)) << c.name;
        EXPECT_EQ(records[4], RemoteInput::button(button, true, x, 0.5, c.clicks)) << c.name;
        EXPECT_EQ(records[5], RemoteInput::button(button, false, x, 0.5, c.clicks)) << c.name;
    }

    // A fourth press soon after the third counts four, even where the toolkit reports a double click.
    const auto click = [&](QEvent::Type press, quint64 at) {
        mouse(press, {500, 250}, Qt::LeftButton, Qt::LeftButton, at);
        mouse(QEvent::MouseButtonRelease, {500, 250}, Qt::LeftButton, Qt::NoButton, at + 1);
    };
    now += 10 * interval;
    click(QEvent::MouseButtonPress, now);
    click(QEvent::MouseButtonDblClick, now + 10);
    click(QEvent::MouseButtonPress, now + 20);
    // Qt sees the third and fourth presses as a new double click. Taking that event to mean two
    // clicks would give 1, 2, 3, 2.
    click(QEvent::MouseButtonDblClick, now + 30);
    std::vector<std::int64_t> counts;
    for (const RemoteInput& record : take()) {
        if (const auto* change = std::get_if<RemoteInput::ButtonChange>(&record.action);
            change && change->down) {
            counts.push_back(change->clicks);
        }
    }
    EXPECT_EQ(counts, (std::vector<std::int64_t>{1, 2, 3, 4}));
}

TEST_F(RemoteInputViewTest, OnlyTheThreeRemoteButtonsAreSent) {
    press({500, 250}, Qt::BackButton);
    release({500, 250}, Qt::BackButton);
    press({500, 250}, Qt::ForwardButton);
    EXPECT_TRUE(take().empty());
}

TEST_F(RemoteInputViewTest, WheelEventsBecomePixelScrolls) {
    struct Case {
        const char* name;
        QPointF at;
        QPoint pixels;
        QPoint angle;
        std::vector<RemoteInput> records;
    };
    // Pixel deltas win when present: the precise case sends 4, where its angle of 30 would give 3.
    // Otherwise an angle of 120, one notch, is 12 pixels, and 60 is 6. Twelve pixels are also one
    // wheel step for the injector, so a notch here is a notch there.
    const Case cases[] = {
        {"precise", {500, 250}, {0, 4}, {0, 30}, {RemoteInput::scroll(0, 4)}},
        {"one line", {500, 250}, {}, {0, 120}, {RemoteInput::scroll(0, 12)}},
        {"half a line left", {500, 250}, {}, {60, 0}, {RemoteInput::scroll(6, 0)}},
        {"a line down", {500, 250}, {}, {0, -120}, {RemoteInput::scroll(0, -12)}},
        {"nothing", {500, 250}, {}, {}, {}},
        {"on the border", {20, 250}, {}, {0, 120}, {}},
    };
    view_->setVideoSize({1920, 1080});
    for (const Case& c : cases) {
        // The view takes the event even when it sends nothing, so a wheel turned over the border
        // does not scroll something around it.
        EXPECT_TRUE(wheel(c.at, c.pixels, c.angle));
        EXPECT_EQ(take(), c.records) << c.name;
    }
}

TEST_F(RemoteInputViewTest, InRealSizeTheWheelPansLocallyWithAltOrWithoutControl) {
    view_->setVideoSize({1920, 1080});
    view_->setRealSizeScale(1.0);
    // Left unaccepted, the event can pan a picture larger than the view, and the remote side gets
    // nothing.
    EXPECT_FALSE(wheel({500, 250}, {}, {0, 120}, Qt::AltModifier));
    EXPECT_TRUE(take().empty());
    EXPECT_TRUE(wheel({500, 250}, {}, {0, 120}));
    EXPECT_EQ(take(), (std::vector{RemoteInput::scroll(0, 12)}));
    view_->setControlling(false);
    EXPECT_FALSE(wheel({500, 250}, {}, {0, 120}));
    // In fit mode the wheel never scrolls anything local.
    view_->setRealSizeScale(std::nullopt);
    // Control is still off here, yet the event is taken: a fitted picture has nothing to pan.
    EXPECT_TRUE(wheel({500, 250}, {}, {0, 120}));
    EXPECT_TRUE(take().empty());
}

TEST_F(RemoteInputViewTest, KeysAreReadFromTheirNativeScanCodes) {
    key(QEvent::KeyPress, KEY_A);
    key(QEvent::KeyPress, KEY_A, true);    // the local repeat: sent
    // X reports a held key as pairs of release and press. Passing on these releases would let the
    // key go remotely again and again while it is still down.
    key(QEvent::KeyRelease, KEY_A, true);  // X's repeat release: not sent
    key(QEvent::KeyPress, KEY_A, true);
    key(QEvent::KeyRelease, KEY_A);
    key(QEvent::KeyPress, KEY_SYSRQ);  // Print Screen: not in the map
    key(QEvent::KeyPress, KEY_LEFTMETA);
    key(QEvent::KeyRelease, KEY_LEFTMETA);
    key(QEvent::KeyPress, KEY_CAPSLOCK);
    key(QEvent::KeyRelease, KEY_CAPSLOCK);
    const std::vector<RemoteInput> expected{
        RemoteInput::key(0x04, true),  RemoteInput::key(0x04, true),  RemoteInput::key(0x04, true),
        RemoteInput::key(0x04, false), RemoteInput::key(0xE3, true),  RemoteInput::key(0xE3, false),
        RemoteInput::key(0x39, true),  RemoteInput::key(0x39, false),
    };
    EXPECT_EQ(take(), expected);
}

TEST_F(RemoteInputViewTest, LeftAndRightModifiersAreToldApart) {
    view_->setFocus();
    // Qt gives both Shift keys the same key value, so only the scan code tells which one it was.
    key(QEvent::KeyPress, KEY_RIGHTSHIFT, false, Qt::Key_Shift);
    key(QEvent::KeyPress, KEY_LEFTSHIFT, false, Qt::Key_Shift, Qt::ShiftModifier);
    key(QEvent::KeyRelease, KEY_LEFTSHIFT, false, Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_EQ(take(), (std::vector{RemoteInput::key(0xE5, true), RemoteInput::key(0xE1, true),
                                   RemoteInput::key(0xE1, false)}));
    // Left Shift was already released, so a single release is due, for the right one.
    other_->setFocus();  // right Shift is still held: losing the focus releases it
    EXPECT_EQ(take(), (std::vector{RemoteInput::key(0xE5, false)}));
}

// AltGr comes as Right Alt or, from xdotool and some keyboards, as X's
// level-3 shift key, which has no kernel code: both are Right Alt.
TEST_F(RemoteInputViewTest, AltGrIsRightAltFromEitherKey) {
    constexpr int level3ShiftKeycode = 92;
    view_->setFocus();
    // key() adds the offset again, so the event carries exactly 92. The kernel number of 84 stands
    // for no key in the map.
    key(QEvent::KeyPress, level3ShiftKeycode - static_cast<int>(kEvdevOffset), false, Qt::Key_AltGr);
    key(QEvent::KeyRelease, level3ShiftKeycode - static_cast<int>(kEvdevOffset), false, Qt::Key_AltGr);
    key(QEvent::KeyPress, KEY_RIGHTALT, false, Qt::Key_Alt);
    key(QEvent::KeyRelease, KEY_RIGHTALT, false, Qt::Key_Alt);
    EXPECT_EQ(take(), (std::vector{RemoteInput::key(0xE6, true), RemoteInput::key(0xE6, false),
                                   RemoteInput::key(0xE6, true), RemoteInput::key(0xE6, false)}));
}

TEST_F(RemoteInputViewTest, EndingControlReleasesHeldKeysAndButtonsOnce) {
    view_->setFocus();
    key(QEvent::KeyPress, KEY_A);
    press({500, 250}, Qt::RightButton);
    // Moves the remembered position to 600 / 1000 = 0.6, where the release is then expected, not
    // at the press position of 0.5.
    moveTo({600, 250}, Qt::RightButton);
    take();
    view_->setControlling(false);
    const auto released = take();
    EXPECT_EQ(released.size(), 2u);
    // Looks for each release separately, as the order of keys and buttons is left open.
    EXPECT_NE(std::find(released.begin(), released.end(), RemoteInput::key(0x04, false)), released.end());
    EXPECT_NE(
        std::find(released.begin(), released.end(), RemoteInput::button(Button::right, false, 0.6, 0.5, 1)),
        released.end());
    view_->setControlling(false);
    EXPECT_TRUE(take().empty());
    // Out of control, keys are followed but not sent.
    key(QEvent::KeyPress, KEY_B);
    EXPECT_TRUE(take().empty());
    // The key pressed without control is still physically down, so the next end of control
    // releases it, although its press was never sent.
    view_->setControlling(true);
    view_->setControlling(false);
    EXPECT_EQ(take(), (std::vector{RemoteInput::key(0x05, false)}));
}

TEST_F(RemoteInputViewTest, WithoutAHandlerHeldKeysWaitForOne) {
    view_->setFocus();
    view_->setOnInput(nullptr);
    key(QEvent::KeyPress, KEY_A);
    // There is nobody to receive the release, so the key has to stay recorded as held; forgetting
    // it would leave it down remotely.
    view_->setControlling(false);
    view_->setOnInput([this](const RemoteInput& input) { records_.push_back(input); });
    EXPECT_TRUE(take().empty());
    // Control is already off, and still this call must send the release: setControlling() may not
    // return early just because the value is unchanged. Setting the handler sends nothing by
    // itself.
    view_->setControlling(false);
    EXPECT_EQ(take(), (std::vector{RemoteInput::key(0x04, false)}));
}

TEST_F(RemoteInputViewTest, DeactivatingTheWindowReleasesHeldKeys) {
    view_->setFocus();
    key(QEvent::KeyPress, KEY_A);
    take();
    // A second window takes the activation away, which costs the view its focus although no widget
    // in its own window asked for it.
    QWidget elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere, 10000));
    EXPECT_EQ(take(), (std::vector{RemoteInput::key(0x04, false)}));
}

TEST_F(RemoteInputViewTest, TabAndShortcutsGoToTheRemoteSideWhileControlling) {
    view_->setFocus();
    QKeyEvent shortcut(QEvent::ShortcutOverride, Qt::Key_Q, Qt::ControlModifier, KEY_Q + kEvdevOffset, 0, 0);
    // Cleared first, so that acceptance can only come from the view. Accepting a ShortcutOverride
    // tells Qt to deliver the key as an ordinary press instead of running a local shortcut.
    shortcut.ignore();
    QCoreApplication::sendEvent(view_, &shortcut);
    EXPECT_TRUE(shortcut.isAccepted());

    key(QEvent::KeyPress, KEY_TAB, false, Qt::Key_Tab);
    // Qt would normally use Tab to move on to the line edit; here the view keeps the focus and
    // sends the key.
    EXPECT_TRUE(view_->hasFocus());
    EXPECT_EQ(take(), (std::vector{RemoteInput::key(0x2B, true)}));
    key(QEvent::KeyRelease, KEY_TAB, false, Qt::Key_Tab);
    take();

    view_->setControlling(false);
    QKeyEvent local(QEvent::ShortcutOverride, Qt::Key_Q, Qt::ControlModifier, KEY_Q + kEvdevOffset, 0, 0);
    local.ignore();
    QCoreApplication::sendEvent(view_, &local);
    EXPECT_FALSE(local.isAccepted());
    // Without control the same key does its local work again, so keyboard users can leave the
    // view.
    key(QEvent::KeyPress, KEY_TAB, false, Qt::Key_Tab);
    EXPECT_TRUE(other_->hasFocus());
}

}  // namespace
}  // namespace ov::kit
