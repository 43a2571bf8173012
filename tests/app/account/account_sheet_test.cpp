/*
 * Checks how the account sheet cleans up a typed address and code, and walks it through sign-in
 * against a scripted web service. In the fixture tests the address and code go in through the
 * sheet's own fields and buttons, while the outcome is read from the sheet's step, labels and
 * error, from the model's user and devices, and from the number of tokens in the keyring. Replies
 * arrive through the event loop, so the tests wait for a step or an error together with the end of
 * the busy state before they check the rest. The fixture starts the keyring before the model that
 * stores into it, and deletes the sheet before the model it refers to.
 */
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/account/account_sheet.hpp"
#include "services/keychain/secret_service_keychain.hpp"
#include "tests/app/account/account_rig.hpp"
#include "tests/kit/support/qstring_printer.hpp"
#include "tests/services/keychain/private_keyring.hpp"

namespace ov::app {
namespace {

using Step = AccountSheet::Step;

struct CodeCase {
    // Becomes the last part of the generated test's name, so GoogleTest accepts just letters,
    // digits and underscores here, and two cases may not share a name.
    const char* name;
    QString typed;
    QString kept;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in a failure
// instead of the raw bytes of the struct.
void PrintTo(const CodeCase& c, std::ostream* out) {
    *out << c.name;
}

class CodeFilterTest : public ::testing::TestWithParam<CodeCase> {};

TEST_P(CodeFilterTest, KeepsTheFirstSixDigitsAsASCII) {
    EXPECT_EQ(AccountSheet::codeDigits(GetParam().typed), GetParam().kept);
}

// The mixed case holds three Arabic-Indic digits, two full-width ones and an ASCII 6, and comes
// out as plain "123456". In the last case the half, the Roman twelve, the circled one and the
// Chinese one have a numeric value in Unicode but are not decimal digits, so "12" is what remains.
INSTANTIATE_TEST_SUITE_P(
    Texts, CodeFilterTest,
    ::testing::Values(CodeCase{"letters", QStringLiteral("ab-c "), QString()},
                      CodeCase{"pasted_with_a_space", QStringLiteral("123 456"), QStringLiteral("123456")},
                      CodeCase{"seventh_digit", QStringLiteral("1234567"), QStringLiteral("123456")},
                      CodeCase{"arabic_indic_and_full_width", QStringLiteral("١٢٣４５6"),
                               QStringLiteral("123456")},
                      CodeCase{"other_numerals_dropped", QStringLiteral("½Ⅻ①一12"), QStringLiteral("12")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AccountSheetEmail, TrimsSpacesAndTabsAndLowersCase) {
    // The no-break space U+00A0, which often comes along with pasted text, has to go like the
    // ordinary spaces around it.
    EXPECT_EQ(AccountSheet::normalisedEmail(QStringLiteral(" \tAna@Example.COM\u00a0 ")),
              QStringLiteral("ana@example.com"));
}

// The address field's example is an address of the user's language.
TEST_F(AccountRig, TheAddressFieldsExampleIsInTheUsersLanguage) {
    auto model = makeModel(std::make_shared<MemoryKeychain>(), true);
    for (const auto& [language, example] :
         {std::pair{"es", "nombre@ejemplo.com"}, {"en", "name@example.com"}}) {
        // Set before the sheet is built, because the placeholder is read straight after
        // construction. The variable belongs to the whole process, not to this sheet.
        qputenv("LANGUAGE", language);
        const AccountSheet sheet(*model, settings);
        EXPECT_EQ(sheet.emailField()->placeholderText(), QString::fromUtf8(example)) << language;
    }
    // Back to the language that main sets, since other tests in this program compare Spanish
    // texts. A failed EXPECT does not leave the function, so this line is reached after a mismatch
    // too.
    qputenv("LANGUAGE", "es");
}

// The sheet against the web fixture, with the account token kept in a real
// GNOME Keyring on a private bus.
class AccountSheetTest : public AccountRig {
protected:
    void SetUp() override {
        AccountRig::SetUp();
        keyring.startUnlocked();
        model = makeModel(std::make_shared<services::SecretServiceKeychain>());
        await(model->start());
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests may
        // dereference the identity without asking again.
        ASSERT_TRUE(model->identity().has_value());
        sheet = new AccountSheet(*model, settings);
        sheet->show();
    }

    // Runs while the members still exist, so the sheet goes before the model. The pointer is null
    // if a test has deleted the sheet itself or SetUp stopped before making it, and deleting null
    // does nothing.
    void TearDown() override { delete sheet.data(); }

    // Clears the field first because keyClicks adds to what is there, and a sheet can start with
    // the last address used. Returns once the service has answered and the code step is ready for
    // input.
    void sendCodeTo(const QString& typed) {
        sheet->emailField()->clear();
        QTest::keyClicks(sheet->emailField(), typed);
        sheet->primaryButton()->click();
        ASSERT_TRUE(waitUntil([&] { return sheet->step() == Step::code && !sheet->busy(); }));
    }

    // Empty when the service has mailed no code to the address; typing it then enters nothing and
    // the wait that follows fails.
    QString mailedCode() { return web.service().codeFor(email).value_or(QString()); }

    int storedTokens() const { return keyring.itemCount(AppModel::accountService, server()); }

    testing::PrivateKeyring keyring;
    std::unique_ptr<AppModel> model;
    // Turns null by itself when the sheet is deleted, which lets a test delete it early without a
    // second delete in TearDown.
    QPointer<AccountSheet> sheet;
};

TEST_F(AccountSheetTest, TheMailedCodeSignsInListsThisComputerAndStoresTheToken) {
    EXPECT_FALSE(sheet->primaryButton()->isEnabled());
    sendCodeTo(QStringLiteral("  Ana@Example.com "));
    EXPECT_EQ(sheet->emailField()->text(), email);
    EXPECT_EQ(settings.value(QStringLiteral("lastEmail")).toString(), email);
    EXPECT_EQ(sheet->subtitleLabel()->text(),
              QStringLiteral("Escribe el código que hemos enviado a ana@example.com."));
    keepScreenshot(*sheet, QStringLiteral("sign-in-code"));

    // The sixth digit submits at once.
    QTest::keyClicks(sheet->codeField(), mailedCode());
    ASSERT_TRUE(waitUntil([&] { return sheet->step() == Step::done && !sheet->busy(); }));
    EXPECT_FALSE(sheet->error().has_value());
    EXPECT_EQ(sheet->titleLabel()->text(), QStringLiteral("Este equipo está en tu cuenta"));
    EXPECT_FALSE(sheet->primaryButton()->isVisible());
    EXPECT_EQ(sheet->closeButton()->text(), QStringLiteral("Cerrar"));
    ASSERT_EQ(model->myDevices().size(), 1);
    // Signing in also claimed this computer, so the single device in the account carries the
    // model's own ID.
    EXPECT_EQ(model->myDevices().front().remoteId, model->identity()->remoteID);
    EXPECT_EQ(storedTokens(), 1);
    keepScreenshot(*sheet, QStringLiteral("sign-in-done"));

    // The next sheet starts with the address used.
    AccountSheet next(*model, settings);
    EXPECT_EQ(next.emailField()->text(), email);
    EXPECT_EQ(next.step(), Step::email);
}

TEST_F(AccountSheetTest, AWrongCodeKeepsTheDigitsAndStoresNothing) {
    sendCodeTo(email);
    // The mailed code could itself be 000000, and typing it would then sign in. In that case
    // 111111 is typed; for a mailed 482913 it is 000000.
    const QString wrong =
        mailedCode() == QStringLiteral("000000") ? QStringLiteral("111111") : QStringLiteral("000000");
    QTest::keyClicks(sheet->codeField(), wrong);
    ASSERT_TRUE(waitUntil([&] { return sheet->error().has_value() && !sheet->busy(); }));
    EXPECT_EQ(sheet->step(), Step::code);
    EXPECT_EQ(sheet->codeField()->text(), wrong);
    EXPECT_TRUE(sheet->errorLabel()->isVisible());
    EXPECT_TRUE(sheet->primaryButton()->isEnabled());
    EXPECT_FALSE(model->user().has_value());
    EXPECT_EQ(storedTokens(), 0);
    keepScreenshot(*sheet, QStringLiteral("sign-in-wrong-code"));

    // "Usar otro email" goes back with the address kept and the code gone.
    sheet->otherEmailButton()->click();
    EXPECT_EQ(sheet->step(), Step::email);
    EXPECT_EQ(sheet->emailField()->text(), email);
    EXPECT_TRUE(sheet->codeField()->text().isEmpty());
    EXPECT_FALSE(sheet->error().has_value());
}

TEST_F(AccountSheetTest, LettersNeverReachTheCodeAndAnAddressWithoutAtSendsNothing) {
    QTest::keyClicks(sheet->emailField(), QStringLiteral("ana.example.com"));
    EXPECT_FALSE(sheet->primaryButton()->isEnabled());
    // Called directly because the button is disabled and a click on it would do nothing: the
    // method has to refuse the address on its own.
    sheet->sendCode();
    QTest::qWait(20);
    // busy() adds 0 or 1, so the sum is zero only if no request has arrived and none is under way.
    EXPECT_EQ(requestCount("api/auth/email-otp/send-verification-otp") + sheet->busy(), 0);
    EXPECT_EQ(sheet->step(), Step::email);

    sendCodeTo(email);
    QTest::keyClicks(sheet->codeField(), QStringLiteral("a1b2-"));
    EXPECT_EQ(sheet->codeField()->text(), QStringLiteral("12"));
    EXPECT_FALSE(sheet->primaryButton()->isEnabled());
}

TEST_F(AccountSheetTest, ClosingTheSheetWhileTheCodeIsCheckedStillSignsIn) {
    sendCodeTo(email);
    QTest::keyClicks(sheet->codeField(), mailedCode());
    // The sixth digit submits within the key event, so the sheet is busy before the event loop
    // runs again. This proves that the sheet below is closed during the check and not after it.
    ASSERT_TRUE(sheet->busy());
    sheet->closeButton()->click();
    delete sheet.data();
    // With the sheet gone, the model has to finish the sign-in, claim the computer and load the
    // list, so the wait looks at the model alone.
    ASSERT_TRUE(waitUntil([&] { return model->user().has_value() && !model->myDevices().isEmpty(); }));
    EXPECT_EQ(storedTokens(), 1);
}

// Signs in through the sheet with the mailed code and waits for the done step.
void signInThroughTheSheet(AccountSheet& sheet, testing::WebFixture& web) {
    // Types without clearing the field, so it needs a fresh sheet on the email step with no
    // remembered address.
    QTest::keyClicks(sheet.emailField(), QStringLiteral("ana@example.com"));
    sheet.primaryButton()->click();
    ASSERT_TRUE(waitUntil([&] { return sheet.step() == Step::code && !sheet.busy(); }));
    QTest::keyClicks(sheet.codeField(),
                     web.service().codeFor(QStringLiteral("ana@example.com")).value_or(QString()));
    ASSERT_TRUE(waitUntil([&] { return sheet.step() == Step::done && !sheet.busy(); }));
}

TEST_F(AccountSheetTest, ThisComputerAddedWhileTheDeviceListFailsIsSaidToBeInTheAccount) {
    // The claim itself is left to succeed. With the list refused, the claim's answer is all that
    // can tell the sheet that this computer is in the account.
    ASSERT_TRUE(web.script("GET", QStringLiteral("api/v1/devices"), {.status = 500, .times = 0}));
    signInThroughTheSheet(*sheet, web);
    EXPECT_TRUE(model->myDevices().isEmpty());
    EXPECT_EQ(sheet->titleLabel()->text(), QStringLiteral("Este equipo está en tu cuenta"));
    EXPECT_FALSE(sheet->error().has_value());
}

TEST_F(AccountSheetTest, AFailedAddIsSaidUntilTheDeviceListShowsThisComputer) {
    // Covers the claim made during sign-in; the second claim further down has to get through.
    ASSERT_TRUE(web.script("POST", QStringLiteral("api/v1/devices/claim"), {.status = 500}));
    signInThroughTheSheet(*sheet, web);
    EXPECT_EQ(sheet->titleLabel()->text(), QStringLiteral("Has iniciado sesión"));
    EXPECT_EQ(sheet->subtitleLabel()->text(),
              QStringLiteral("Este equipo no se ha podido añadir a tu cuenta."));

    // Added from elsewhere; the model's next list shows it, and so does the sheet.
    services::RemoteAPI other(network, web.baseUrl(), model->api()->token());
    ASSERT_TRUE(await(other.claim(*model->identity(), std::nullopt)).ok());
    await(model->refreshDevices());
    EXPECT_EQ(sheet->titleLabel()->text(), QStringLiteral("Este equipo está en tu cuenta"));
    EXPECT_EQ(sheet->subtitleLabel()->text(),
              QStringLiteral("Ya puedes conectarte a él desde cualquier equipo con tu cuenta."));
}

TEST_F(AccountRig, InDemoModeTheSheetSendsNoAddressOut) {
    auto model = makeModel(std::make_shared<MemoryKeychain>(), true);
    await(model->start());
    await(model->signOut());
    AccountSheet sheet(*model, settings);
    sheet.show();
    QTest::keyClicks(sheet.emailField(), email);
    sheet.primaryButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !sheet.busy(); }));
    EXPECT_EQ(sheet.step(), Step::email);
    EXPECT_TRUE(sheet.error().has_value());
    // Counts from the start of the test, so starting the demo model and signing out must not have
    // reached the service either.
    EXPECT_TRUE(web.requests().isEmpty());
}

}  // namespace
}  // namespace ov::app
