/*
 * Checks the account's device list, from the grid's arithmetic up to whole cards. The layout tests
 * feed widths and plain widgets to the grid and compare exact positions, while the section tests
 * run on a signed-in model over the web fixture. There a device is first registered with the
 * service, then fetched by a model refresh, and the section rearranges its cards to match the new
 * list. A connect runs the other way, from a card through the model to a session and the callback
 * that opens its window.
 */
#include <QAccessible>
#include <QLabel>
#include <QToolButton>

#include "app/account/adaptive_grid_layout.hpp"
#include "app/account/device_card.hpp"
#include "app/account/my_devices_section.hpp"
#include "app/model/demo_account.hpp"
#include "tests/app/account/account_rig.hpp"

namespace ov::app {
namespace {

struct ColumnCase {
    int width;
    int columns;
};

class GridColumnsTest : public ::testing::TestWithParam<ColumnCase> {};

// n columns need n * 220 + (n - 1) * 12 pixels: two need 452 and three need 684, so 451 and 683
// each fall one short. A width of 0 still gives one column.
TEST_P(GridColumnsTest, AsManyColumnsOfAtLeast220AsTheWidthHolds) {
    EXPECT_EQ(AdaptiveGridLayout::columnCount(GetParam().width, 220, 12), GetParam().columns);
}

INSTANTIATE_TEST_SUITE_P(Widths, GridColumnsTest,
                         ::testing::Values(ColumnCase{0, 1}, ColumnCase{219, 1}, ColumnCase{220, 1},
                                           ColumnCase{451, 1}, ColumnCase{452, 2}, ColumnCase{683, 2},
                                           ColumnCase{684, 3}, ColumnCase{1000, 4}));

TEST(AdaptiveGridLayout, OneItemTakesTheLeadingColumnsWidthOnlyAndRowsFollowTheOrder) {
    QWidget grid;
    auto* layout = new AdaptiveGridLayout(220, 12, &grid);
    QList<QWidget*> items;
    for (int i = 0; i < 4; ++i) {
        items.append(new QWidget(&grid));
        // The heights run from 40 to 43, all different, so that a row's height shows which items
        // it holds.
        items.last()->setFixedHeight(40 + i);
        layout->insertWidget(i, items.last());
    }
    layout->setGeometry(QRect(0, 0, 700, layout->heightForWidth(700)));
    // Three columns of (700 - 24) / 3 = 225.
    EXPECT_EQ(items[0]->geometry().x(), 0);
    EXPECT_EQ(items[0]->geometry().width(), 225);
    // The third column starts after two widths and two gaps: 2 * (225 + 12) = 474.
    EXPECT_EQ(items[2]->geometry().x(), 474);
    // The second row starts below the first's tallest item.
    EXPECT_EQ(items[3]->geometry().topLeft(), QPoint(0, 54));
    // The first row is 42 high and the gap 12, so the second starts at 54; its only item is 43
    // high, which makes 97 in all.
    EXPECT_EQ(layout->heightForWidth(700), 54 + 43);
    // A moved item keeps its widget and goes to its new place.
    layout->insertWidget(0, items[3]);
    // The order is now 3, 0, 1, 2. Item 3 makes the first row 43 high, so item 2, pushed to the
    // second row, lands at 43 + 12 = 55.
    layout->setGeometry(QRect(0, 0, 700, layout->heightForWidth(700)));
    EXPECT_EQ(items[3]->geometry().x(), 0);
    EXPECT_EQ(items[2]->geometry().topLeft(), QPoint(0, 55));
    // Inserting a widget the layout already holds must move it, not add a second entry.
    EXPECT_EQ(layout->count(), 4);
}

// The section over a signed-in account of the web fixture.
class MyDevicesSectionTest : public AccountRig {
protected:
    void SetUp() override {
        AccountRig::SetUp();
        model = makeModel(std::make_shared<MemoryKeychain>());
        startAndSignIn(*model);
        // The callback stands in for opening a session window: it only records the session's ID.
        section = std::make_unique<MyDevicesSection>(*model, [this](const QUuid& id) { opened.append(id); });
        section->resize(700, 400);
        section->show();
    }

    // Registers with the service behind the model's back, so tests call `refreshDevices`
    // afterwards. A failed ASSERT here leaves this helper only, not the test that called it.
    void addDevice(const QString& name) { ASSERT_TRUE(await(model->api()->registerDevice(name)).ok()); }

    QStringList shownNames() const {
        QStringList names;
        for (const DeviceCard* card : section->cards()) names.append(card->device().name);
        return names;
    }

    std::unique_ptr<AppModel> model;
    // Declared after `model`, and so destroyed before the model it was built on.
    std::unique_ptr<MyDevicesSection> section;
    QList<QUuid> opened;
};

TEST_F(MyDevicesSectionTest, CardsFollowTheModelsOrderAndAreKeptByIdAcrossNewLists) {
    addDevice(QStringLiteral("Portátil"));
    addDevice(QStringLiteral("Almacén"));
    await(model->refreshDevices());
    // The two devices just added and this computer, which the sign-in claimed.
    ASSERT_TRUE(waitUntil([&] { return section->cards().size() == 3; }));
    EXPECT_EQ(section->countLabel()->text(), QStringLiteral("3"));
    EXPECT_FALSE(section->emptyCard()->isVisible());

    // All three offline: by name, as the model keeps them.
    EXPECT_EQ(shownNames(), (QStringList{QStringLiteral("Almacén"), QStringLiteral("Escritorio de prueba"),
                                         QStringLiteral("Portátil")}));
    const QList<DeviceCard*> cards = section->cards();
    EXPECT_EQ(
        (QList<bool>{cards[0]->isThisComputer(), cards[1]->isThisComputer(), cards[2]->isThisComputer()}),
        (QList<bool>{false, true, false}));

    // The first one renamed while the last is being edited: each card stays
    // with its device, and the edited one keeps editing.
    DeviceCard* storeroom = cards[0];
    DeviceCard* portable = cards[2];
    portable->startRenaming();
    // The model's first device is "Almacén", the one `storeroom` shows. Its new name sorts last,
    // so the cards must change places while `portable` is in the middle of an edit.
    ASSERT_TRUE(await(model->rename(model->myDevices()[0], QStringLiteral("Zeta"))).ok());
    ASSERT_TRUE(waitUntil([&] { return shownNames().last() == QStringLiteral("Zeta"); }));
    // Comparing pointers shows that the cards were moved, not rebuilt; a new card in place of
    // `portable` would have lost the edit.
    EXPECT_EQ(section->cards(), (QList<DeviceCard*>{cards[1], portable, storeroom}));
    EXPECT_EQ(storeroom->device().name, QStringLiteral("Zeta"));
    EXPECT_TRUE(portable->editing());
    EXPECT_EQ(section->columnCount(), 3);
    keepScreenshot(*section, QStringLiteral("my-devices"));
}

TEST_F(MyDevicesSectionTest, AConnectOpensOneSessionAndItsWindow) {
    addDevice(QStringLiteral("Portátil"));
    await(model->refreshDevices());
    ASSERT_TRUE(waitUntil([&] { return section->cards().size() == 2; }));
    DeviceCard* other =
        section->cards().first()->isThisComputer() ? section->cards().last() : section->cards().first();
    other->connectToDevice();
    ASSERT_EQ(sessions.sessions.size(), 1);
    EXPECT_EQ(sessions.sessions.front()->remoteID, other->device().remoteId);
    EXPECT_EQ(sessions.sessions.front()->name, other->device().name);
    // The window callback got the same IDs as the model lists, in the same order.
    EXPECT_EQ(opened, model->sessionIDs());
    (other == section->cards().first() ? section->cards().last() : section->cards().first())
        ->connectToDevice();
    // The second connect came from this computer's own card, which must not open a session.
    EXPECT_EQ(sessions.sessions.size(), 1);
}

TEST_F(MyDevicesSectionTest, RefreshAsksForTheListEachPress) {
    // Counted as a difference, since the set-up may have asked for the list already.
    const int before = requestCount("api/v1/devices");
    int ended = 0;
    QObject::connect(model.get(), &AppModel::deviceRefreshEnded, [&] { ++ended; });
    // An icon alone: a screen reader reads its name.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(section->refreshButton())->text(QAccessible::Name),
              QStringLiteral("Actualizar"));
    section->refreshButton()->click();
    section->refreshButton()->click();
    // Both presses must reach the service, though only one refresh need have ended by then.
    ASSERT_TRUE(waitUntil([&] { return requestCount("api/v1/devices") == before + 2 && ended > 0; }));
    // The second press's wait for the first ends on the next turn of the loop.
    QCoreApplication::sendPostedEvents();
}

// Built on `AccountRig` directly, because the section fixture's set-up signs in with an identity
// and so claims this computer.
TEST_F(AccountRig, AnAccountWithoutDevicesShowsTheEmptyCard) {
    auto model = makeModel(std::make_shared<MemoryKeychain>());
    // Signed in before this computer has an identity: nothing is claimed.
    ASSERT_TRUE(await(model->api()->sendCode(email)).ok());
    ASSERT_TRUE(await(model->signIn(email, web.service().codeFor(email).value_or(QString()))).ok());
    MyDevicesSection section(*model, [](const QUuid&) {});
    section.resize(500, 200);
    section.show();
    EXPECT_EQ(section.countLabel()->text(), QStringLiteral("0"));
    EXPECT_TRUE(section.emptyCard()->isVisible());
    EXPECT_TRUE(section.cards().isEmpty());
    keepScreenshot(section, QStringLiteral("my-devices-empty"));
}

}  // namespace
}  // namespace ov::app
