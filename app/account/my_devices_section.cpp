/*
 * Shows the account's devices as a grid of cards and keeps it in step with the model. A new device
 * list or a changed remote ID of this computer goes through syncs_ to sync(), the one place that
 * creates, places and removes cards. A card's click comes back by device id to connectTo(), which
 * asks the model for a session and passes its identifier to openSession_.
 */
#include "app/account/my_devices_section.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/account/adaptive_grid_layout.hpp"
#include "app/account/device_card.hpp"
#include "app/theme/card_background.hpp"
#include "app/theme/labels.hpp"
#include "app/theme/symbols.hpp"
#include "kit/l10n/localisation.hpp"

namespace ov::app {

using kit::L;
using namespace Qt::StringLiterals;

MyDevicesSection::MyDevicesSection(AppModel& model, SessionOpener openSession, QWidget* parent)
    : QWidget(parent), model_(model), openSession_(std::move(openSession)), syncs_(this, [this] { sync(); }) {
    auto* heading = new QHBoxLayout;
    heading->addWidget(styledLabel(L(u"Mis equipos"_s), TextStyle::Headline, false, this), 0,
                       Qt::AlignVCenter);
    count_ = styledLabel({}, TextStyle::Callout, true, this);
    heading->addWidget(count_, 0, Qt::AlignVCenter);
    heading->addStretch();
    refresh_ = new QToolButton(this);
    refresh_->setAutoRaise(true);
    refresh_->setIcon(symbol(u"arrow.clockwise"_s));
    refresh_->setToolTip(L(u"Actualizar"_s));
    refresh_->setAccessibleName(L(u"Actualizar"_s));
    heading->addWidget(refresh_, 0, Qt::AlignVCenter);

    empty_ = new CardBackground(
        styledLabel(L(u"Aún no hay equipos en tu cuenta."_s), TextStyle::Body, true, nullptr), 20, this);
    grid_ = new QWidget(this);
    gridLayout_ = new AdaptiveGridLayout(kMinimumColumnWidth, kSpacing, grid_);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addLayout(heading);
    column->addWidget(empty_);
    column->addWidget(grid_);
    column->addStretch();

    // Each press starts a refresh of its own; nothing is shown while it runs.
    QObject::connect(refresh_, &QToolButton::clicked, this, [this] { model_.refreshDevices(); });
    QObject::connect(&model_, &AppModel::myDevicesChanged, this, [this] { syncs_.schedule(); });
    // Run directly, so the section is filled before the first change signal arrives.
    sync();
}

QList<DeviceCard*> MyDevicesSection::cards() const {
    // Read from the layout because the hash in cards_ has no order.
    QList<DeviceCard*> shown;
    for (int i = 0; i < gridLayout_->count(); ++i) {
        shown.append(qobject_cast<DeviceCard*>(gridLayout_->itemAt(i)->widget()));
    }
    return shown;
}

int MyDevicesSection::columnCount() const {
    return gridLayout_->columnCount(grid_->width());
}

void MyDevicesSection::thisComputerChanged() {
    syncs_.schedule();
}

void MyDevicesSection::connectTo(const AppModel::Device& device) {
    // Without a session from the model, nothing is opened.
    if (const std::optional<QUuid> session = model_.connect(device.remoteId, device.name))
        openSession_(*session);
}

void MyDevicesSection::sync() {
    const QList<AppModel::Device>& devices = model_.myDevices();
    const std::optional<QString> thisRemoteID = model_.host().remoteID();
    count_->setText(L(u"%lld"_s, qint64(devices.size())));
    empty_->setVisible(devices.isEmpty());
    grid_->setVisible(!devices.isEmpty());

    QHash<QString, DeviceCard*> kept;
    for (int index = 0; index < devices.size(); ++index) {
        const AppModel::Device& device = devices[index];
        // While this computer has no remote ID, no card is marked as its own.
        const bool isThisComputer = thisRemoteID && *thisRemoteID == device.remoteId;
        // Taking the card out leaves in cards_ just those whose device is gone. With cards a and b
        // and a new list b, c: b is reused, c is created, and a remains for the loop below.
        DeviceCard* card = cards_.take(device.id);
        if (card) {
            card->setDevice(device, isThisComputer);
        } else {
            card = new DeviceCard(
                model_, device, isThisComputer,
                [this, id = device.id] {
                    // Looked up by id at click time, so the connection uses the card's newest
                    // record and not the one it was created with.
                    if (DeviceCard* target = cards_.value(id)) connectTo(target->device());
                },
                grid_);
        }
        // Kept cards pass through here as well, since their place in the list may have changed.
        gridLayout_->insertWidget(index, card);
        // A child added to a parent that is already visible stays hidden until it is shown.
        card->show();
        kept.insert(device.id, card);
    }
    // Cards of devices no longer listed go.
    for (DeviceCard* gone : std::as_const(cards_)) {
        gridLayout_->removeWidget(gone);
        gone->hide();
        // Hiding takes effect at once, while deletion waits for the event loop, as code of the
        // card may still be on the call stack.
        gone->deleteLater();
    }
    cards_ = std::move(kept);
}

}  // namespace ov::app
