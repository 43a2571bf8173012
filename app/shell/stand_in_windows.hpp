#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QUuid>
#include <QWidget>

#include <functional>

#include "app/host/host_service.hpp"
#include "app/model/app_model.hpp"
#include "app/viewer/viewer_session.hpp"

namespace ov::app {

// The least home window the program needs: this computer's number and
// state, and a field to connect to another computer by its number.
class StandInHomeWindow : public QWidget {
    Q_OBJECT

public:
    StandInHomeWindow(AppModel& model, HostService& host, std::function<void(QUuid)> openSession,
                      QWidget* parent = nullptr);

    QLabel* numberLabel() const { return number_; }
    QLabel* statusLabel() const { return status_; }
    QLineEdit* remoteIDField() const { return remoteID_; }

private:
    void connectToRemote();
    void sync();

    AppModel& model_;
    HostService& host_;
    std::function<void(QUuid)> openSession_;
    QLabel* number_;
    QLabel* status_;
    QLineEdit* remoteID_;
};

// The least session window: the remote screen under a line that tells the
// session's state. It borrows the session's picture and gives it back
// before it goes.
class StandInSessionWindow : public QWidget {
    Q_OBJECT

public:
    explicit StandInSessionWindow(ViewerSession& session, QWidget* parent = nullptr);
    ~StandInSessionWindow() override;

    QLabel* stateLabel() const { return state_; }

private:
    void sync();

    ViewerSession& session_;
    QLabel* state_;
};

}  // namespace ov::app
