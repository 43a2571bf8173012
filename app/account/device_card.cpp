/*
 * Shows one device as a card that connects, renames, wakes and copies the ID. Input handlers and
 * coroutines change device_, editing_, saving_, hovering_ or showsFocus_ and then call sync(),
 * which derives the look from those members and the model's waking map. A rename runs from
 * startRenaming() through commit() to renameTask(), with the flags set before the focus moves,
 * because losing the focus calls commit() again. A wake keeps no progress of its own here:
 * wakingChanged brings it. Both coroutines check that the card still exists before touching it
 * after a wait.
 */
#include "app/account/device_card.hpp"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/account/card_border.hpp"
#include "app/account/device_card_accessible.hpp"
#include "app/core/shown_text.hpp"
#include "app/theme/brand.hpp"
#include "app/theme/card_background.hpp"
#include "app/theme/elided_label.hpp"
#include "app/theme/fonts.hpp"
#include "app/theme/labels.hpp"
#include "app/theme/palette.hpp"
#include "app/theme/relative_time.hpp"
#include "app/theme/remote_id_format.hpp"
#include "app/theme/status_pill.hpp"
#include "app/theme/symbols.hpp"
#include "kit/l10n/localisation.hpp"

namespace ov::app {

using kit::L;
using namespace Qt::StringLiterals;

namespace {

constexpr int kIconSize = 22;
constexpr int kIconFrameWidth = 30;
constexpr int kControlSymbolSize = 20;

}  // namespace

DeviceCard::DeviceCard(AppModel& model, Device device, bool isThisComputer, std::function<void()> connect,
                       QWidget* parent)
    : QWidget(parent),
      model_(model),
      device_(std::move(device)),
      isThisComputer_(isThisComputer),
      connect_(std::move(connect)),
      syncs_(this, [this] { sync(); }) {
    DeviceCardAccessible::install();
    auto* content = new QWidget;
    icon_ = new QLabel(content);
    icon_->setFixedWidth(kIconFrameWidth);
    icon_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    name_ = new ElidedLabel(Qt::ElideRight, content);
    QFont nameFont = ov::app::font(TextStyle::Body);
    nameFont.setWeight(QFont::Medium);
    name_->setFont(nameFont);
    name_->setToolTip(L(u"Haz clic para cambiar el nombre"_s));
    name_->setCursor(Qt::IBeamCursor);
    name_->installEventFilter(this);
    nameField_ = new QLineEdit(content);
    nameField_->setFrame(false);
    nameField_->setFont(nameFont);
    nameField_->setPlaceholderText(L(u"Nombre del equipo"_s));
    nameField_->setMaxLength(AppModel::maxDeviceNameLength * 4);
    nameField_->installEventFilter(this);
    badge_ = styledLabel(L(u"Este equipo"_s), TextStyle::Caption2, false, content);
    QFont badgeFont = badge_->font();
    badgeFont.setWeight(QFont::Medium);
    badge_->setFont(badgeFont);
    badge_->setContentsMargins(5, 1, 5, 1);
    badge_->setStyleSheet(u"QLabel { background: rgba(128, 128, 128, 20); border-radius: 7px; }"_s);

    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(6);
    nameRow->addWidget(name_, 1);
    // Label and field share this place; sync() shows one of them at a time.
    nameRow->addWidget(nameField_, 1);
    nameRow->addWidget(badge_, 0, Qt::AlignVCenter);

    remoteID_ = styledLabel({}, TextStyle::Callout, true, content);
    pill_ = new StatusPill(Brand::online(), L(u"En línea"_s), content);
    sending_ = new QWidget(content);
    auto* spinner = new QProgressBar(sending_);
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(24, 6);
    auto* sendingRow = new QHBoxLayout(sending_);
    sendingRow->setContentsMargins(0, 0, 0, 0);
    sendingRow->setSpacing(6);
    sendingRow->addWidget(spinner, 0, Qt::AlignVCenter);
    sendingRow->addWidget(styledLabel(L(u"Encendiendo…"_s), TextStyle::Callout, true, sending_));
    sendingRow->addStretch();
    wakeHint_ = wrappingLabel(L(u"Orden enviada. El equipo puede tardar un minuto en aparecer conectado."_s),
                              TextStyle::Caption, true, content);

    auto* status = new QVBoxLayout;
    status->setContentsMargins(0, 2, 0, 0);
    status->setSpacing(0);
    status->addWidget(pill_);
    status->addWidget(sending_);

    auto* column = new QVBoxLayout;
    column->setSpacing(3);
    column->addLayout(nameRow);
    column->addWidget(remoteID_);
    column->addLayout(status);
    column->addWidget(wakeHint_);

    wakeButton_ = new QToolButton(content);
    wakeButton_->setAutoRaise(true);
    wakeButton_->setIconSize(QSize(kControlSymbolSize, kControlSymbolSize));
    wakeButton_->setToolTip(L(u"Encender"_s));
    wakeButton_->setAccessibleName(L(u"Encender"_s));
    arrow_ = symbolLabel(u"arrow.right.circle.fill"_s, kControlSymbolSize, Brand::accent(), content);

    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(icon_, 0, Qt::AlignTop);
    row->addLayout(column, 1);
    row->addWidget(wakeButton_, 0, Qt::AlignTop);
    row->addWidget(arrow_, 0, Qt::AlignTop);

    name_->setObjectName(u"name"_s);
    badge_->setObjectName(u"badge"_s);
    pill_->setObjectName(u"status"_s);
    sending_->setObjectName(u"sending"_s);
    wakeHint_->setObjectName(u"wakeHint"_s);
    arrow_->setObjectName(u"arrow"_s);

    auto* card = new CardBackground(content, 14, this);
    // The wake hint wraps: the card's height follows its width, so neither
    // the card nor its background may stop at the height of one line.
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(card);
    // Created after the card was added, and as a child of this widget rather than of the card, so
    // it lies over the card and follows this widget's size.
    border_ = new CardBorder(this, Qt::transparent);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Lets Tab and clicks give the card the focus, which keyPressEvent() requires.
    setFocusPolicy(Qt::StrongFocus);

    // eventFilter() takes Return and Enter, so here the signal comes from the field losing the
    // focus.
    QObject::connect(nameField_, &QLineEdit::editingFinished, this, &DeviceCard::commit);
    QObject::connect(wakeButton_, &QToolButton::clicked, this, &DeviceCard::wake);
    QObject::connect(&model_, &AppModel::wakingChanged, this, [this] { syncs_.schedule(); });
    sync();
}

// An unchanged device returns early. During a rename the typed text survives an update, because
// sync() does not write to the field's text.
void DeviceCard::setDevice(Device device, bool isThisComputer) {
    if (device == device_ && isThisComputer == isThisComputer_) return;
    device_ = std::move(device);
    isThisComputer_ = isThisComputer;
    sync();
}

std::optional<AppModel::WakeState> DeviceCard::wakeState() const {
    const auto found = model_.waking().constFind(device_.id);
    if (found == model_.waking().cend()) return std::nullopt;
    return *found;
}

bool DeviceCard::online() const {
    // An unknown state counts as offline, and in wakeable() an unknown ability counts as unable.
    return device_.online.value_or(false);
}

bool DeviceCard::wakeable() const {
    return !online() && !isThisComputer_ && device_.canWake.value_or(false);
}

QColor DeviceCard::borderColor() const {
    return border_->color();
}

void DeviceCard::connectToDevice() {
    // Clicks, keys and the menu all come through here, so this one test keeps the computer from
    // connecting to itself.
    if (!isThisComputer_) connect_();
}

void DeviceCard::startRenaming() {
    nameField_->setText(device_.name);
    editing_ = true;
    sync();
    // Deferred to the event loop, so that the field takes the focus after the click or menu that
    // led here is done. With the field as context, the call is dropped if the field is destroyed.
    QTimer::singleShot(0, nameField_, [field = nameField_] {
        field->setFocus(Qt::OtherFocusReason);
        field->selectAll();
    });
}

// Called for Return and Enter and for the loss of focus, so one rename can arrive here twice; the
// guard lets one through. An empty or unchanged name, such as " Sala " for Sala, ends the edit
// without a call to the model.
void DeviceCard::commit() {
    if (!editing_ || saving_) return;
    const QString name = nameField_->text().trimmed();
    if (name.isEmpty() || name == device_.name) {
        endEditing();
        return;
    }
    saving_ = true;
    // saving_ is already true, so the editingFinished from this change of focus returns at the
    // guard. The focus must leave before sync() disables the field, or Qt would move it on by
    // itself.
    keepFocusOnCard();
    sync();
    renameTask(name);
}

QCoro::Task<> DeviceCard::renameTask(QString name) {
    QPointer self(this);
    const auto renamed = co_await model_.rename(device_, std::move(name));
    if (!self) co_return;
    if (!renamed.ok()) renameError_ = capped(services::userText(renamed.error()), maxShownMessage);
    saving_ = false;
    // Editing ends after a failure too, and the label shows the stored name again. A success does
    // not change device_ here: a new name arrives through setDevice().
    editing_ = false;
    sync();
    showAlert(renameAlert_, renameError_, L(u"No se ha podido cambiar el nombre"_s));
}

// Leaves the typed text unsaved; the next startRenaming() fills the field anew. editing_ goes
// false first, so that the loss of focus finds nothing to commit.
void DeviceCard::endEditing() {
    editing_ = false;
    keepFocusOnCard();
    sync();
}

void DeviceCard::keepFocusOnCard() {
    // Called once the state has changed: the field's loss of focus commits
    // nothing more.
    if (nameField_->hasFocus()) setFocus(Qt::OtherFocusReason);
}

void DeviceCard::wake() {
    wakeTask();
}

// While the model works, syncStatus() shows the progress from its waking map, so a success needs
// nothing more here and a failure just its alert.
QCoro::Task<> DeviceCard::wakeTask() {
    QPointer self(this);
    const auto woken = co_await model_.wake(device_);
    if (!self || woken.ok()) co_return;
    wakeError_ = capped(services::userText(woken.error()), maxShownMessage);
    showAlert(wakeAlert_, wakeError_, L(u"No se ha podido encender el equipo"_s));
}

// One message box per kind of error is made on first use and then reused. The error must be a
// member of the card, as renameError_ and wakeError_ are: the handler keeps a reference to it and
// resets it when the box closes.
void DeviceCard::showAlert(QPointer<QMessageBox>& alert, std::optional<QString>& error,
                           const QString& title) {
    if (!error) return;
    if (!alert) {
        alert = new QMessageBox(QMessageBox::Warning, title, {}, QMessageBox::Ok, this);
        alert->setTextFormat(Qt::PlainText);
        alert->button(QMessageBox::Ok)->setText(L(u"OK"_s));
        QObject::connect(alert, &QMessageBox::finished, this, [&error] { error.reset(); });
    }
    alert->setText(*error);
    // open() returns at once, so the coroutine that called is not held up.
    alert->open();
}

void DeviceCard::copyID() {
    QApplication::clipboard()->setText(device_.remoteId);
}

QMenu* DeviceCard::contextMenu() {
    auto* menu = new QMenu(this);
    // The menu is shown with popup(), which does not wait, so it has to delete itself on closing.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (!isThisComputer_) menu->addAction(L(u"Conectar"_s), this, &DeviceCard::connectToDevice);
    if (wakeable()) {
        QAction* wakeItem = menu->addAction(L(u"Encender"_s), this, &DeviceCard::wake);
        wakeItem->setEnabled(wakeState() != AppModel::WakeState::sending);
    }
    menu->addAction(L(u"Cambiar nombre…"_s), this, &DeviceCard::startRenaming);
    menu->addAction(L(u"Copiar ID"_s), this, &DeviceCard::copyID);
    return menu;
}

void DeviceCard::contextMenuEvent(QContextMenuEvent* event) {
    contextMenu()->popup(event->globalPos());
}

bool DeviceCard::event(QEvent* event) {
    if (event->type() == QEvent::Enter) setHovering(true);
    if (event->type() == QEvent::Leave) setHovering(false);
    return QWidget::event(event);
}

void DeviceCard::setHovering(bool hovering) {
    if (hovering_ == hovering) return;
    hovering_ = hovering;
    sync();
}

bool DeviceCard::eventFilter(QObject* watched, QEvent* event) {
    // A click on the name renames; it does not also connect.
    if (watched == name_ && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        startRenaming();
        return true;
    }
    // The press is taken as well, so that it does not pass from the label to the card; the release
    // then starts the rename.
    if (watched == name_ && event->type() == QEvent::MouseButtonPress) return true;
    if (watched == nameField_ && event->type() == QEvent::KeyPress) {
        // Taken here, so that they do not reach the card and connect.
        switch (static_cast<QKeyEvent*>(event)->key()) {
            case Qt::Key_Escape:
                endEditing();
                return true;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                commit();
                return true;
            default:
                break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void DeviceCard::mouseReleaseEvent(QMouseEvent* event) {
    // Connects on the release, so a press dragged off the card does nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && !editing_) {
        connectToDevice();
    }
    QWidget::mouseReleaseEvent(event);
}

void DeviceCard::keyPressEvent(QKeyEvent* event) {
    // Only keys pressed on the card itself: its parts keep theirs.
    if (QApplication::focusWidget() != this || editing_) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            connectToDevice();
            return;
        case Qt::Key_F2:
            startRenaming();
            return;
        default:
            QWidget::keyPressEvent(event);
    }
}

void DeviceCard::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // The focus is shown when the keyboard or a screen reader brought it,
    // not when a click or the window's activation did.
    const Qt::FocusReason reason = event->reason();
    showsFocus_ = reason != Qt::MouseFocusReason && reason != Qt::ActiveWindowFocusReason &&
                  reason != Qt::PopupFocusReason;
    sync();
}

void DeviceCard::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    showsFocus_ = false;
    sync();
}

// Rebuilds the look from the state and can be repeated freely. The order matters at the end:
// spokenText() reads the labels' text and visibility, so the accessible name is set after
// syncStatus() and syncTrailing().
void DeviceCard::sync() {
    const QColor secondary = secondaryColor(palette());
    setSymbol(icon_, platformSymbol(device_.platform), kIconSize, online() ? Brand::accent() : secondary);
    const QString name = shownPeerText(device_.name, maxShownName);
    name_->setFullText(name);
    name_->setVisible(!editing_);
    nameField_->setVisible(editing_);
    nameField_->setEnabled(!saving_);
    badge_->setVisible(isThisComputer_ && !editing_);
    remoteID_->setText(RemoteIDFormat::format(device_.remoteId));
    syncStatus();
    syncTrailing();

    // Editing outranks hover and focus: full accent while renaming, half for the hover of another
    // computer or for shown focus. This computer gets no hover border, since a click on it does
    // not connect, but keeps the focus one.
    if (editing_) {
        border_->setColor(Brand::accent());
    } else if ((hovering_ && !isThisComputer_) || showsFocus_) {
        border_->setColor(withOpacity(Brand::accent(), 0.5));
    } else {
        border_->setColor(Qt::transparent);
    }
    setToolTip(plainToolTip(isThisComputer_ ? L(u"Este es el equipo que estás usando"_s)
                                            : L(u"Conectar a %@"_s, name)));
    setAccessibleName(spokenText());
}

// Joins what the card shows into one text. isVisibleTo() asks whether a part would show along with
// the card, so the result also holds before the card is on screen, as in the constructor's sync().
QString DeviceCard::spokenText() const {
    QStringList parts{name_->fullText()};
    if (badge_->isVisibleTo(this)) parts.append(badge_->text());
    parts.append(remoteID_->text());
    parts.append(sending_->isVisibleTo(this) ? L(u"Encendiendo…"_s) : pill_->text());
    if (wakeHint_->isVisibleTo(this)) parts.append(wakeHint_->text());
    return parts.join(u", "_s);
}

void DeviceCard::syncStatus() {
    const std::optional<AppModel::WakeState> state = wakeState();
    // Being online outranks a wake still marked as sending. With no entry in the model, state is
    // empty and equals neither value.
    const bool sending = !online() && state == AppModel::WakeState::sending;
    pill_->setVisible(!sending);
    sending_->setVisible(sending);
    if (online()) {
        pill_->setColor(Brand::online());
        pill_->setText(L(u"En línea"_s));
    } else {
        pill_->setColor(withOpacity(secondaryColor(palette()), 0.5));
        // Without a last-seen text the pill falls back to the plain disconnected wording.
        const std::optional<QString> seen = relativeTime(device_.lastSeenAt);
        pill_->setText(seen ? L(u"Visto %@"_s, *seen) : L(u"Desconectado"_s));
    }
    wakeHint_->setVisible(!online() && state == AppModel::WakeState::sent);
}

// The wake button and the arrow exclude each other. An offline computer that can be woken shows
// the button without hover, another one shows the arrow while hovered, and this computer shows
// neither; renaming hides both.
void DeviceCard::syncTrailing() {
    const std::optional<AppModel::WakeState> state = wakeState();
    const bool showWake = wakeable() && !editing_;
    wakeButton_->setVisible(showWake);
    // Disabled while the order is being sent and enabled again afterwards; the muted tint stays as
    // long as the model has an entry.
    wakeButton_->setEnabled(state != AppModel::WakeState::sending);
    wakeButton_->setIcon(symbol(u"power.circle.fill"_s, state ? secondaryColor(palette()) : Brand::accent()));
    wakeButton_->setProperty("tint", state ? u"secondary"_s : u"accent"_s);
    arrow_->setVisible(!showWake && hovering_ && !isThisComputer_ && !editing_);
}

}  // namespace ov::app
