/*
 * Shows the host's state, remote ID and control setting in one card and lets the user copy the ID
 * or change the setting. The constructor builds the fixed layout once; sync then fills in
 * everything that varies, reading it afresh from the host and the model. Changes from either
 * arrive through syncLater_, whose callback is sync, so there is a single path from state to
 * display. The copy confirmation runs apart from that, on a flag and timers, and sync respects the
 * flag when it sets the icon.
 */
#include "app/home/this_computer_card.hpp"

#include <QCheckBox>
#include <QClipboard>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include <optional>

#include "app/core/clock.hpp"
#include "app/core/shown_text.hpp"
#include "app/home/host_status.hpp"
#include "app/model/app_model.hpp"
#include "app/theme/brand.hpp"
#include "app/theme/labels.hpp"
#include "app/theme/palette.hpp"
#include "app/theme/remote_id_format.hpp"
#include "app/theme/status_pill.hpp"
#include "app/theme/symbols.hpp"
#include "kit/l10n/localisation.hpp"

namespace ov::app {
namespace {

constexpr qreal kNumberSize = 36;
constexpr int kCopyIconSize = 16;
constexpr qreal kStartingOpacity = 0.6;

// A plain frame line is drawn in the widget's foreground role, so setting that role to Mid gives
// the divider its muted colour.
QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

// The failure's text of an offline host, as the user reads it; none when
// the host is not offline or gave no reason.
std::optional<QString> offlineReason(const HostState& state) {
    if (state.kind != HostState::Kind::offline || state.message.isEmpty()) return std::nullopt;
    // The message serves as a text key, so it is translated first and cut to length afterwards; a
    // shortened key would no longer match.
    return capped(kit::L(state.message), maxShownMessage);
}

}  // namespace

// Returns the pill's text as a key, not translated here. Each state has its own case, with no
// default, so that a compiler can warn when a new state is added and not handled.
HostPill hostPill(const HostState& state, const QPalette& palette) {
    switch (state.kind) {
        case HostState::Kind::starting:
            return {withOpacity(secondaryColor(palette), kStartingOpacity), QStringLiteral("Conectando…")};
        case HostState::Kind::online:
            return {Brand::online(), QStringLiteral("Disponible")};
        case HostState::Kind::offline:
            return {Brand::signal(), QStringLiteral("Sin conexión")};
        case HostState::Kind::sharing:
            return {Brand::accent(), QStringLiteral("En sesión")};
    }
    // Reached only if the kind holds a value outside the cases above; it is then shown like
    // offline.
    return {Brand::signal(), QStringLiteral("Sin conexión")};
}

// The base class is constructed first and receives the content widget, which is why content() can
// already be the parent of the widgets in this list.
ThisComputerCard::ThisComputerCard(AppModel& model, HostStatus& host, Clock& clock, QWidget* parent)
    : CardBackground(new QWidget, kPadding, parent),
      model_(model),
      host_(host),
      clock_(clock),
      pill_(new StatusPill(QColor(), QString(), content())),
      reason_(wrappingLabel(QString(), TextStyle::Callout, true, content())),
      number_(styledLabel(QString(), TextStyle::Body, false, content())),
      copy_(new QToolButton(content())),
      explanation_(styledLabel(QString(), TextStyle::Callout, true, content())),
      allowControl_(new QCheckBox(kit::L(QStringLiteral("Permitir control de ratón y teclado")), content())),
      syncLater_(this, [this] { sync(); }) {
    // The card takes the height its row gives it, its content filling it.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    content()->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // A layout item with an alignment keeps to its size hint; clearing the alignment lets the
    // content grow with the card.
    layout()->setAlignment(content(), Qt::Alignment());

    auto* header = new QHBoxLayout;
    header->addWidget(
        styledLabel(kit::L(QStringLiteral("Este equipo")), TextStyle::Headline, false, content()));
    header->addStretch(1);
    header->addWidget(pill_);

    number_->setFont(systemFont(kNumberSize, QFont::DemiBold));
    number_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    copy_->setAutoRaise(true);
    copy_->setIconSize(QSize(kCopyIconSize, kCopyIconSize));
    copy_->setToolTip(kit::L(QStringLiteral("Copiar el número")));
    copy_->setAccessibleName(kit::L(QStringLiteral("Copiar el número")));
    auto* numberRow = new QHBoxLayout;
    numberRow->setSpacing(10);
    numberRow->addWidget(number_, 0, Qt::AlignBaseline);
    numberRow->addWidget(copy_, 0, Qt::AlignVCenter);
    numberRow->addStretch(1);

    auto* numberBlock = new QVBoxLayout;
    numberBlock->setSpacing(4);
    numberBlock->addWidget(
        styledLabel(kit::L(QStringLiteral("Tu número")), TextStyle::Callout, true, content()));
    numberBlock->addLayout(numberRow);

    explanation_->setWordWrap(true);

    auto* column = new QVBoxLayout(content());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    column->addLayout(header);
    // While hidden, the reason takes no room in the column, so the number block moves up under the
    // header.
    column->addWidget(reason_);
    column->addLayout(numberBlock);
    column->addWidget(explanation_);
    column->addWidget(divider(content()));
    // Extra height goes here: the switch sits at the bottom edge.
    column->addStretch(1);
    column->addWidget(allowControl_);

    connect(copy_, &QToolButton::clicked, this, &ThisComputerCard::copyRemoteID);
    // clicked comes from the user's action and not from setChecked, so the host is told only of
    // choices made here.
    connect(allowControl_, &QCheckBox::clicked, this, [this](bool on) { host_.setAllowControl(on); });
    host_.observe(this, [this] { syncLater_.request(); });
    connect(&model_, &AppModel::userChanged, this, [this] { syncLater_.request(); });
    // The first fill is done directly, so the card is complete when the constructor returns; it
    // also gives the copy button its first icon.
    sync();
}

ThisComputerCard::~ThisComputerCard() = default;

QString ThisComputerCard::copySymbol() const {
    return copied_ ? QStringLiteral("checkmark") : QStringLiteral("doc.on.doc");
}

void ThisComputerCard::copyRemoteID() {
    const std::optional<QString> remoteID = host_.remoteID();
    // Without an ID the clipboard keeps what it had and no confirmation is shown.
    if (!remoteID) return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    // The text comes from the host, not from the label, so the grouping spaces and the placeholder
    // never reach the clipboard.
    clipboard->setText(*remoteID);
    setCopied(true);

    // Each copy has its own reset; those that fired already are dropped.
    std::erase_if(copyTimers_, [](const auto& timer) { return !timer->isActive(); });
    std::unique_ptr<ClockTimer> timer = clock_.createTimer();
    ClockTimer* reset = timer.get();
    connect(reset, &ClockTimer::timeout, this, [this] { setCopied(false); });
    // The list owns the timer from here on and `reset` merely points to it. Dropping a timer that
    // is still running would cancel its reset. Spent ones are cleared at the next copy, not in the
    // timeout handler, where a timer would be destroyed while still emitting.
    copyTimers_.push_back(std::move(timer));
    reset->start(kCopiedDuration);
}

void ThisComputerCard::setCopied(bool copied) {
    // A reset that finds the flag already cleared does nothing. The flag has to change before the
    // icon is set, because copySymbol reads it.
    if (copied_ == copied) return;
    copied_ = copied;
    copy_->setIcon(symbol(copySymbol()));
}

void ThisComputerCard::sync() {
    const HostPill pill = hostPill(host_.state(), palette());
    pill_->setColor(pill.color);
    pill_->setText(pill.text);
    const std::optional<QString> reason = offlineReason(host_.state());
    // Without a reason an empty text is set, which removes the tooltip of an earlier failure.
    pill_->setToolTip(reason ? plainToolTip(kit::L(QStringLiteral("Sin conexión: %@"), *reason)) : QString());
    reason_->setVisible(reason.has_value());
    reason_->setText(reason.value_or(QString()));

    const std::optional<QString> remoteID = host_.remoteID();
    // The same optional decides the text and the button: no ID means the placeholder dots and a
    // disabled copy button.
    number_->setText(remoteID ? RemoteIDFormat::format(*remoteID) : QString::fromUtf8(kPlaceholder));
    copy_->setEnabled(remoteID.has_value());
    // Chosen from the flag, so a sync during the confirmation keeps the checkmark.
    copy_->setIcon(symbol(copySymbol()));

    // The wording depends on whether the model has a user, which is why userChanged also leads to
    // a sync.
    explanation_->setText(
        model_.user()
            ? kit::L(QStringLiteral("Quien tenga este número puede pedir conexión. Tú decides si aceptas."))
            : kit::L(QStringLiteral(
                  "Da este número a quien quieras que se conecte. Tendrás que aceptar cada conexión.")));

    // While blocked, the switch emits nothing, so showing the host's value cannot be taken for a
    // change and sent back to it.
    const QSignalBlocker quiet(allowControl_);
    allowControl_->setChecked(host_.allowControl());
}

}  // namespace ov::app
