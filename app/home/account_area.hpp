#pragma once

#include <QString>
#include <QUrl>
#include <QWidget>

#include <optional>

#include "app/home/coalesced_call.hpp"

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QToolButton;

namespace ov::app {

class AppModel;

// The initials of a name for its avatar: the first character of each of
// its first two words (split at spaces only), in upper case.
QString initials(const QString& name);

// The web panel of a service address: its path with "app" appended. None
// for an address that is not a web address.
std::optional<QUrl> webPanelAddress(const QString& server);

// The account corner of the home window's header: a sign-in button while
// nobody is signed in, else the user's avatar and a menu with the e-mail
// address, the web panel and signing out.
class AccountArea : public QWidget {
    Q_OBJECT

public:
    static constexpr int kAvatarSize = 24;

    explicit AccountArea(AppModel& model, QWidget* parent = nullptr);

    QPushButton* signInButton() const { return signIn_; }
    QWidget* avatar() const { return avatar_; }
    QLabel* avatarInitials() const { return initials_; }
    QToolButton* accountMenuButton() const { return menuButton_; }
    QMenu* accountMenu() const { return menu_; }
    QAction* emailLine() const { return email_; }
    QAction* webPanelAction() const { return webPanel_; }
    QAction* signOutAction() const { return signOut_; }

signals:
    // The user asked to sign in: the sign-in sheet is to be shown.
    void signInRequested();

private:
    void sync();

    AppModel& model_;
    QPushButton* signIn_;
    QWidget* signedIn_;
    QWidget* avatar_;
    QLabel* initials_;
    QToolButton* menuButton_;
    QMenu* menu_;
    QAction* email_;
    QAction* webPanel_;
    QAction* signOut_;
    CoalescedCall syncLater_;
};

}  // namespace ov::app
