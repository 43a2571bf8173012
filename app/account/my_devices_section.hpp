#pragma once

#include <QHash>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>

#include "app/account/sync_scheduler.hpp"
#include "app/model/app_model.hpp"

class QLabel;
class QToolButton;

namespace ov::app {

class AdaptiveGridLayout;
class DeviceCard;

// The devices of the signed-in account: a heading with their number and a
// refresh button, then a grid of device cards in the model's order (as many
// columns of at least 220 as the width holds), or a card saying there are
// none. A card's connect opens a session to its device and hands the
// session's identifier to `openSession`. Cards are kept by device id while
// the list is replaced, so a card being renamed stays as it is.
class MyDevicesSection : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMinimumColumnWidth = 220;
    static constexpr int kSpacing = 12;

    using SessionOpener = std::function<void(const QUuid& session)>;

    MyDevicesSection(AppModel& model, SessionOpener openSession, QWidget* parent = nullptr);

    // The card of a device, if it is listed.
    DeviceCard* card(const QString& deviceID) const { return cards_.value(deviceID); }
    // The cards in the order they are shown.
    QList<DeviceCard*> cards() const;
    int columnCount() const;
    QLabel* countLabel() const { return count_; }
    QToolButton* refreshButton() const { return refresh_; }
    QWidget* emptyCard() const { return empty_; }

public slots:
    // This computer's remote ID changed: which card is this computer's.
    void thisComputerChanged();

private:
    void sync();
    void connectTo(const AppModel::Device& device);

    AppModel& model_;
    SessionOpener openSession_;
    QLabel* count_;
    QToolButton* refresh_;
    QWidget* empty_;
    QWidget* grid_;
    AdaptiveGridLayout* gridLayout_;
    QHash<QString, DeviceCard*> cards_;
    SyncScheduler syncs_;
};

}  // namespace ov::app
