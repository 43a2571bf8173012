#pragma once

#include <QUuid>

#include "app/home/coalesced_call.hpp"
#include "app/theme/card_background.hpp"

class QLabel;
class QPushButton;

namespace ov::app {

class AppModel;
class Clock;
class HostStatus;
class RecentsSection;
class RemoteIDField;

// The card where the user types another machine's nine-digit remote ID and
// opens a session to it. The number cannot be this computer's own. Below
// the entry the recent connections, or a note on who accepts the
// connection when there are none.
class ConnectCard : public CardBackground {
    Q_OBJECT

public:
    static constexpr qreal kPadding = 20;
    static constexpr int kButtonMinimumWidth = 90;

    // `clock` paces the refreshes of the recent connections' times.
    ConnectCard(AppModel& model, HostStatus& host, Clock& clock, QWidget* parent = nullptr);

    RemoteIDField* idField() const { return field_; }
    QPushButton* connectButton() const { return button_; }
    QLabel* hintLabel() const { return hint_; }
    RecentsSection* recentsSection() const { return recents_; }
    // The note shown when there are no recents; hidden otherwise.
    QLabel* noteLabel() const { return note_; }
    const QString& noteSymbol() const { return noteSymbol_; }

    // True when the typed number is this computer's remote ID.
    bool isOwnID() const;
    // Opens a session to the typed number when it is complete and not this
    // computer's, then empties the field; otherwise nothing happens.
    void connectToTyped();

signals:
    // A session was started; its window is to be opened.
    void sessionStarted(const QUuid& id);

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool canConnect() const;
    // The button and the hint, which follow the typed number.
    void syncEntry();
    void sync();

    AppModel& model_;
    HostStatus& host_;
    RemoteIDField* field_;
    QPushButton* button_;
    QLabel* hint_;
    RecentsSection* recents_;
    QWidget* noteArea_;
    QLabel* noteIcon_;
    QLabel* note_;
    QString noteSymbol_;
    CoalescedCall syncLater_;
};

}  // namespace ov::app
