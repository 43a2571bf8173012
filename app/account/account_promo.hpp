#pragma once

#include <QWidget>

#include <functional>

class QPushButton;

namespace ov::app {

// The home window's invitation to sign in, shown while nobody is: what an
// account gives and a sign-in button that runs the owner's `signIn`.
class AccountPromo : public QWidget {
    Q_OBJECT

public:
    explicit AccountPromo(std::function<void()> signIn, QWidget* parent = nullptr);

    QPushButton* signInButton() const { return signIn_; }

private:
    QPushButton* signIn_;
};

}  // namespace ov::app
