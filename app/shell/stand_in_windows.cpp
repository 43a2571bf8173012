/*
 * Plain widgets for the home window and for one viewer session's window. Each constructor connects
 * change signals to `sync` and then calls it once, since the signals report only later changes;
 * `sync` rereads the current state instead of relying on signal arguments. The home window passes
 * the typed number to the model and the resulting session id to `openSession_`. The model, host
 * and session are held by reference and must outlive the windows using them.
 */
#include "app/shell/stand_in_windows.hpp"

#include <QPushButton>
#include <QVBoxLayout>

#include "app/shell/tray_texts.hpp"
#include "app/theme/remote_id_format.hpp"
#include "kit/l10n/localisation.hpp"

namespace ov::app {
namespace {

// QLabel's default format guesses whether text is markup; plain text shows every character as it
// stands.
QLabel* plainLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace

StandInHomeWindow::StandInHomeWindow(AppModel& model, HostService& host,
                                     std::function<void(QUuid)> openSession, QWidget* parent)
    : QWidget(parent),
      model_(model),
      host_(host),
      openSession_(std::move(openSession)),
      number_(plainLabel(this)),
      status_(plainLabel(this)),
      remoteID_(new QLineEdit(this)) {
    setWindowTitle(kit::L(QStringLiteral("Orvane")));
    resize(900, 640);
    QFont big = number_->font();
    big.setPixelSize(26);
    big.setBold(true);
    number_->setFont(big);
    remoteID_->setMaxLength(9);
    auto* connectButton = new QPushButton(kit::L(QStringLiteral("Conectar")), this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(number_);
    layout->addWidget(status_);
    layout->addSpacing(24);
    layout->addWidget(remoteID_);
    layout->addWidget(connectButton);
    layout->addStretch();
    connect(connectButton, &QPushButton::clicked, this, &StandInHomeWindow::connectToRemote);
    connect(remoteID_, &QLineEdit::returnPressed, this, &StandInHomeWindow::connectToRemote);
    connect(&host_, &HostService::stateChanged, this, &StandInHomeWindow::sync);
    connect(&host_, &HostService::remoteIDChanged, this, &StandInHomeWindow::sync);
    sync();
}

void StandInHomeWindow::connectToRemote() {
    // text() returns a copy, so removing the spaces leaves the field as the user typed it.
    const std::optional<QUuid> id = model_.connect(remoteID_->text().remove(QLatin1Char(' ')));
    // No id means there is no session to show. The callback is tested too, because calling an
    // empty std::function throws.
    if (id && openSession_) openSession_(*id);
}

void StandInHomeWindow::sync() {
    number_->setText(trayNumberLine(host_.remoteID()));
    status_->setText(trayStatusLine(host_.state()));
}

StandInSessionWindow::StandInSessionWindow(ViewerSession& session, QWidget* parent)
    : QWidget(parent), session_(session), state_(plainLabel(this)) {
    setWindowTitle(session_.name().value_or(RemoteIDFormat::format(session_.remoteID())));
    resize(1280, 820);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(state_);
    // Adding the sink to the layout makes it a child of this window. The stretch of 1 gives it the
    // spare height, leaving the label its own.
    layout->addWidget(&session_.sink(), 1);
    connect(&session_, &ViewerSession::stateChanged, this, &StandInSessionWindow::sync);
    sync();
}

StandInSessionWindow::~StandInSessionWindow() {
    // A widget deletes its children when destroyed, so the session's sink is detached first. The
    // session must therefore still exist here, and be closed only after its window is gone.
    session_.sink().setParent(nullptr);
}

void StandInSessionWindow::sync() {
    const ViewerSession::State& state = session_.state();
    state_->setText(state.isConnected() ? kit::L(QStringLiteral("Conectado")) : state.text());
}

}  // namespace ov::app
