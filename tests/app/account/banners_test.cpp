/*
 * Shows the permissions banner, the sign-in promo card and the claim banner, and checks when they
 * appear and what their buttons set off. The permission tests change a fake host that announces
 * each change by signal; the claim tests script refusals in the web service and go through a real
 * model. Visibility may change a turn of the event loop later, so most checks wait for it. Whether
 * a button stands out as the main one is judged from its drawn pixels.
 */
#include <cstdlib>

#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/account/account_promo.hpp"
#include "app/account/claim_banner.hpp"
#include "app/account/permissions_banner.hpp"
#include "app/theme/brand.hpp"
#include "tests/app/account/account_rig.hpp"

namespace ov::app {
namespace {

// Permissions set by the test; the requests are counted.
class FakePermissions final : public HostPermissions {
public:
    // Stores all three values before the one signal, so a listener that reads them back cannot see
    // a half-changed mix.
    void set(bool screen, bool control, bool accessibility) {
        screen_ = screen;
        control_ = control;
        accessibility_ = accessibility;
        emit changed();
    }
    bool hasScreenRecording() const override { return screen_; }
    bool hasAccessibility() const override { return accessibility_; }
    bool allowControl() const override { return control_; }
    void requestScreenRecording() override { ++screenRequests; }
    void requestAccessibility() override { ++accessibilityRequests; }
    // A fixed text that the test can recognise in the banner's note.
    QString repairPermissions() override { return QStringLiteral("nada que reparar"); }
    bool relaunch() override { return relaunches; }

    int screenRequests = 0;
    int accessibilityRequests = 0;
    // False from the start, so a relaunch fails unless a test says otherwise; the failure is what
    // the button test wants to see.
    bool relaunches = false;

private:
    // Everything starts granted, so a new banner has nothing to report until a test calls set().
    bool screen_ = true;
    bool control_ = true;
    bool accessibility_ = true;
};

struct PermissionCase {
    const char* name;
    bool screen;
    bool control;
    bool accessibility;
    // Whether the whole banner is visible. When it is not, the two row columns below are not
    // looked at.
    bool shown;
    bool screenRow;
    bool accessibilityRow;
};

void PrintTo(const PermissionCase& c, std::ostream* out) {
    *out << c.name;
}

class PermissionsBannerTest : public ::testing::TestWithParam<PermissionCase> {};

TEST_P(PermissionsBannerTest, ShowsARowForEachMissingPermissionThatCounts) {
    const PermissionCase& c = GetParam();
    // Declared before the column so that it is destroyed after it: the banner, a child of the
    // column, holds on to this object.
    FakePermissions permissions;
    QWidget column;
    auto* layout = new QVBoxLayout(&column);
    auto* banner = new PermissionsBanner(permissions);
    layout->addWidget(banner);
    column.resize(640, 300);
    // A child counts as visible only when its ancestors are shown, so the column has to be on
    // screen before the banner's visibility means anything.
    column.show();
    permissions.set(c.screen, c.control, c.accessibility);
    ASSERT_TRUE(waitUntil([&] { return banner->isVisible() == c.shown; }));
    // Rows inside a hidden banner are invisible whatever their own state, so checking them here
    // would prove nothing. The layout item does tell something: it is empty when its widget is
    // hidden.
    if (!c.shown) {
        EXPECT_TRUE(layout->itemAt(0)->isEmpty());  // takes no space
        return;
    }
    EXPECT_EQ(banner->screenRecordingRow()->isVisible(), c.screenRow);
    EXPECT_EQ(banner->accessibilityRow()->isVisible(), c.accessibilityRow);
    if (c.screenRow && c.accessibilityRow) {
        EXPECT_LT(banner->screenRecordingRow()->y(), banner->accessibilityRow()->y());
    }
    EXPECT_TRUE(banner->repairButton()->isEnabled());
    EXPECT_TRUE(banner->relaunchButton()->isEnabled());
    keepScreenshot(column, QStringLiteral("permissions-") + QLatin1String(c.name));
}

// Expected rows: screen recording whenever it is missing, accessibility only when it is missing
// and control is allowed, and the banner when either row is there. With screen granted, control
// off and accessibility missing, neither rule applies and the banner stays hidden. With all three
// false, the screen row stands alone.
INSTANTIATE_TEST_SUITE_P(
    Grants, PermissionsBannerTest,
    ::testing::Values(
        PermissionCase{"all_granted", true, true, true, false, false, false},
        PermissionCase{"accessibility_without_control", true, false, false, false, false, false},
        PermissionCase{"accessibility_missing", true, true, false, true, false, true},
        PermissionCase{"screen_missing_control_off", false, false, false, true, true, false},
        PermissionCase{"both_missing", false, true, false, true, true, true},
        PermissionCase{"screen_missing_accessibility_granted", false, true, true, true, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PermissionsBanner, ButtonsAskTheHostAndARelaunchThatFailsSaysSo) {
    FakePermissions permissions;
    QWidget column;
    auto* banner = new PermissionsBanner(permissions, &column);
    column.show();
    // Screen recording and accessibility are missing while control is allowed, so both rows and
    // both buttons are there to press.
    permissions.set(false, true, false);
    ASSERT_TRUE(waitUntil([&] { return banner->isVisible(); }));
    const auto activate = [](QWidget* row) { row->findChild<QPushButton*>()->click(); };
    activate(banner->screenRecordingRow());
    activate(banner->accessibilityRow());
    EXPECT_EQ(permissions.screenRequests, 1);
    EXPECT_EQ(permissions.accessibilityRequests, 1);

    // The fake's relaunches is still false, so this press fails and leaves its message in the
    // note. The repair below then replaces that message with its own result.
    banner->relaunchButton()->click();
    EXPECT_TRUE(banner->noteLabel()->isVisible());
    EXPECT_EQ(banner->noteLabel()->text(), QStringLiteral("No se ha podido abrir la aplicación de nuevo."));
    banner->repairButton()->click();
    EXPECT_EQ(banner->noteLabel()->text(), QStringLiteral("nada que reparar"));

    // Switching remote control off while only accessibility is missing hides it.
    permissions.set(true, false, false);
    ASSERT_TRUE(waitUntil([&] { return !banner->isVisible(); }));
}

// Whether most of the middle of the button's face is drawn in the accent
// colour, shaded as the style shades a button: its hue, strongly saturated.
bool filledWithAccent(QPushButton* button) {
    // Paints the widget into an image. The loops use the image's own size, which on a scaled
    // display differs from the widget's.
    const QImage face = button->grab().toImage();
    const int accentHue = Brand::accent().hsvHue();
    int accentPixels = 0;
    int all = 0;
    // Looks at the middle half of the height and the middle three quarters of the width, away from
    // border and rounded corners. For an 80 by 32 face that is x 10 to 69 and y 8 to 23, 960
    // pixels.
    for (int y = face.height() / 4; y < face.height() * 3 / 4; ++y) {
        for (int x = face.width() / 8; x < face.width() * 7 / 8; ++x) {
            const QColor colour = face.pixelColor(x, y);
            ++all;
            // The saturation limit leaves out white, grey and black, for which a hue says little.
            // Brightness is not compared, so the style's shading does not matter.
            if (colour.hsvSaturation() > 100 && std::abs(colour.hsvHue() - accentHue) < 15) ++accentPixels;
        }
    }
    // Asks for more than half, since the button's text covers some of the face: of 960 pixels, 481
    // pass and 480 do not. An empty image counts as not filled.
    return all > 0 && accentPixels * 2 > all;
}

TEST(PermissionsBanner, ActivateIsFilledWithTheAccentColour) {
    FakePermissions permissions;
    QWidget column;
    auto* banner = new PermissionsBanner(permissions, &column);
    column.show();
    permissions.set(false, true, false);
    ASSERT_TRUE(waitUntil([&] { return banner->isVisible(); }));
    for (QWidget* row : {banner->screenRecordingRow(), banner->accessibilityRow()}) {
        auto* activate = row->findChild<QPushButton*>();
        ASSERT_NE(activate, nullptr);
        EXPECT_EQ(activate->text(), QStringLiteral("Activar…"));
        EXPECT_TRUE(filledWithAccent(activate));
    }
}

TEST(AccountPromo, EachPressRunsTheActionOnce) {
    int presses = 0;
    AccountPromo promo([&] { ++presses; });
    // No layout sizes the card here, so it is given the height it asks for at this width.
    promo.resize(360, promo.heightForWidth(360));
    promo.show();
    promo.signInButton()->click();
    promo.signInButton()->click();
    EXPECT_EQ(presses, 2);
    // A plain button: the card asks for no default button.
    EXPECT_FALSE(promo.signInButton()->isDefault());
    // Also shows that the pixel check can say no, which gives its yes for the other buttons some
    // weight.
    EXPECT_FALSE(filledWithAccent(promo.signInButton()));
    keepScreenshot(promo, QStringLiteral("account-promo"));
}

class ClaimBannerTest : public AccountRig {
protected:
    static constexpr const char* claimRoute = "api/v1/devices/claim";

    void SetUp() override {
        AccountRig::SetUp();
        model = makeModel(std::make_shared<MemoryKeychain>());
        banner = new ClaimBanner(*model);
        column.setLayout(new QVBoxLayout);
        // The layout makes the banner a child of the column, which deletes it; the fixture keeps a
        // plain pointer.
        column.layout()->addWidget(banner);
        column.resize(600, 200);
        column.show();
    }

    QWidget column;
    std::unique_ptr<AppModel> model;
    ClaimBanner* banner;
};

TEST_F(ClaimBannerTest, ShownOnlyWhileSignedInWithAClaimProblemAndARetryThatWorksHidesIt) {
    await(model->start());
    // One short turn of the event loop, so that a banner about to appear would have done so before
    // the check.
    QTest::qWait(1);
    EXPECT_FALSE(banner->isVisible());

    ASSERT_TRUE(web.script(
        "POST", QString::fromLatin1(claimRoute),
        {.status = 409,
         .body = R"({"error":{"code":"ALREADY_CLAIMED","message":"Este equipo ya es de otra cuenta"}})"}));
    ASSERT_TRUE(await(model->api()->sendCode(email)).ok());
    // The code is the right one, so the failure reported here is the claim's. The user is signed
    // in all the same, which is what lets the banner show.
    EXPECT_FALSE(await(model->signIn(email, web.service().codeFor(email).value_or(QString()))).ok());
    ASSERT_TRUE(waitUntil([&] { return banner->isVisible(); }));
    EXPECT_EQ(banner->messageLabel()->text(), QStringLiteral("Este equipo ya es de otra cuenta"));
    EXPECT_TRUE(filledWithAccent(banner->retryButton()));
    keepScreenshot(column, QStringLiteral("claim-banner"));

    // Refused again, for another reason: the new reason is shown.
    ASSERT_TRUE(
        web.script("POST", QString::fromLatin1(claimRoute),
                   {.status = 403, .body = R"({"error":{"code":"FORBIDDEN","message":"Otra razón"}})"}));
    const int refreshes = requestCount("api/v1/devices");
    int ended = 0;
    // Counts reloads that have ended, while the request count tells how many were sent. The test
    // needs both: one reload for each press, and no check before it is over.
    QObject::connect(model.get(), &AppModel::deviceRefreshEnded, [&] { ++ended; });
    banner->retryButton()->click();
    // The reload follows the claim whatever it gave.
    ASSERT_TRUE(waitUntil([&] { return ended == 1; }));
    EXPECT_EQ(requestCount("api/v1/devices"), refreshes + 1);
    ASSERT_TRUE(waitUntil([&] { return banner->messageLabel()->text() == QStringLiteral("Otra razón"); }));
    EXPECT_TRUE(banner->isVisible());

    // The scripted refusal has been used up, so this claim succeeds.
    banner->retryButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !banner->isVisible(); }));
    ASSERT_TRUE(waitUntil([&] { return ended == 2; }));
    EXPECT_EQ(requestCount("api/v1/devices"), refreshes + 2);

    // Signing out with a problem left hides it too.
    ASSERT_TRUE(
        web.script("POST", QString::fromLatin1(claimRoute),
                   {.status = 403, .body = R"({"error":{"code":"FORBIDDEN","message":"Otra razón"}})"}));
    // Claims through the model and not through the banner's button: the banner has to follow the
    // model's state whoever started the claim.
    EXPECT_FALSE(await(model->claimThisMac()).ok());
    ASSERT_TRUE(waitUntil([&] { return banner->isVisible(); }));
    model->forgetAccount();
    EXPECT_TRUE(waitUntil([&] { return !banner->isVisible(); }));
}

}  // namespace
}  // namespace ov::app
