/*
 * Runs a sign-in by mailed code as a small state machine in a dialog. The members step_, busy_,
 * error_, code_ and claimed_ hold the state; the methods change them and then call sync(), which
 * writes them out to the widgets. sendCode() and verify() check the input and hand over to
 * coroutines that call the model between beginOperation() and endOperation(). A sent code moves
 * the sheet from e-mail to code, and a sign-in moves it to done. Because the sheet can be
 * destroyed while a call is pending, each coroutine checks a QPointer before it touches a member
 * again.
 */
#include "app/account/account_sheet.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "app/core/shown_text.hpp"
#include "app/theme/app_logo.hpp"
#include "app/theme/brand.hpp"
#include "app/theme/labels.hpp"
#include "app/theme/remote_id_format.hpp"
#include "kit/l10n/localisation.hpp"

namespace ov::app {

using kit::L;
using namespace Qt::StringLiterals;

namespace {

const QString lastEmailKey = u"lastEmail"_s;
constexpr int kSheetWidth = 420;
constexpr int kInset = 24;

QPushButton* linkButton(const QString& title, QWidget* parent) {
    auto* button = new QPushButton(title, parent);
    button->setFlat(true);
    // Push buttons in a dialog are auto-default, and one with the focus would take Enter away from
    // the primary button.
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(font(TextStyle::Callout));
    QPalette colours = button->palette();
    colours.setColor(QPalette::ButtonText, Brand::accent());
    button->setPalette(colours);
    return button;
}

}  // namespace

AccountSheet::AccountSheet(AppModel& model, QSettings& settings, QWidget* parent)
    : QDialog(parent), model_(model), settings_(settings) {
    setWindowTitle(L(u"Inicia sesión"_s));
    setWindowModality(Qt::WindowModal);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(new AppLogo(34, this), 0, Qt::AlignVCenter);
    auto* headings = new QVBoxLayout;
    headings->setSpacing(2);
    title_ = styledLabel({}, TextStyle::Title3, false, this);
    QFont semibold = title_->font();
    semibold.setWeight(QFont::DemiBold);
    title_->setFont(semibold);
    subtitle_ = wrappingLabel({}, TextStyle::Callout, true, this);
    headings->addWidget(title_);
    headings->addWidget(subtitle_);
    header->addLayout(headings, 1);

    pages_ = new QStackedWidget(this);
    // The order must match the Step enum, since sync() uses the step's number as the page index:
    // email 0, code 1, done 2.
    pages_->addWidget(emailPage());
    pages_->addWidget(codePage());
    pages_->addWidget(donePage());

    errorLabel_ = wrappingLabel({}, TextStyle::Callout, false, this);
    QPalette red = errorLabel_->palette();
    red.setColor(QPalette::WindowText, QColor(Qt::red));
    errorLabel_->setPalette(red);

    spinner_ = new QProgressBar(this);
    spinner_->setRange(0, 0);
    spinner_->setTextVisible(false);
    spinner_->setFixedSize(32, 8);
    close_ = new QPushButton(this);
    close_->setAutoDefault(false);
    primary_ = new QPushButton(this);
    primary_->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(spinner_, 0, Qt::AlignVCenter);
    buttons->addStretch();
    buttons->addWidget(close_);
    buttons->addWidget(primary_);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kInset, kInset, kInset, kInset);
    column->setSpacing(18);
    column->addLayout(header);
    column->addWidget(pages_);
    column->addWidget(errorLabel_);
    column->addLayout(buttons);
    // The dialog follows its layout's size hint, so it grows and shrinks as sync() shows or hides
    // the error. The width set below, 420 - 2 * 24 = 372, keeps the pages from following the width
    // of their text.
    column->setSizeConstraint(QLayout::SetFixedSize);
    pages_->setFixedWidth(kSheetWidth - 2 * kInset);

    // The close button is Escape's, never disabled; the operation in
    // progress goes on without the sheet.
    QObject::connect(close_, &QPushButton::clicked, this, &QDialog::reject);
    QObject::connect(primary_, &QPushButton::clicked, this, [this] {
        if (step_ == Step::email) sendCode();
        if (step_ == Step::code) verify();
    });
    // The done step follows what becomes known of this computer's place in
    // the account after the sign-in: a later device list, a claim retried.
    for (auto changed :
         {&AppModel::myDevicesChanged, &AppModel::claimProblemChanged, &AppModel::identityChanged})
        QObject::connect(&model_, changed, this, &AccountSheet::sync);
    sync();
}

QWidget* AccountSheet::emailPage() {
    auto* page = new QWidget;
    emailField_ = new QLineEdit(settings_.value(lastEmailKey).toString(), page);
    emailField_->setPlaceholderText(L(u"nombre@ejemplo.com"_s));
    emailField_->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    emailField_->setMinimumHeight(30);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(emailField_);
    // Connected once the field already holds the remembered address, because sync() writes to
    // widgets that the constructor creates after this page.
    QObject::connect(emailField_, &QLineEdit::textChanged, this, [this] { sync(); });
    return page;
}

QWidget* AccountSheet::codePage() {
    auto* page = new QWidget;
    codeField_ = new QLineEdit(page);
    codeField_->setPlaceholderText(u"000000"_s);
    codeField_->setAlignment(Qt::AlignCenter);
    codeField_->setInputMethodHints(Qt::ImhDigitsOnly);
    QFont digits = systemFont(30, QFont::DemiBold);
    digits.setLetterSpacing(QFont::AbsoluteSpacing, 8);
    codeField_->setFont(digits);
    codeField_->setStyleSheet(
        u"QLineEdit { border: 2px solid %1; border-radius: 10px; padding: 10px 0; "
        u"background: palette(base); }"_s.arg(Brand::accent().name()));

    resend_ = linkButton(L(u"Reenviar código"_s), page);
    otherEmail_ = linkButton(L(u"Usar otro email"_s), page);
    auto* links = new QHBoxLayout;
    links->addWidget(resend_);
    links->addWidget(styledLabel(u"·"_s, TextStyle::Callout, true, page));
    links->addWidget(otherEmail_);
    links->addStretch();

    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);
    layout->addWidget(codeField_);
    layout->addLayout(links);
    // textEdited is emitted for the user's input and not for setText(), so codeEdited() can
    // rewrite the field without calling itself.
    QObject::connect(codeField_, &QLineEdit::textEdited, this, &AccountSheet::codeEdited);
    QObject::connect(resend_, &QPushButton::clicked, this, &AccountSheet::sendCode);
    QObject::connect(otherEmail_, &QPushButton::clicked, this, &AccountSheet::useOtherEmail);
    return page;
}

QWidget* AccountSheet::donePage() {
    auto* page = new QWidget;
    auto* layout = new QHBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(symbolLabel(u"checkmark.circle.fill"_s, 16, Brand::online(), page), 0, Qt::AlignTop);
    QLabel* done = wrappingLabel(L(u"Listo. Tus equipos aparecerán en la ventana principal."_s),
                                 TextStyle::Body, false, page);
    QPalette green = done->palette();
    green.setColor(QPalette::WindowText, Brand::online());
    done->setPalette(green);
    layout->addWidget(done, 1);
    return page;
}

QString AccountSheet::codeDigits(QStringView text) {
    // Filters first and cuts afterwards, so separators use up no places: "12 34-56 78" gives
    // 123456.
    return RemoteIDFormat::digits(text).left(codeLength);
}

QString AccountSheet::normalisedEmail(const QString& text) {
    const auto isBlank = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isBlank(text[start])) ++start;
    while (end > start && isBlank(text[end - 1])) --end;
    return text.sliced(start, end - start).toLower();
}

QString AccountSheet::title() const {
    switch (step_) {
        case Step::email:
            return L(u"Inicia sesión"_s);
        case Step::code:
            return L(u"Revisa tu correo"_s);
        case Step::done:
            return thisComputerInAccount() ? L(u"Este equipo está en tu cuenta"_s)
                                           : L(u"Has iniciado sesión"_s);
    }
    return {};
}

QString AccountSheet::subtitle() const {
    switch (step_) {
        case Step::email:
            return L(u"Te enviaremos un código de 6 dígitos. No necesitas contraseña."_s);
        case Step::code:
            return L(u"Escribe el código que hemos enviado a %@."_s, emailField_->text());
        case Step::done:
            return thisComputerInAccount()
                       ? L(u"Ya puedes conectarte a él desde cualquier equipo con tu cuenta."_s)
                       : L(u"Este equipo no se ha podido añadir a tu cuenta."_s);
    }
    return {};
}

// A claim made by this sheet's sign-in counts at once, without waiting for the device list, unless
// the model reports a claim problem. Otherwise the answer rests on finding this computer's remote
// ID in myDevices(): the host's ID is preferred, the identity's is the fallback, and with neither
// the answer is false.
bool AccountSheet::thisComputerInAccount() const {
    if (claimed_ && !model_.claimProblem()) return true;
    std::optional<QString> remoteID = model_.host().remoteID();
    if (!remoteID && model_.identity()) remoteID = model_.identity()->remoteID;
    if (!remoteID) return false;
    const QList<AppModel::Device>& devices = model_.myDevices();
    return std::any_of(devices.cbegin(), devices.cend(),
                       [&](const AppModel::Device& device) { return device.remoteId == *remoteID; });
}

void AccountSheet::codeEdited(const QString& text) {
    const QString code = codeDigits(text);
    // Written back only when the filter changed something, since setText() moves the cursor to the
    // end.
    if (code != text) codeField_->setText(code);
    const bool changed = code != code_;
    code_ = code;
    sync();
    // A complete code is submitted by itself. Typing a seventh digit after 123456 gives the same
    // six digits, so changed is false and a rejected code is not sent again.
    if (changed && code_.size() == codeLength) verify();
}

void AccountSheet::sendCode() {
    const QString address = normalisedEmail(emailField_->text());
    if (!address.contains(u'@') || busy_) return;
    sendCodeTask(address);
}

QCoro::Task<> AccountSheet::sendCodeTask(QString address) {
    QPointer self(this);
    beginOperation();
    const auto sent = co_await model_.sendSignInCode(address);
    if (!self) co_return;
    if (sent.ok()) {
        // The normalised address replaces what is in the field, perhaps edited while the call ran,
        // so that verify() signs in with the address the code was mailed to.
        emailField_->setText(address);
        settings_.setValue(lastEmailKey, address);
        // A resend starts over: digits typed for the earlier code are dropped from code_ and from
        // the field separately, because clearing the field does not go through codeEdited().
        code_.clear();
        codeField_->clear();
        step_ = Step::code;
        focusField();
        endOperation(std::nullopt);
    } else {
        endOperation(services::userText(sent.error()));
    }
}

// Reached from the primary button and from codeEdited(); busy_ keeps a second sign-in from
// starting while an operation runs.
void AccountSheet::verify() {
    if (code_.size() != codeLength || busy_) return;
    verifyTask(emailField_->text(), code_);
}

QCoro::Task<> AccountSheet::verifyTask(QString email, QString code) {
    QPointer self(this);
    beginOperation();
    // The model outlives the sheet: the sign-in completes even when the sheet is gone.
    const auto signedIn = co_await model_.signIn(std::move(email), std::move(code));
    if (!self) co_return;
    // A sign-in that succeeded with an identity has added this computer.
    claimed_ = signedIn.ok() && model_.identity();
    // The model can have a user even though the call reported a failure; the sheet then still
    // moves to done and shows the error there.
    if (signedIn.ok() || model_.user()) step_ = Step::done;
    endOperation(signedIn.ok() ? std::nullopt : std::optional(services::userText(signedIn.error())));
}

// Keeps the address in the field for correcting and forgets the code, which belonged to the
// earlier request.
void AccountSheet::useOtherEmail() {
    step_ = Step::email;
    code_.clear();
    codeField_->clear();
    error_.reset();
    focusField();
    sync();
}

// Clears the last failure as the new operation starts, so endOperation() without a failure leaves
// error_ empty.
void AccountSheet::beginOperation() {
    busy_ = true;
    error_.reset();
    sync();
}

void AccountSheet::endOperation(std::optional<QString> failure) {
    if (failure) error_ = capped(*failure, maxShownMessage);
    busy_ = false;
    sync();
}

void AccountSheet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    focusField();
}

// Runs from the event loop, so the step is read after the caller has finished: sendCodeTask()
// calls this before endOperation() lets sync() switch the page. The done step has no field to
// focus. With the sheet as context, the timer does nothing once the sheet is gone.
void AccountSheet::focusField() {
    QTimer::singleShot(0, this, [this] {
        if (step_ == Step::email) emailField_->setFocus(Qt::OtherFocusReason);
        if (step_ == Step::code) codeField_->setFocus(Qt::OtherFocusReason);
    });
}

// Derives the widgets' state from the members, so it can be repeated freely, but callers must set
// their members first.
void AccountSheet::sync() {
    title_->setText(title());
    subtitle_->setText(subtitle());
    pages_->setCurrentIndex(static_cast<int>(step_));
    errorLabel_->setVisible(error_.has_value());
    errorLabel_->setText(error_ ? L(*error_) : QString());
    spinner_->setVisible(busy_);
    resend_->setEnabled(!busy_);
    close_->setText(step_ == Step::done ? L(u"Cerrar"_s) : L(u"Cancelar"_s));
    primary_->setVisible(step_ != Step::done);
    primary_->setDefault(step_ != Step::done);
    if (step_ == Step::email) {
        primary_->setText(L(u"Enviar código"_s));
        // Mirrors the guards of sendCode() and, below, verify(); change them together, or an
        // enabled button could do nothing.
        primary_->setEnabled(!busy_ && emailField_->text().contains(u'@'));
    } else if (step_ == Step::code) {
        primary_->setText(L(u"Entrar"_s));
        primary_->setEnabled(!busy_ && code_.size() == codeLength);
    }
}

}  // namespace ov::app
