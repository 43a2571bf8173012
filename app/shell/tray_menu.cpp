/*
 * Builds the tray's context menu once and then keeps it in step with the host service through
 * signals. The constructor adds the entries in the order they appear, ties five host signals to
 * one sync, and calls sync itself so that the first display is already right. sync rereads
 * everything it shows from the host, whichever signal came.
 */
#include "app/shell/tray_menu.hpp"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>

#include "app/shell/tray_texts.hpp"
#include "kit/l10n/localisation.hpp"

namespace ov::app {
namespace {

const char* const disconnectReason = "La otra persona ha cerrado la sesión";

}  // namespace

TrayMenu::TrayMenu(HostService& host, Updates& updates, TrayCommands commands, QWidget* parent)
    : QMenu(parent), host_(host) {
    number_ = addLine();
    status_ = addLine();
    audio_ = addLine();
    audio_->setText(kit::L(QStringLiteral("Se está enviando el sonido de este equipo")));
    addSeparator();
    copy_ = addAction(kit::L(QStringLiteral("Copiar el número")), this, &TrayMenu::copyNumber);
    disconnect_ = addAction(kit::L(QStringLiteral("Desconectar a quien está viendo este equipo")), this,
                            &TrayMenu::disconnectViewer);
    allowControl_ = addAction(kit::L(QStringLiteral("Permitir control de ratón y teclado")));
    allowControl_->setCheckable(true);
    // triggered fires when the user picks the entry but not on setChecked, so sync can set the
    // tick without calling back into the host.
    connect(allowControl_, &QAction::triggered, this,
            [this](bool checked) { host_.setAllowControl(checked); });
    addSeparator();
    openHome_ =
        addCommand(*this, "Abrir Orvane", QKeySequence(Qt::CTRL | Qt::Key_O), std::move(commands.openHome));
    const AppCommandActions app = addAppCommands(*this, updates, std::move(commands.app));
    settings_ = app.settings;
    checkForUpdates_ = app.checkForUpdates;
    quit_ = app.quit;

    // The loop deduces one pointer type for the whole list, so a signal with another signature
    // needs its own connect.
    for (auto signal :
         {&HostService::stateChanged, &HostService::remoteIDChanged, &HostService::sendingAudioChanged,
          &HostService::allowControlChanged, &HostService::coreChanged})
        connect(&host_, signal, this, &TrayMenu::sync);
    sync();
}

QAction* TrayMenu::addLine() {
    QAction* line = addAction(QString());
    line->setEnabled(false);
    return line;
}

void TrayMenu::copyNumber() {
    const std::optional<QString> remoteID = host_.remoteID();
    // Without a number the clipboard keeps what it held.
    if (!remoteID) return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    // This is the number as the host holds it, not the formatted one of the menu line.
    clipboard->setText(*remoteID);
}

void TrayMenu::disconnectViewer() {
    if (const auto& core = host_.core()) core->disconnectViewer(disconnectReason);
}

void TrayMenu::sync() {
    // Both lines are escaped because a viewer's name may contain "&".
    number_->setText(menuLiteral(trayNumberLine(host_.remoteID())));
    status_->setText(menuLiteral(trayStatusLine(host_.state())));
    audio_->setVisible(host_.sendingAudio());
    copy_->setEnabled(host_.remoteID().has_value());
    disconnect_->setVisible(host_.state().isSharing());
    allowControl_->setChecked(host_.allowControl());
}

}  // namespace ov::app
