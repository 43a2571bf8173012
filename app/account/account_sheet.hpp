#pragma once

#include <QDialog>
#include <QSettings>

#include <optional>

#include "app/model/app_model.hpp"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;

namespace ov::app {

// The sign-in sheet: the user gives an e-mail address, the web service
// mails a six-digit code, and the code signs the user in through the model
// (which also adds this computer to the account). Three steps: e-mail,
// code, done. The done step says whether this computer did join the
// account. Closing the sheet does not stop what it started: the model
// still signs in. The last address used is kept under "lastEmail".
class AccountSheet : public QDialog {
    Q_OBJECT

public:
    enum class Step { email, code, done };

    static constexpr qsizetype codeLength = 6;

    AccountSheet(AppModel& model, QSettings& settings, QWidget* parent = nullptr);

    // The code field's filter: the first six digits of `text`, digits of
    // every script written as ASCII; everything else is dropped.
    static QString codeDigits(QStringView text);
    // An address as it is sent: spaces and tabs trimmed, lower case.
    static QString normalisedEmail(const QString& text);

    Step step() const { return step_; }
    bool busy() const { return busy_; }
    const std::optional<QString>& error() const { return error_; }
    // The heading and the sentence under it, as shown for the step.
    QLabel* titleLabel() const { return title_; }
    QLabel* subtitleLabel() const { return subtitle_; }

    QLineEdit* emailField() const { return emailField_; }
    QLineEdit* codeField() const { return codeField_; }
    QPushButton* primaryButton() const { return primary_; }
    QPushButton* closeButton() const { return close_; }
    QPushButton* resendButton() const { return resend_; }
    QPushButton* otherEmailButton() const { return otherEmail_; }
    QLabel* errorLabel() const { return errorLabel_; }

    void sendCode();
    void verify();
    void useOtherEmail();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* emailPage();
    QWidget* codePage();
    QWidget* donePage();
    QString title() const;
    QString subtitle() const;
    void codeEdited(const QString& text);
    void beginOperation();
    void endOperation(std::optional<QString> failure);
    QCoro::Task<> sendCodeTask(QString address);
    QCoro::Task<> verifyTask(QString email, QString code);
    // This computer was added by the sign-in (and no claim failed since), or
    // is among the account's devices.
    bool thisComputerInAccount() const;
    void focusField();
    void sync();

    AppModel& model_;
    QSettings& settings_;
    Step step_ = Step::email;
    bool busy_ = false;
    std::optional<QString> error_;
    QString code_;
    bool claimed_ = false;

    QLabel* title_;
    QLabel* subtitle_;
    QStackedWidget* pages_;
    QLineEdit* emailField_;
    QLineEdit* codeField_;
    QPushButton* resend_;
    QPushButton* otherEmail_;
    QLabel* errorLabel_;
    QProgressBar* spinner_;
    QPushButton* close_;
    QPushButton* primary_;
};

}  // namespace ov::app
