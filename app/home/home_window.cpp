/*
 * Builds the main window and passes its cards' signals on to whoever opens windows and sheets. The
 * constructor lays out the header and the scrolling column; banners, account sections and the
 * commands menu are inserted later into the layouts it made, at positions counted from the
 * column's start or end. Signing in or out switches the account sections through a coalesced
 * sync(). A stored demo ID is consumed by the first show event, which starts a timed task in a
 * slot that hiding the window cancels.
 */
#include "app/home/home_window.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

#include "app/core/sleep.hpp"
#include "app/home/account_area.hpp"
#include "app/home/connect_card.hpp"
#include "app/home/layout_focus_order.hpp"
#include "app/home/this_computer_card.hpp"
#include "app/model/app_model.hpp"
#include "app/theme/app_logo.hpp"
#include "app/theme/labels.hpp"
#include "app/theme/symbols.hpp"
#include "kit/l10n/localisation.hpp"

namespace ov::app {
namespace {

constexpr int kHeaderLeading = 84;
constexpr int kHeaderTrailing = 24;
constexpr int kLogoSize = 26;
constexpr int kColumnMargin = 24;
constexpr int kColumnSpacing = 20;
constexpr int kCardSpacing = 16;
// Banners go first, then the cards.
constexpr int kCardsIndex = 0;

}  // namespace

HomeWindow::HomeWindow(AppModel& model, HostStatus& host, Clock& clock, QWidget* parent)
    : QWidget(parent),
      model_(model),
      clock_(clock),
      accountArea_(new AccountArea(model, this)),
      thisComputer_(new ThisComputerCard(model, host, clock)),
      connect_(new ConnectCard(model, host, clock)),
      syncLater_(this, [this] { sync(); }) {
    setObjectName(QStringLiteral("main"));
    setWindowTitle(kit::L(QStringLiteral("Orvane")));
    setMinimumSize(kMinimumSize);
    resize(kDefaultSize);
    setBackgroundRole(QPalette::Window);
    setAutoFillBackground(true);
    // Assigned here and not in the initialiser list, because makeHeader() places accountArea_,
    // which is declared after header_ and would not exist yet.
    header_ = makeHeader();

    thisComputer_->setFixedWidth(kThisComputerWidth);
    auto* cards = new QHBoxLayout;
    cards->setSpacing(kCardSpacing);
    cards->addWidget(thisComputer_);
    cards->addWidget(connect_, 1);

    auto* columnContent = new QWidget;
    columnContent->setBackgroundRole(QPalette::Window);
    column_ = new QVBoxLayout(columnContent);
    column_->setContentsMargins(kColumnMargin, kColumnMargin, kColumnMargin, kColumnMargin);
    column_->setSpacing(kColumnSpacing);
    // The two cards were made without a parent; joining their row to this layout makes them
    // children of columnContent, which owns them from then on.
    column_->addLayout(cards);
    // Takes the spare height, so the cards stay at the top. setAccountSections() relies on this
    // stretch being the column's last item.
    column_->addStretch(1);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the column grow with the viewport; otherwise it would stay at its own size and the
    // stretch would have nothing to fill.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setWidget(columnContent);

    auto* window = new QVBoxLayout(this);
    window->setContentsMargins(0, 0, 0, 0);
    window->setSpacing(0);
    window->addWidget(header_);
    window->addWidget(scroll, 1);

    connect(accountArea_, &AccountArea::signInRequested, this, &HomeWindow::signInRequested);
    connect(connect_, &ConnectCard::sessionStarted, this, &HomeWindow::sessionWindowRequested);
    connect(&model_, &AppModel::userChanged, this, [this] { syncLater_.request(); });
}

QWidget* HomeWindow::makeHeader() {
    auto* header = new QWidget(this);
    header->setFixedHeight(kHeaderHeight);
    QLabel* title = styledLabel(kit::L(QStringLiteral("Orvane")), TextStyle::Title3, false, header);
    QFont titleFont = title->font();
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);

    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(kHeaderLeading, 0, kHeaderTrailing, 0);
    row->setSpacing(10);
    row->addWidget(new AppLogo(kLogoSize, header), 0, Qt::AlignVCenter);
    row->addWidget(title, 0, Qt::AlignVCenter);
    row->addStretch(1);
    // The account area was created as a child of the window; adding it to this row moves it into
    // the header.
    row->addWidget(accountArea_, 0, Qt::AlignVCenter);
    return header;
}

void HomeWindow::setBanners(QWidget* permissions, QWidget* claim) {
    // Both go in at the same index, so the later one pushes the earlier one down: the claim is
    // inserted first to end up below the permissions banner.
    column_->insertWidget(kCardsIndex, claim);
    column_->insertWidget(kCardsIndex, permissions);
}

void HomeWindow::setAccountSections(QWidget* devices, QWidget* invitation) {
    devices_ = devices;
    invitation_ = invitation;
    // After the cards, before the closing stretch.
    const int end = column_->count() - 1;
    // Again inserted in reverse at one index. With two banners, the cards and the stretch the
    // count is 4 and end is 3: the devices finish at 3, the invitation at 4 and the stretch at 5.
    column_->insertWidget(end, invitation_);
    column_->insertWidget(end, devices_);
    // Chooses which section shows now, since userChanged may have come before the sections were
    // given.
    sync();
}

void HomeWindow::setCommandsMenu(QMenu* menu) {
    commandsButton_ = new QToolButton(header_);
    commandsButton_->setIcon(symbol(u"line.3.horizontal"));
    const QString name = kit::L(QStringLiteral("Menú"));
    commandsButton_->setToolTip(name);
    commandsButton_->setAccessibleName(name);
    commandsButton_->setAutoRaise(true);
    commandsButton_->setPopupMode(QToolButton::InstantPopup);
    commandsButton_->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    // setMenu() does not take ownership, so the button is made the menu's parent. The window flags
    // are passed along because setParent() without them would reset them and turn the popup into
    // an ordinary child widget.
    menu->setParent(commandsButton_, menu->windowFlags());
    commandsButton_->setMenu(menu);
    header_->layout()->addWidget(commandsButton_);
    // QLayout's own addWidget() takes no alignment, so it is set in a second step.
    header_->layout()->setAlignment(commandsButton_, Qt::AlignVCenter);
}

// Only stores the ID: in a window that is already visible, nothing starts until the next show
// event.
void HomeWindow::setDemoSession(const QString& remoteID) {
    demoSession_ = remoteID;
}

void HomeWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The exchange empties the member before the run starts, so hiding and showing the window
    // again doesn't open a second session.
    if (std::optional<QString> remoteID = std::exchange(demoSession_, std::nullopt))
        openDemoSession(std::move(*remoteID));
}

void HomeWindow::hideEvent(QHideEvent* event) {
    demoStep_.cancel();
    QWidget::hideEvent(event);
}

bool HomeWindow::focusNextPrevChild(bool next) {
    // Rebuilt at each Tab press, because rows can appear or move between presses and Qt's default
    // chain follows creation order.
    orderFocusByLayout(this);
    return QWidget::focusNextPrevChild(next);
}

void HomeWindow::openDemoSession(QString remoteID) {
    // Measured from the show event, the session opens after 1000 ms and the fit request follows at
    // about 2500 ms, unless hiding the window cuts the waits short.
    demoStep_.start([this, self = QPointer(this), remoteID](CancelToken token) -> QCoro::Task<> {
        // A cancelled wait ends early and the step goes on.
        co_await sleepFor(clock_, kDemoOpenDelay, token);
        // The window can be destroyed during the wait. `this` is captured too, so self must be
        // checked before any member is used.
        if (!self) co_return;
        const std::optional<QUuid> id = model_.connect(remoteID);
        if (!id) co_return;
        emit sessionWindowRequested(*id);
        // A listener may have destroyed the window while handling the signal, and the next line
        // reads clock_ through `this`.
        if (!self) co_return;
        co_await sleepFor(clock_, kDemoFitDelay, token);
        // The session may have ended during the wait, so it is looked up again by its ID; a fit is
        // requested only if the model still has it.
        if (self && model_.session(*id)) emit sessionWindowFitRequested(*id);
    });
}

// Either section may still be null, as userChanged can arrive before setAccountSections() is
// called.
void HomeWindow::sync() {
    const bool signedIn = model_.user().has_value();
    if (devices_) devices_->setVisible(signedIn);
    if (invitation_) invitation_->setVisible(!signedIn);
}

}  // namespace ov::app
