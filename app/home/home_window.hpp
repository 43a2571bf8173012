#pragma once

#include <QSize>
#include <QString>
#include <QUuid>
#include <QWidget>

#include <chrono>
#include <optional>

#include "app/core/task_slot.hpp"
#include "app/home/coalesced_call.hpp"

class QMenu;
class QToolButton;
class QVBoxLayout;

namespace ov::app {

class AccountArea;
class AppModel;
class Clock;
class ConnectCard;
class HostStatus;
class ThisComputerCard;

// The application's main window: a header with the logo, the name and the
// account area over a scrolling column with this computer's card beside
// the connect card. Sessions are started here; their windows are opened by
// whoever listens to `sessionWindowRequested`.
class HomeWindow : public QWidget {
    Q_OBJECT

public:
    static constexpr QSize kDefaultSize{900, 640};
    static constexpr QSize kMinimumSize{820, 560};
    static constexpr int kHeaderHeight = 52;
    static constexpr int kThisComputerWidth = 330;
    static constexpr std::chrono::milliseconds kDemoOpenDelay{1000};
    static constexpr std::chrono::milliseconds kDemoFitDelay{1500};

    // `clock` times the short-lived feedback of the cards and paces the
    // refreshes of the recent connections' times.
    HomeWindow(AppModel& model, HostStatus& host, Clock& clock, QWidget* parent = nullptr);

    QWidget* header() const { return header_; }
    AccountArea* accountArea() const { return accountArea_; }
    ThisComputerCard* thisComputerCard() const { return thisComputer_; }
    ConnectCard* connectCard() const { return connect_; }
    // The button that opens the program's commands; none until they are given.
    QToolButton* commandsButton() const { return commandsButton_; }

    // The banners go at the top of the column, in this order; each hides
    // itself when it has nothing to say. The window takes them. Called once.
    void setBanners(QWidget* permissions, QWidget* claim);
    // Below the cards: the account's devices while a user is signed in, the
    // invitation to sign in otherwise. The window takes them. Called once.
    void setAccountSections(QWidget* devices, QWidget* invitation);
    // The program's own commands, for a desktop that offers them nowhere
    // else: a button at the end of the header opens `menu`, and the
    // shortcuts of its entries work anywhere in this window, as those of a
    // button's menu do. The window takes the menu. Called at most once.
    void setCommandsMenu(QMenu* menu);

    // Demo mode: the remote ID a session is opened to once the window is
    // first shown (1 s later), its window fitted to the remote picture 1.5 s
    // after that. Consumed by that one run.
    void setDemoSession(const QString& remoteID);

signals:
    // A session was started: open its window.
    void sessionWindowRequested(const QUuid& id);
    // The user asked to sign in: show the sign-in sheet.
    void signInRequested();
    // The session's window is to take the size of the remote picture.
    void sessionWindowFitRequested(const QUuid& id);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    // Tab and Shift+Tab follow the order on screen, also through rows and
    // cards made after the window.
    bool focusNextPrevChild(bool next) override;

private:
    QWidget* makeHeader();
    void sync();
    void openDemoSession(QString remoteID);

    AppModel& model_;
    Clock& clock_;
    QWidget* header_;
    AccountArea* accountArea_;
    ThisComputerCard* thisComputer_;
    ConnectCard* connect_;
    QToolButton* commandsButton_ = nullptr;
    QVBoxLayout* column_;
    QWidget* devices_ = nullptr;
    QWidget* invitation_ = nullptr;
    CoalescedCall syncLater_;
    std::optional<QString> demoSession_;
    // Hiding the window cancels the demo step's waits: it goes on at once.
    TaskSlot demoStep_;
};

}  // namespace ov::app
