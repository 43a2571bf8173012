/*
 * Checks the account corner of the home window together with the two functions behind it, which
 * make a user's initials and the web panel's address. The widget tests build the area over a model
 * from the shared fixture, sign in or out, and look at which button shows and what the menu holds.
 * Model changes reach the widgets on the next turn of the event loop, so a test settles before
 * checking them. Signing out clears the user at once, while its request goes on in the background
 * and keeps the action disabled until it ends.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QDesktopServices>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "app/home/account_area.hpp"
#include "tests/app/home/home_test_support.hpp"

namespace ov::app {
namespace {

struct InitialsCase {
    const char* name;
    const char* initials;
};

class InitialsTest : public ::testing::TestWithParam<InitialsCase> {};

TEST_P(InitialsTest, FirstCharactersOfTheFirstTwoWordsInUpperCase) {
    EXPECT_EQ(initials(QString::fromUtf8(GetParam().name)), QString::fromUtf8(GetParam().initials));
}

// Leading and repeated spaces make no empty words, so "  ana   lópez " still gives "AL". In "ßara
// émile" the first letter becomes "SS" and the second "É", three letters from two characters.
INSTANTIATE_TEST_SUITE_P(
    Names, InitialsTest,
    ::testing::Values(InitialsCase{"first second third", "FS"}, InitialsCase{"single", "S"},
                      InitialsCase{"  ana   lópez ", "AL"}, InitialsCase{"   ", ""}, InitialsCase{"", ""},
                      // Only spaces separate words.
                      InitialsCase{"ana\tlópez", "A"},
                      // Upper case may lengthen a letter; a character may be several code points.
                      InitialsCase{"ßara émile", "SSÉ"}, InitialsCase{"e\u0301mile zoe", "E\u0301Z"},
                      InitialsCase{"😀 bea", "😀B"}));

struct PanelCase {
    const char* server;
    const char* panel;  // empty: none
};

class WebPanelTest : public ::testing::TestWithParam<PanelCase> {};

TEST_P(WebPanelTest, AppendsAppToThePath) {
    const std::optional<QUrl> panel = webPanelAddress(QString::fromUtf8(GetParam().server));
    const QString expected = QString::fromUtf8(GetParam().panel);
    if (expected.isEmpty()) {
        EXPECT_EQ(panel, std::nullopt);
    } else {
        // An assertion, because the next line dereferences the optional.
        ASSERT_TRUE(panel.has_value());
        EXPECT_EQ(panel->toString(), expected);
    }
}

// A final slash is not doubled and an existing path is kept: "/base/" becomes "/base/app". Text
// that is no address, an empty one and a file address give no panel at all.
INSTANTIATE_TEST_SUITE_P(Servers, WebPanelTest,
                         ::testing::Values(PanelCase{"https://orvane.example", "https://orvane.example/app"},
                                           PanelCase{"https://orvane.example/", "https://orvane.example/app"},
                                           PanelCase{"https://orvane.example/base/",
                                                     "https://orvane.example/base/app"},
                                           PanelCase{"http://127.0.0.1:8080", "http://127.0.0.1:8080/app"},
                                           PanelCase{"no es una dirección", ""},
                                           PanelCase{"file:///etc/passwd", ""}, PanelCase{"", ""}));

class AccountAreaTest : public HomeTest {
protected:
    void SetUp() override {
        // Has to come first: it creates the model that the area is built over.
        HomeTest::SetUp();
        area = std::make_unique<AccountArea>(*model);
    }

    // Declared in the derived fixture, so it is destroyed before the model it was built over.
    std::unique_ptr<AccountArea> area;
};

TEST_F(AccountAreaTest, SignedOutOffersSignIn) {
    QSignalSpy requests(area.get(), &AccountArea::signInRequested);
    // The area itself is not shown in these tests, where isVisible() would be false for every
    // child. isVisibleTo() tells whether the child would show along with the area.
    EXPECT_TRUE(area->signInButton()->isVisibleTo(area.get()));
    EXPECT_FALSE(area->accountMenuButton()->isVisibleTo(area.get()));
    EXPECT_EQ(area->signInButton()->text(), "Iniciar sesión");
    QTest::mouseClick(area->signInButton(), Qt::LeftButton);
    EXPECT_EQ(requests.size(), 1);
}

TEST_F(AccountAreaTest, SignedInShowsAvatarAndMenuAndSigningOutForgetsAtOnce) {
    // The fixture names a user after the address's local part.
    signIn(QStringLiteral("ana&co@example.com"));
    EXPECT_FALSE(area->signInButton()->isVisibleTo(area.get()));
    EXPECT_TRUE(area->accountMenuButton()->isVisibleTo(area.get()));
    // The name is the single word "ana&co", so there is one initial.
    EXPECT_EQ(area->avatarInitials()->text(), "A");
    // Shown as written: '&' is no mnemonic.
    EXPECT_EQ(area->accountMenuButton()->text(), "ana&&co");

    const QList<QAction*> items = area->accountMenu()->actions();
    ASSERT_EQ(items.size(), 4);
    // The address heads the menu as a plain label: disabled, and with its '&' doubled as on the
    // button.
    EXPECT_EQ(items[0]->text(), "ana&&co@example.com");
    EXPECT_FALSE(items[0]->isEnabled());
    EXPECT_EQ(items[1], area->webPanelAction());
    EXPECT_EQ(items[1]->text(), "Abrir el panel web");
    EXPECT_TRUE(items[2]->isSeparator());
    EXPECT_EQ(items[3], area->signOutAction());
    EXPECT_EQ(items[3]->text(), "Cerrar sesión");

    area->signOutAction()->trigger();
    // Checked before any event is processed: forgetting the user does not wait for the service's
    // answer.
    EXPECT_EQ(model->user(), std::nullopt);
    settle();
    EXPECT_TRUE(area->signInButton()->isVisibleTo(area.get()));
    EXPECT_FALSE(area->accountMenuButton()->isVisibleTo(area.get()));
    // The request went out in the background.
    EXPECT_TRUE(waitUntil([&] { return !model->signingOut(); }));
    // Counted only after the model has stopped signing out, when the request has been made.
    // Exactly one is expected.
    EXPECT_EQ(requestCount("api/auth/sign-out"), 1);
}

// Stands in for the desktop's browser: keeps the addresses it is given.
class BrowserStandIn : public QObject {
    Q_OBJECT

public:
    explicit BrowserStandIn(const QString& scheme) : scheme_(scheme) {
        // The handler is registered for the whole process and one scheme. QDesktopServices then
        // calls the method with this name instead of opening a browser.
        QDesktopServices::setUrlHandler(scheme_, this, "open");
    }
    // Without this the process-wide registration would outlive the object it points to.
    ~BrowserStandIn() override { QDesktopServices::unsetUrlHandler(scheme_); }

    // Must be invokable and take a QUrl, because the handler is looked up by name through the
    // meta-object.
    Q_INVOKABLE void open(const QUrl& address) { opened.append(address); }

    QList<QUrl> opened;

private:
    QString scheme_;
};

TEST_F(AccountAreaTest, TheWebPanelItemOpensThePanelOfTheServiceInUse) {
    signIn();
    // Takes over http only, so the panel's address must have that scheme to end up here.
    BrowserStandIn browser(QStringLiteral("http"));
    area->webPanelAction()->trigger();
    ASSERT_EQ(browser.opened.size(), 1);
    // Compared with the address worked out from the model's own server, since the test service's
    // address is not fixed in advance.
    EXPECT_EQ(browser.opened.front(), webPanelAddress(model->server()));
    EXPECT_TRUE(browser.opened.front().toString().endsWith(QStringLiteral("/app")));
}

TEST_F(AccountAreaTest, SigningOutIsDisabledWhileTheRequestRunsAndTheRequestTimesOut) {
    // A client that gives up after a second, and a web service that never answers in time.
    webTimeouts = {.request = std::chrono::seconds(1), .signIn = std::chrono::seconds(1)};
    // The area goes before the model it was built over is replaced. Both are made anew because the
    // ones from SetUp existed before the shorter time-outs were set.
    area.reset();
    model = makeModel(keychain);
    area = std::make_unique<AccountArea>(*model);
    signIn();
    // The answer takes 5 s against a time-out of 1 s, so it is the client that ends the request.
    ASSERT_TRUE(web.script("POST", QStringLiteral("api/auth/sign-out"), {.delay = std::chrono::seconds(5)}));
    area->signOutAction()->trigger();
    EXPECT_EQ(model->user(), std::nullopt);
    settle();
    // The user is already gone, yet the action stays disabled while the request is under way.
    EXPECT_FALSE(area->signOutAction()->isEnabled());

    // Ended by the client's time-out, long before the answer.
    EXPECT_TRUE(waitUntil([&] { return !model->signingOut(); }));
    settle();
    EXPECT_TRUE(area->signOutAction()->isEnabled());
}

}  // namespace
}  // namespace ov::app

#include "account_area_test.moc"
