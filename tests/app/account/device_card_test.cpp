/*
 * Exercises the device card by mouse, keyboard and screen reader: what it shows for a device, what
 * a press sets off, and how renaming and waking begin and end. Tests of looks and input mostly use
 * a demo model, with wake states set by hand or a clock that the test moves on. The rename tests
 * sign in against the web fixture and count the requests that reach it. Connecting is a callback
 * given to the card, while wake states and new names go through the model, so several tests act on
 * one and check the other. Parts of the card without an accessor are found by object name.
 */
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/account/adaptive_grid_layout.hpp"
#include "app/account/device_card.hpp"
#include "app/theme/brand.hpp"
#include "app/theme/elided_label.hpp"
#include "app/theme/palette.hpp"
#include "app/theme/status_pill.hpp"
#include "tests/app/account/account_rig.hpp"

namespace ov::app {
namespace {

using Device = AppModel::Device;
using WakeState = AppModel::WakeState;

// Offline and able to wake, which is what the wake button needs in order to show. Tests start from
// this device and change the one field they are about.
Device sleepingDevice() {
    return Device{.id = QStringLiteral("dev-1"),
                  .remoteId = QStringLiteral("482913076"),
                  .name = QStringLiteral("SERVIDOR-ALMACEN"),
                  .platform = QStringLiteral("windows"),
                  .online = false,
                  .canWake = true};
}

// Uses up the menu: the titles are copied first and the menu is then marked for deletion, so
// callers pass one they do not need again. With enabledOnly, items that are shown but greyed out
// are left out.
QStringList menuTitles(QMenu* menu, bool enabledOnly = false) {
    QStringList titles;
    for (const QAction* action : menu->actions())
        if (!enabledOnly || action->isEnabled()) titles.append(action->text());
    menu->deleteLater();
    return titles;
}

// Delivers the event straight to the widget before returning, so no real pointer has to move and
// its position on the screen does not matter.
void hover(QWidget& widget, bool inside) {
    QEvent event(inside ? QEvent::Enter : QEvent::Leave);
    QApplication::sendEvent(&widget, &event);
}

// Cards over a demo model: no network, wake states set by hand.
class DeviceCardTest : public AccountRig {
protected:
    void SetUp() override {
        AccountRig::SetUp();
        model = makeModel(std::make_shared<MemoryKeychain>(), true);
    }

    // Gives the card a fixed width of 320 and the height it asks for, then shows it, because
    // visibility checks on its parts need a visible card. Connecting raises the fixture's counter
    // and opens nothing.
    std::unique_ptr<DeviceCard> makeCard(Device device, bool isThisComputer = false) {
        auto card =
            std::make_unique<DeviceCard>(*model, std::move(device), isThisComputer, [this] { ++connects; });
        card->resize(320, card->sizeHint().height());
        card->show();
        return card;
    }

    // Finds a part by object name and type. The result is null if either does not match, so a
    // renamed part or another widget class breaks the tests that use it.
    template <class T>
    static T* part(const DeviceCard& card, const char* name) {
        return card.findChild<T*>(QString::fromLatin1(name));
    }

    std::unique_ptr<AppModel> model;
    int connects = 0;
};

TEST_F(DeviceCardTest, ThisComputersCardConnectsNowhereAndOffersNoWake) {
    Device device = sleepingDevice();
    auto card = makeCard(device, true);
    // Hovered on purpose: without it the missing arrow and border would prove nothing, as another
    // device's card hides its arrow too until the pointer is over it.
    hover(*card, true);
    QCoreApplication::processEvents();

    EXPECT_FALSE(card->wakeButton()->isVisible());
    EXPECT_FALSE(part<QLabel>(*card, "arrow")->isVisible());
    EXPECT_TRUE(part<QLabel>(*card, "badge")->isVisible());
    EXPECT_EQ(card->borderColor().alpha(), 0);
    EXPECT_EQ(card->toolTip(), QStringLiteral("Este es el equipo que estás usando"));
    EXPECT_EQ(menuTitles(card->contextMenu()),
              (QStringList{QStringLiteral("Cambiar nombre…"), QStringLiteral("Copiar ID")}));
    // Four pixels in from the lower right corner, at x 316 on a card 320 wide, to press the card's
    // own surface and not its name or a button.
    QTest::mouseClick(card.get(), Qt::LeftButton, {}, QPoint(card->width() - 4, card->height() - 4));
    EXPECT_EQ(connects, 0);
    keepScreenshot(*card, QStringLiteral("device-card-this-computer"));
}

TEST_F(DeviceCardTest, AnotherDeviceConnectsOnAClickButNotOnAClickOnItsName) {
    Device device = sleepingDevice();
    device.canWake = std::nullopt;  // absent: cannot be woken
    auto card = makeCard(device);
    EXPECT_FALSE(card->wakeButton()->isVisible());
    EXPECT_FALSE(part<QLabel>(*card, "arrow")->isVisible());
    hover(*card, true);
    // Lets the card react to the hover before its parts are checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(part<QLabel>(*card, "arrow")->isVisible());
    EXPECT_EQ(card->borderColor(), withOpacity(Brand::accent(), 0.5));
    EXPECT_EQ(card->toolTip(), QStringLiteral("Conectar a SERVIDOR-ALMACEN"));

    QTest::mouseClick(card.get(), Qt::LeftButton, {}, QPoint(card->width() - 4, card->height() - 4));
    EXPECT_EQ(connects, 1);
    // The click starts renaming and must stop at the label. If it went on to its parent, the card
    // would connect as well and the counter would read 2.
    QTest::mouseClick(part<QLabel>(*card, "name"), Qt::LeftButton);
    EXPECT_EQ(connects, 1);
    EXPECT_TRUE(card->editing());
    // Full accent while editing, against half opacity for hover, though the pointer is still over
    // the card.
    EXPECT_EQ(card->borderColor(), Brand::accent());
    // While editing the card's own click does nothing.
    QTest::mouseClick(card.get(), Qt::LeftButton, {}, QPoint(card->width() - 4, card->height() - 4));
    EXPECT_EQ(connects, 1);
    hover(*card, false);
}

// What a screen reader reaches: the card is one button, named after what it
// shows, whose actions connect, rename and wake.
TEST_F(DeviceCardTest, AScreenReaderConnectsRenamesAndWakesThroughTheCardsActions) {
    auto card = makeCard(sleepingDevice());
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(card.get());
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->role(), QAccessible::Button);
    // Name, ID and status in one text. The ID is read in groups of three, so 482913076 becomes
    // "482 913 076".
    EXPECT_EQ(element->text(QAccessible::Name),
              QStringLiteral("SERVIDOR-ALMACEN, 482 913 076, Desconectado"));
    EXPECT_TRUE(element->state().focusable);
    // The texts are the card's own; the wake button stays a control, named.
    ASSERT_EQ(element->childCount(), 1);
    EXPECT_EQ(element->child(0)->role(), QAccessible::Button);
    EXPECT_EQ(element->child(0)->text(QAccessible::Name), QStringLiteral("Encender"));

    QAccessibleActionInterface* actions = element->actionInterface();
    ASSERT_NE(actions, nullptr);
    const QStringList names = actions->actionNames();
    // Checks the size before cutting out the first three names. Further actions may follow them,
    // but these three have to come first and in this order.
    ASSERT_GE(names.size(), 3);
    EXPECT_EQ(names.mid(0, 3), (QStringList{QAccessibleActionInterface::pressAction(),
                                            QStringLiteral("Cambiar nombre"), QStringLiteral("Encender")}));
    actions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(connects, 1);

    actions->doAction(QStringLiteral("Encender"));
    ASSERT_TRUE(waitUntil([&] { return part<QWidget>(*card, "sending")->isVisible(); }));
    // The accessible name is put together from the present state, so its last part changes from
    // the connection status to the wake in progress.
    EXPECT_TRUE(element->text(QAccessible::Name).endsWith(QStringLiteral("Encendiendo…")));
    // Moves the rig's clock past the demo delay, so the test does not have to sit through it.
    clock.advance(AppModel::demoWakeDelay);
    ASSERT_TRUE(waitUntil([&] { return part<QLabel>(*card, "wakeHint")->isVisible(); }));

    // While editing, the parts are elements of their own: the field among them.
    actions->doAction(QStringLiteral("Cambiar nombre"));
    ASSERT_TRUE(card->editing());
    EXPECT_EQ(element->role(), QAccessible::Grouping);
    EXPECT_GT(element->childCount(), 1);
    // The card goes before the model whose wake it watches.
    card.reset();
    model.reset();
    // Delivers events still queued after card and model are gone, while the rig is there.
    QCoreApplication::sendPostedEvents();
}

// Copying the ID is a menu item: a screen reader opens the card's menu.
TEST_F(DeviceCardTest, AScreenReaderOpensTheMenuAndCopiesTheID) {
    auto card = makeCard(sleepingDevice());
    // Other tests copy the same ID, so a clipboard left over from one of them could pass for this
    // copy.
    QApplication::clipboard()->clear();
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(card.get());
    ASSERT_NE(element, nullptr);
    element->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
    QMenu* menu = nullptr;
    // The action does not hand back the menu it opens, so the test looks for a visible one among
    // the card's children until it turns up.
    ASSERT_TRUE(waitUntil([&] {
        for (QMenu* shown : card->findChildren<QMenu*>())
            if (shown->isVisible()) menu = shown;
        return menu != nullptr;
    }));
    QAction* copy = nullptr;
    for (QAction* item : menu->actions())
        if (item->text() == QStringLiteral("Copiar ID")) copy = item;
    ASSERT_NE(copy, nullptr);
    // Runs the item without a pointer. The test then closes the menu itself, since triggering an
    // action from code does not.
    copy->trigger();
    menu->close();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("482913076"));
}

TEST_F(DeviceCardTest, ThisComputersCardIsNoButtonAndOffersOnlyRenaming) {
    auto card = makeCard(sleepingDevice(), true);
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(card.get());
    ASSERT_NE(element, nullptr);
    EXPECT_NE(element->role(), QAccessible::Button);
    EXPECT_TRUE(element->text(QAccessible::Name).contains(QStringLiteral("Este equipo")));
    const QStringList names = element->actionInterface()->actionNames();
    EXPECT_FALSE(names.contains(QAccessibleActionInterface::pressAction()));
    EXPECT_FALSE(names.contains(QStringLiteral("Encender")));
    // A hard check, because the next line carries the action out and would otherwise do nothing
    // without saying why.
    ASSERT_TRUE(names.contains(QStringLiteral("Cambiar nombre")));
    element->actionInterface()->doAction(QStringLiteral("Cambiar nombre"));
    EXPECT_TRUE(card->editing());
    EXPECT_EQ(connects, 0);
}

// From the keyboard: the card takes the focus, shows it, connects on
// Return or Space and renames on F2; Return in the name field saves the name
// and does not also connect.
TEST_F(DeviceCardTest, FromTheKeyboardTheCardConnectsAndRenames) {
    auto card = makeCard(sleepingDevice());
    // Qt gives a widget the keyboard focus only in the active window, so hasFocus() would stay
    // false without this and the wait after it.
    card->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(card.get()));
    card->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(card->hasFocus()) << "the card takes no focus";
    // Focus looks the same as hover, accent at half opacity, so a keyboard user sees which card is
    // about to connect.
    EXPECT_EQ(card->borderColor(), withOpacity(Brand::accent(), 0.5));

    QTest::keyClick(card.get(), Qt::Key_Return);
    QTest::keyClick(card.get(), Qt::Key_Space);
    EXPECT_EQ(connects, 2);

    QTest::keyClick(card.get(), Qt::Key_F2);
    ASSERT_TRUE(card->editing());
    // Waits before typing, as the field may get the focus a moment after editing begins.
    ASSERT_TRUE(waitUntil([&] { return card->nameField()->hasFocus(); }));
    QTest::keyClick(card->nameField(), Qt::Key_Return);  // unchanged: ends editing
    EXPECT_FALSE(card->editing());
    // Still 2: the Return that ended editing stayed in the field and did not reach the card as a
    // third connect.
    EXPECT_EQ(connects, 2);
}

TEST_F(DeviceCardTest, ALongNameIsCutWithAnEllipsisAndReadWhole) {
    Device device = sleepingDevice();
    device.name = QStringLiteral("Servidor del almacén de la planta baja junto a la puerta de carga");
    auto card = makeCard(device);
    QCoreApplication::processEvents();
    auto* name = part<QLabel>(*card, "name");
    EXPECT_TRUE(name->text().endsWith(u'…')) << name->text().toStdString();
    // An ellipsis at the end is not enough: the shortened text also has to fit the label's width,
    // or it would still be cut off.
    EXPECT_LE(name->fontMetrics().horizontalAdvance(name->text()), name->width());
    EXPECT_TRUE(
        QAccessible::queryAccessibleInterface(card.get())->text(QAccessible::Name).startsWith(device.name));
}

TEST_F(DeviceCardTest, ANameTurnsNothingAroundInTheCardOrWhatAScreenReaderReads) {
    Device device = sleepingDevice();
    // U+202E makes what follows it display from right to left, so this name would look like
    // "Anabloqueado". It has to go, along with the zero-width space and the paragraph separator at
    // the end, while the letters keep their typed order.
    device.name = QStringLiteral("Ana\u202Eodaeuqolb\u200B\u2029");
    auto card = makeCard(device);
    QCoreApplication::processEvents();
    EXPECT_EQ(part<ElidedLabel>(*card, "name")->fullText(), QStringLiteral("Anaodaeuqolb"));
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(card.get())
                    ->text(QAccessible::Name)
                    .startsWith(QStringLiteral("Anaodaeuqolb")));
}

// The wake hint wraps to as many lines as it needs inside a card of the
// devices grid: none of it is cut off.
TEST_F(DeviceCardTest, TheWakeHintIsShownWholeInANarrowCard) {
    QWidget column;
    auto* holder = new QWidget;
    auto* grid = new AdaptiveGridLayout(220, 12, holder);
    auto* card = new DeviceCard(*model, sleepingDevice(), false, [] {});
    grid->insertWidget(0, card);
    auto* outer = new QVBoxLayout(&column);
    outer->addWidget(holder);
    outer->addStretch();
    column.resize(240, 400);
    column.show();
    // Set after the column is shown, so the card, already laid out without the hint, has to grow
    // to make room for it.
    model->setWakeState(card->device().id, WakeState::sent);
    auto* hint = part<QLabel>(*card, "wakeHint");
    ASSERT_TRUE(waitUntil([&] { return hint->isVisible(); }));
    QCoreApplication::processEvents();
    keepScreenshot(column, QStringLiteral("device-card-wake-hint-narrow"));
    // heightForWidth gives the height the wrapped text needs at the label's present width;
    // anything less would hide a line.
    EXPECT_GE(hint->height(), hint->heightForWidth(hint->width()));
    // The label's rectangle in the card's coordinates. A label tall enough for its text could
    // still reach below the card's edge and be clipped there.
    const QRect inCard(hint->mapTo(card, QPoint(0, 0)), hint->size());
    EXPECT_LE(inCard.bottom(), card->rect().bottom());
}

struct WakeStateCase {
    const char* name;
    // No value means that no wake has been asked for, which is a state of its own beside sending
    // and sent.
    std::optional<WakeState> state;
    bool sendingShown;
    bool hintShown;
    bool buttonEnabled;
    const char* buttonTint;
    // Titles of the menu items that can be chosen, in menu order; a greyed item is missing from
    // this list.
    QStringList enabledItems;
};

void PrintTo(const WakeStateCase& c, std::ostream* out) {
    *out << c.name;
}

// The base fixture already is a GoogleTest test class, so the parameter is added through
// WithParamInterface. TestWithParam would bring in a second test base.
class WakeStateTest : public DeviceCardTest, public ::testing::WithParamInterface<WakeStateCase> {};

TEST_P(WakeStateTest, TheCardShowsTheModelsWakeState) {
    const WakeStateCase& c = GetParam();
    auto card = makeCard(sleepingDevice());
    model->setWakeState(card->device().id, c.state);
    // Waits for both parts together, since the card may follow the model a turn later. After that
    // the rest of the card has to agree at once.
    ASSERT_TRUE(waitUntil([&] {
        return part<QWidget>(*card, "sending")->isVisible() == c.sendingShown &&
               part<QLabel>(*card, "wakeHint")->isVisible() == c.hintShown;
    }));
    // The pill and the sending line take turns: one is hidden while the other is shown.
    EXPECT_EQ(part<StatusPill>(*card, "status")->isVisible(), !c.sendingShown);
    EXPECT_EQ(part<QLabel>(*card, "wakeHint")->isVisible(), c.hintShown);
    EXPECT_TRUE(card->wakeButton()->isVisible());
    EXPECT_EQ(card->wakeButton()->isEnabled(), c.buttonEnabled);
    EXPECT_EQ(card->wakeButton()->property("tint").toString(), QLatin1String(c.buttonTint));
    EXPECT_EQ(menuTitles(card->contextMenu(), true), c.enabledItems);
    keepScreenshot(*card, QStringLiteral("device-card-wake-") + QLatin1String(c.name));
}

const QStringList allItems{QStringLiteral("Conectar"), QStringLiteral("Encender"),
                           QStringLiteral("Cambiar nombre…"), QStringLiteral("Copiar ID")};
// The same menu while a wake is being sent: every item but that one can still be chosen.
const QStringList allButWake{QStringLiteral("Conectar"), QStringLiteral("Cambiar nombre…"),
                             QStringLiteral("Copiar ID")};

// Sending is the one state that locks the button and the menu item, so a second wake cannot start
// on top of the first. Once sent, both work again, but the button stays in the quieter tint
// because the hint has taken over.
INSTANTIATE_TEST_SUITE_P(
    States, WakeStateTest,
    ::testing::Values(WakeStateCase{"none", std::nullopt, false, false, true, "accent", allItems},
                      WakeStateCase{"sending", WakeState::sending, true, false, false, "secondary",
                                    allButWake},
                      WakeStateCase{"sent", WakeState::sent, false, true, true, "secondary", allItems}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DeviceCardTest, AnOnlineDeviceShowsOnlineWhateverItsWakeState) {
    Device device = sleepingDevice();
    device.online = true;
    auto card = makeCard(device);
    // Being online outranks a wake state still held by the model: the device is up, so there is
    // nothing left to wait for or to switch on.
    model->setWakeState(device.id, WakeState::sending);
    QTest::qWait(1);
    EXPECT_EQ(part<StatusPill>(*card, "status")->text(), QStringLiteral("En línea"));
    EXPECT_FALSE(part<QWidget>(*card, "sending")->isVisible());
    EXPECT_FALSE(card->wakeButton()->isVisible());
    EXPECT_FALSE(menuTitles(card->contextMenu()).contains(QStringLiteral("Encender")));
}

TEST_F(DeviceCardTest, LastContactOrDisconnected) {
    Device device = sleepingDevice();
    auto card = makeCard(device);
    EXPECT_EQ(part<StatusPill>(*card, "status")->text(), QStringLiteral("Desconectado"));
    // Text that is no date is treated like a missing one, so the status falls back to plain
    // "Desconectado".
    device.lastSeenAt = QStringLiteral("no es una fecha");
    card->setDevice(device, false);
    EXPECT_EQ(part<StatusPill>(*card, "status")->text(), QStringLiteral("Desconectado"));
    // A time ahead of this clock reads as now.
    device.lastSeenAt = QDateTime::currentDateTimeUtc().addSecs(3600).toString(Qt::ISODate);
    card->setDevice(device, false);
    EXPECT_TRUE(part<StatusPill>(*card, "status")->text().startsWith(QStringLiteral("Visto ")));
    EXPECT_FALSE(part<StatusPill>(*card, "status")->text().contains(QStringLiteral("dentro")));
}

TEST_F(DeviceCardTest, TheStatusIsWhollyEnglishForAnEnglishSpeaker) {
    // Each status is read while English is set and compared after Spanish is back, so the language
    // does not leak into later tests. The card is built after the change.
    qputenv("LANGUAGE", "en");
    Device device = sleepingDevice();
    auto card = makeCard(device);
    const QString offline = part<StatusPill>(*card, "status")->text();
    // Three hours and one minute ago. The extra minute keeps the time clear of the border between
    // two and three hours.
    device.lastSeenAt = QDateTime::currentDateTimeUtc().addSecs(-3 * 3600 - 60).toString(Qt::ISODate);
    card->setDevice(device, false);
    const QString seen = part<StatusPill>(*card, "status")->text();
    device.online = true;
    card->setDevice(device, false);
    const QString online = part<StatusPill>(*card, "status")->text();
    qputenv("LANGUAGE", "es");
    EXPECT_EQ(offline, QStringLiteral("Offline"));
    EXPECT_EQ(seen, QStringLiteral("Seen 3 hours ago"));
    EXPECT_EQ(online, QStringLiteral("Online"));
}

TEST_F(DeviceCardTest, CopyIDPutsTheBareDigitsOnTheClipboard) {
    auto card = makeCard(sleepingDevice());
    card->copyID();
    // The card reads the ID out in groups, "482 913 076"; the clipboard gets it without the
    // spaces.
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("482913076"));
}

TEST_F(DeviceCardTest, ADemoWakeGoesSendingThenSentWithoutARequest) {
    auto card = makeCard(sleepingDevice());
    QTest::mouseClick(card->wakeButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return part<QWidget>(*card, "sending")->isVisible(); }));
    clock.advance(AppModel::demoWakeDelay);
    ASSERT_TRUE(waitUntil([&] { return part<QLabel>(*card, "wakeHint")->isVisible(); }));
    // Neither way out was used: no wake packet was recorded by the rig and no request reached the
    // web service.
    EXPECT_TRUE(wakes.sent.isEmpty());
    EXPECT_TRUE(web.requests().isEmpty());
    model.reset();
    QCoreApplication::sendPostedEvents();
}

// Renaming against the web fixture: what reaches the service.
class RenameTest : public AccountRig {
protected:
    // A route pattern and not a path, so the count takes in a rename of whichever device.
    static constexpr const char* renameRoute = "api/v1/devices/{id}";

    void SetUp() override {
        AccountRig::SetUp();
        model = makeModel(std::make_shared<MemoryKeychain>());
        startAndSignIn(*model);
        // Signing in claimed this computer, so it is the one device in the list. The check has to
        // be fatal because front() on an empty list is undefined.
        ASSERT_EQ(model->myDevices().size(), 1);
        card = std::make_unique<DeviceCard>(*model, model->myDevices().front(), true, [] {});
        card->show();
    }

    std::unique_ptr<AppModel> model;
    // Declared after the model and so destroyed before it, as the card keeps a reference to the
    // model.
    std::unique_ptr<DeviceCard> card;
};

struct DraftCase {
    const char* name;
    // "=" stands for the name the card already has, which is not known when the table is written.
    QString draft;
    // The name expected in the request, or no value when nothing may be sent.
    std::optional<QString> sent;
};

void PrintTo(const DraftCase& c, std::ostream* out) {
    *out << c.name;
}

class DraftTest : public RenameTest, public ::testing::WithParamInterface<DraftCase> {};

TEST_P(DraftTest, ReturnSendsTheTrimmedNameOnlyWhenItChanged) {
    const DraftCase& c = GetParam();
    card->startRenaming();
    card->nameField()->setText(c.draft == QLatin1String("=") ? card->device().name : c.draft);
    QTest::keyClick(card->nameField(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !card->editing(); }));
    // Editing has ended, but a request sent by mistake could still be on its way; this gives it
    // time to be counted.
    QTest::qWait(50);
    EXPECT_EQ(requestCount(renameRoute), c.sent ? 1 : 0);
    // Without an expected request there is no last one to read, so the body is looked at only in
    // the other case.
    if (c.sent) {
        EXPECT_EQ(
            web.lastRequest(QString::fromLatin1(renameRoute))->json().value(QLatin1String("name")).toString(),
            *c.sent);
    }
}

// "  Estudio \n" goes out as "Estudio". Three spaces trim to nothing, and an empty name counts as
// no change, the same as the old name typed again.
INSTANTIATE_TEST_SUITE_P(Drafts, DraftTest,
                         ::testing::Values(DraftCase{"trimmed", QStringLiteral("  Estudio \n"),
                                                     QStringLiteral("Estudio")},
                                           DraftCase{"only_spaces", QStringLiteral("   "), std::nullopt},
                                           DraftCase{"unchanged", QStringLiteral("="), std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RenameTest, ReturnThenFocusLossSendsOneRequestAndTheCardKeepsTheNewName) {
    card->startRenaming();
    card->nameField()->setText(QStringLiteral("Estudio"));
    QTest::keyClick(card->nameField(), Qt::Key_Return);
    // Saving has begun but the answer has not been handled, so the commit below falls in the
    // middle of the first one. That is the moment when a second request could slip out.
    EXPECT_TRUE(card->saving());
    card->commit();  // what losing the focus runs
    ASSERT_TRUE(waitUntil([&] { return !card->editing(); }));
    EXPECT_EQ(requestCount(renameRoute), 1);
    EXPECT_EQ(model->myDevices().front().name, QStringLiteral("Estudio"));
}

TEST_F(RenameTest, ARefusedRenameIsShownAndClosingTheAlertClearsIt) {
    ASSERT_TRUE(web.script("PATCH", QString::fromLatin1(renameRoute), {.status = 500}));
    card->startRenaming();
    card->nameField()->setText(QStringLiteral("Estudio"));
    card->commit();
    ASSERT_TRUE(waitUntil([&] { return card->renameError().has_value(); }));
    // A refusal ends editing as well; the alert and not the field tells what went wrong.
    EXPECT_FALSE(card->editing());
    // The alert is a child of the card, so it can be found from there and goes away with it.
    auto* alert = card->findChild<QMessageBox*>();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), *card->renameError());
    // Pressed from code, so no nested dialog loop is needed. Closing the alert has to clear the
    // error too, or the card would go on reporting it.
    alert->button(QMessageBox::Ok)->click();
    EXPECT_FALSE(card->renameError().has_value());
}

TEST_F(RenameTest, AFailedWakeIsShownAndTheCardCanWakeAgain) {
    ASSERT_TRUE(web.script("POST", QStringLiteral("api/v1/devices/{id}/wake"), {.status = 500}));
    // A copy of this computer's entry, turned into another device that is asleep: offline, able to
    // wake and passed with isThisComputer false. Each of the three is needed for the wake button
    // to show.
    Device device = card->device();
    device.online = false;
    device.canWake = true;
    DeviceCard other(*model, device, false, [] {});
    other.show();
    other.wakeButton()->click();
    ASSERT_TRUE(waitUntil([&] { return other.wakeError().has_value(); }));
    auto* alert = other.findChild<QMessageBox*>();
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(alert->windowTitle(), QStringLiteral("No se ha podido encender el equipo"));
    EXPECT_EQ(alert->text(), *other.wakeError());
    EXPECT_FALSE(alert->text().isEmpty());
    // The model dropped the wake state: the button is ready again.
    EXPECT_TRUE(waitUntil([&] {
        return other.wakeButton()->isEnabled() &&
               other.wakeButton()->property("tint") == QStringLiteral("accent");
    }));
    alert->button(QMessageBox::Ok)->click();
    EXPECT_FALSE(other.wakeError().has_value());
}

// However renaming by keyboard ends, the focus stays on the renamed card and
// does not move on to what follows it.
struct KeyboardRenameCase {
    const char* name;
    // Empty leaves the field as it is, so the name stays unchanged.
    QString typed;
    Qt::Key key;
};

void PrintTo(const KeyboardRenameCase& c, std::ostream* out) {
    *out << c.name;
}

class KeyboardRenameTest : public RenameTest, public ::testing::WithParamInterface<KeyboardRenameCase> {};

TEST_P(KeyboardRenameTest, TheFocusStaysOnTheRenamedCard) {
    const KeyboardRenameCase& c = GetParam();
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    // Built anew inside a window instead of using the fixture's card, because the test needs a
    // neighbour that could take the focus.
    auto* renamed = new DeviceCard(*model, model->myDevices().front(), false, [] {});
    column->addWidget(renamed);
    // Next in the tab order. When the name field disappears with the focus in it, Qt would pass
    // the focus on to a widget like this one.
    column->addWidget(new QPushButton(QStringLiteral("Siguiente")));
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    renamed->setFocus(Qt::TabFocusReason);

    QTest::keyClick(renamed, Qt::Key_F2);
    ASSERT_TRUE(waitUntil([&] { return renamed->nameField()->hasFocus(); }));
    if (!c.typed.isEmpty()) renamed->nameField()->setText(c.typed);
    QTest::keyClick(renamed->nameField(), c.key);
    // For a new name the answer from the service has to be in as well, since the focus could still
    // move when the save ends.
    ASSERT_TRUE(waitUntil([&] { return !renamed->editing() && !renamed->saving(); }));
    // Names the class of the widget that has the focus instead, or says "nothing", since a bare
    // false would not tell where it went.
    EXPECT_TRUE(renamed->hasFocus()) << "the focus is on "
                                     << (QApplication::focusWidget()
                                             ? QApplication::focusWidget()->metaObject()->className()
                                             : "nothing");
    // Escape and an unchanged name send nothing; only the case with a typed name makes one
    // request.
    EXPECT_EQ(requestCount(renameRoute), c.typed.isEmpty() ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Endings, KeyboardRenameTest,
                         ::testing::Values(KeyboardRenameCase{"escape", QString(), Qt::Key_Escape},
                                           KeyboardRenameCase{"unchanged", QString(), Qt::Key_Return},
                                           KeyboardRenameCase{"new_name", QStringLiteral("Estudio"),
                                                              Qt::Key_Return}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RenameTest, EscapeEndsEditingWithoutARequest) {
    card->startRenaming();
    card->nameField()->setText(QStringLiteral("Otro"));
    QTest::keyClick(card->nameField(), Qt::Key_Escape);
    EXPECT_FALSE(card->editing());
    // Editing ends at once on Escape. The short wait is for a request that a focus change might
    // still send with the dropped draft.
    QTest::qWait(20);
    EXPECT_EQ(requestCount(renameRoute), 0);
}

}  // namespace
}  // namespace ov::app
