/*
 * Checks the home window as a whole: its sizes, the layout of its two cards, the banners and
 * account sections placed around them, the Tab order and the timed demo session. Each test uses a
 * window built over the fixture's model, host status and virtual clock, and watches the signals
 * that ask for sign-in or for a session window. Model changes need a turn of the event loop before
 * the widgets follow, and checks of geometry, focus or pixels need the window on screen first. A
 * test that wants stored recent connections replaces the model and then builds a new window over
 * it. The last two tests draw the window to an image and look for expected colours.
 */
#include <gtest/gtest.h>

#include <numeric>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/home/account_area.hpp"
#include "app/home/connect_card.hpp"
#include "app/home/home_window.hpp"
#include "app/home/recent_row.hpp"
#include "app/home/recents_section.hpp"
#include "app/home/remote_id_field.hpp"
#include "app/home/this_computer_card.hpp"
#include "app/theme/brand.hpp"
#include "tests/app/home/home_test_support.hpp"

namespace ov::app {
namespace {

class HomeWindowTest : public HomeTest {
protected:
    void SetUp() override {
        HomeTest::SetUp();
        // Built over the model the base SetUp has just made; a test that replaces the model has to
        // build another window.
        window = std::make_unique<HomeWindow>(*model, hostStatus, clock);
    }

    void showWindow() {
        window->show();
        // Sizes, positions and visibility are settled only once the window is exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        settle();
    }

    // Allows a difference of 8 in each channel and ignores alpha: a red of 120 matches 128, while
    // 119 does not. This leaves room for smoothing and rounding when drawing.
    bool near(const QColor& actual, const QColor& expected) const {
        return std::abs(actual.red() - expected.red()) <= 8 &&
               std::abs(actual.green() - expected.green()) <= 8 &&
               std::abs(actual.blue() - expected.blue()) <= 8;
    }

    // Destroyed before the model and the host status of the base fixture.
    std::unique_ptr<HomeWindow> window;
};

TEST_F(HomeWindowTest, OpensAtItsDefaultSizeAndCannotShrinkBelowItsMinimum) {
    showWindow();
    EXPECT_EQ(window->size(), HomeWindow::kDefaultSize);
    // Ties the constant to its actual numbers, which other tests here also write out.
    EXPECT_EQ(window->size(), QSize(900, 640));
    EXPECT_EQ(window->windowTitle(), "Orvane");
    // Both sides are below the minimum, so the window must stop at 820 by 560.
    window->resize(400, 300);
    settle();
    EXPECT_EQ(window->size(), QSize(820, 560));
    EXPECT_EQ(window->header()->height(), HomeWindow::kHeaderHeight);
}

TEST_F(HomeWindowTest, BothCardsAreAsTallAsTheTallerAndThisComputersIsFixedInWidth) {
    // Five rows make the connect card the taller of the two, so it sets the height of both.
    remakeModelWith(
        {Recent{QStringLiteral("111111111"), QStringLiteral("Uno"), QDateTime::currentDateTimeUtc()},
         Recent{QStringLiteral("222222222"), QStringLiteral("Dos"), QDateTime::currentDateTimeUtc()},
         Recent{QStringLiteral("333333333"), QStringLiteral("Tres"), QDateTime::currentDateTimeUtc()},
         Recent{QStringLiteral("444444444"), QStringLiteral("Cuatro"), QDateTime::currentDateTimeUtc()},
         Recent{QStringLiteral("555555555"), QStringLiteral("Cinco"), QDateTime::currentDateTimeUtc()}});
    window = std::make_unique<HomeWindow>(*model, hostStatus, clock);
    showWindow();
    const int connectHeight = window->connectCard()->height();
    EXPECT_EQ(window->thisComputerCard()->height(), connectHeight);
    EXPECT_EQ(window->thisComputerCard()->width(), HomeWindow::kThisComputerWidth);
    // Of the 900 across, 2 × 24 and 16 are taken off, leaving 836, and the connect card gets that
    // less the other card's fixed width.
    EXPECT_EQ(window->connectCard()->width(), 900 - 2 * 24 - 16 - HomeWindow::kThisComputerWidth);

    // With no recents the connect card is shorter: both follow this computer's card.
    for (const QString id : {"111111111", "222222222", "333333333", "444444444", "555555555"})
        model->forgetRecent(id);
    settle();
    // A second turn of the event loop runs what the first one posted, so the new heights are in
    // place before they are compared.
    settle();
    EXPECT_LT(window->connectCard()->height(), connectHeight);
    EXPECT_EQ(window->thisComputerCard()->height(), window->connectCard()->height());
}

TEST_F(HomeWindowTest, TypingANumberAndReturnOpensExactlyOneSessionWindow) {
    QSignalSpy windows(window.get(), &HomeWindow::sessionWindowRequested);
    showWindow();
    RemoteIDField* field = window->connectCard()->idField();
    QTest::keyClicks(field, QStringLiteral("444555666"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(sessions.sessions.size(), 1);
    ASSERT_EQ(windows.size(), 1);
    // The ID in the signal must belong to a session the model still holds.
    EXPECT_NE(model->session(windows[0][0].toUuid()), nullptr);
    EXPECT_TRUE(field->text().isEmpty());
}

TEST_F(HomeWindowTest, AccountSectionsFollowTheUserAndSignInIsAskedFor) {
    // The window takes them.
    auto* devices = new QWidget;
    auto* invitation = new QWidget;
    auto* permissions = new QWidget;
    auto* claim = new QWidget;
    window->setBanners(permissions, claim);
    window->setAccountSections(devices, invitation);
    QSignalSpy signIns(window.get(), &HomeWindow::signInRequested);
    showWindow();
    // Nobody is signed in yet, so the invitation shows and the devices do not.
    EXPECT_TRUE(invitation->isVisible());
    EXPECT_FALSE(devices->isVisible());
    // Top to bottom: banners, cards, then the account's section.
    EXPECT_LT(permissions->y(), claim->y());
    EXPECT_LT(claim->y(), window->connectCard()->y());
    EXPECT_GT(invitation->y(), window->connectCard()->y());

    QTest::mouseClick(window->accountArea()->signInButton(), Qt::LeftButton);
    EXPECT_EQ(signIns.size(), 1);

    // The sections must change places in the window already open, without building it again.
    signIn();
    settle();
    EXPECT_TRUE(devices->isVisible());
    EXPECT_FALSE(invitation->isVisible());
}

// What Tab (or Shift+Tab) reaches of `expected`, once round the window from
// the first of them: each widget by its place in `expected`.
QList<qsizetype> tabRound(const QList<QWidget*>& expected, bool forward) {
    // Starts from the first expected widget, which is why the list of places reached begins with
    // 0.
    expected.front()->setFocus(Qt::TabFocusReason);
    QList<qsizetype> reached{0};
    // The limit ends the loop if the focus never comes back to the first widget.
    for (int press = 0; press < 100; ++press) {
        // The key goes to whatever has the focus now, so the walk follows the window's real chain.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab,
                        forward ? Qt::NoModifier : Qt::ShiftModifier);
        // Gives -1 for a widget that is not expected. Such a stop is passed over without being
        // recorded, so only the order of the expected ones matters.
        const qsizetype at = expected.indexOf(QApplication::focusWidget());
        if (at == 0) break;
        if (at > 0) reached.append(at);
    }
    return reached;
}

// Tab goes through the window as it shows: the banners, this computer's
// card, the connect card with its recent connections, then the account's
// devices, also after the recent connections were listed again.
TEST_F(HomeWindowTest, TabFollowsTheOrderOnScreen) {
    remakeModelWith(
        {Recent{QStringLiteral("111111111"), QStringLiteral("Uno"), QDateTime::currentDateTimeUtc()}});
    // The window from SetUp was built over the model just replaced, so this test needs a new one.
    window = std::make_unique<HomeWindow>(*model, hostStatus, clock);
    auto* permissions = new QPushButton(QStringLiteral("Abrir ajustes"));
    auto* claim = new QPushButton(QStringLiteral("Reintentar"));
    window->setBanners(permissions, claim);
    auto* devices = new QWidget;
    auto* deviceColumn = new QVBoxLayout(devices);
    auto* firstDevice = new QPushButton(QStringLiteral("Estudio"), devices);
    auto* secondDevice = new QPushButton(QStringLiteral("Salón"), devices);
    deviceColumn->addWidget(firstDevice);
    deviceColumn->addWidget(secondDevice);
    window->setAccountSections(devices, new QWidget);
    signIn();
    showWindow();
    window->activateWindow();
    // Only an active window gives its widgets the keyboard focus that the walk relies on.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // A new connection lists the recent ones again, in new rows.
    ASSERT_TRUE(model->connect(QStringLiteral("222222222")));
    settle();
    // Fetched only after the list was made again, as the rows from before the connection have been
    // replaced.
    const QList<RecentRow*> rows = window->connectCard()->recentsSection()->rows();
    ASSERT_EQ(rows.size(), 2);
    // A hidden row takes no focus, so the walk must wait until both can be seen.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows[0]->isVisible() && rows[1]->isVisible(); }));

    ThisComputerCard* thisComputer = window->thisComputerCard();
    const QList<QWidget*> onScreen{permissions,
                                   claim,
                                   thisComputer->copyButton(),
                                   thisComputer->allowControlSwitch(),
                                   window->connectCard()->idField(),
                                   rows[0],
                                   rows[1],
                                   firstDevice,
                                   secondDevice};
    QList<qsizetype> inOrder(onScreen.size());
    // Fills in 0, 1, 2 and so on: the places reached when each widget follows the one before it in
    // the list.
    std::iota(inOrder.begin(), inOrder.end(), 0);
    EXPECT_EQ(tabRound(onScreen, true), inOrder);
    QList<QWidget*> backwards(onScreen.crbegin(), onScreen.crend());
    // Shift+Tab from the first widget goes round to the last. Reversed, nine widgets read 8, 7 …
    // 1, 0; moving the last to the front gives 0, 8, 7 … 1, the order in which they should be
    // reached.
    backwards.prepend(backwards.takeLast());
    EXPECT_EQ(tabRound(backwards, false), inOrder);
}

TEST_F(HomeWindowTest, TheDemoSessionOpensOnceAfterTheWindowIsFirstShown) {
    using namespace std::chrono_literals;
    QSignalSpy windows(window.get(), &HomeWindow::sessionWindowRequested);
    QSignalSpy fits(window.get(), &HomeWindow::sessionWindowFitRequested);
    // Set before the window is shown, because showing it is what starts the countdown.
    window->setDemoSession(QStringLiteral("123456789"));
    showWindow();
    // Stops 1 ms short and then completes the second, which pins the start of the session to
    // exactly 1000 ms.
    clock.advance(999ms);
    EXPECT_TRUE(sessions.sessions.isEmpty());
    clock.advance(1ms);
    ASSERT_EQ(sessions.sessions.size(), 1);
    EXPECT_EQ(sessions.sessions[0]->remoteID, "123456789");
    ASSERT_EQ(windows.size(), 1);
    // The fit is asked for 1500 ms after the session opened, 2500 ms after the window was shown,
    // and is tested from both sides in the same way.
    clock.advance(1499ms);
    EXPECT_TRUE(fits.isEmpty());
    clock.advance(1ms);
    ASSERT_EQ(fits.size(), 1);
    // Both signals must name the same session.
    EXPECT_EQ(fits[0][0].toUuid(), windows[0][0].toUuid());

    // Shown again: nothing more.
    window->hide();
    showWindow();
    // Twice as long as both demo steps together, so a second run would have been noticed.
    clock.advance(5000ms);
    settle();
    EXPECT_EQ(sessions.sessions.size(), 1);
    EXPECT_EQ(windows.size(), 1);
}

TEST_F(HomeWindowTest, TheDemoStepSkipsTheFitForAClosedSessionAndIgnoresAnythingButNineDigits) {
    using namespace std::chrono_literals;
    QSignalSpy windows(window.get(), &HomeWindow::sessionWindowRequested);
    QSignalSpy fits(window.get(), &HomeWindow::sessionWindowFitRequested);
    window->setDemoSession(QStringLiteral("123456789"));
    showWindow();
    clock.advance(1000ms);
    ASSERT_EQ(windows.size(), 1);
    // Closed between the two steps: when the second falls due its session is gone, and no fit may
    // be requested.
    model->closeSession(windows[0][0].toUuid());
    clock.advance(1500ms);
    EXPECT_TRUE(fits.isEmpty());

    auto other = std::make_unique<HomeWindow>(*model, hostStatus, clock);
    QSignalSpy otherWindows(other.get(), &HomeWindow::sessionWindowRequested);
    // The same nine digits with spaces. Unlike the number field, the demo setting is expected to
    // take only bare digits.
    other->setDemoSession(QStringLiteral("123 456 789"));
    other->show();
    clock.advance(3000ms);
    // This is the session of the first window; 3000 ms would have been enough for the other one to
    // open its own.
    EXPECT_EQ(sessions.sessions.size(), 1);
    EXPECT_TRUE(otherWindows.isEmpty());
}

TEST_F(HomeWindowTest, ScreenshotSignedOut) {
    // One recent connection has a name and the other has none, so the picture shows both kinds of
    // row.
    remakeModelWith(
        {Recent{QStringLiteral("318204775"), QStringLiteral("Portátil de Lucía"),
                QDateTime::currentDateTimeUtc().addSecs(-3 * 3600)},
         Recent{QStringLiteral("902113458"), std::nullopt, QDateTime::currentDateTimeUtc().addDays(-2)}});
    window = std::make_unique<HomeWindow>(*model, hostStatus, clock);
    showWindow();
    const QImage image = screenshot(*window, QStringLiteral("home-signed-out"));
    // The image is in device pixels, so the window's size is multiplied by the ratio before
    // comparing.
    ASSERT_EQ(image.size(), QSize(900, 640) * image.devicePixelRatio());
    EXPECT_TRUE(window->accountArea()->signInButton()->isVisible());

    // The online dot of this computer's pill.
    QWidget* pill = window->thisComputerCard()->findChild<QWidget*>();
    ASSERT_NE(pill, nullptr);
    bool greenDot = false;
    // Searches the left half of the image row by row for the online colour. Both loops also test
    // the flag, so the search ends at the first match.
    for (int y = 0; y < image.height() && !greenDot; ++y)
        for (int x = 0; x < image.width() / 2 && !greenDot; ++x)
            greenDot = near(image.pixelColor(x, y), Brand::online());
    EXPECT_TRUE(greenDot);
}

TEST_F(HomeWindowTest, ScreenshotSignedIn) {
    signIn();
    showWindow();
    QWidget* avatar = window->accountArea()->avatar();
    // The avatar shows only for a signed-in user, and its position is used below to choose a
    // pixel.
    ASSERT_TRUE(avatar->isVisible());
    const QImage image = screenshot(*window, QStringLiteral("home-signed-in"));
    // Translated to the window's coordinates, because the image covers the whole window and not
    // just the avatar.
    const QPoint centre = avatar->mapTo(window.get(), avatar->rect().center());
    // Beside the initials, inside the circle.
    EXPECT_TRUE(near(image.pixelColor(centre + QPoint(0, 8)), Brand::accent()));
    EXPECT_EQ(window->thisComputerCard()->explanationLabel()->text(),
              "Quien tenga este número puede pedir conexión. Tú decides si aceptas.");
}

}  // namespace
}  // namespace ov::app
