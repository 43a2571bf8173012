/*
 * Owns the three panels and forwards the HostPanels calls to them. Each show call ends in
 * present(), which runs the panel's factory again, so its view is built anew from the host
 * service; a hide call keeps the window.
 */
#include "app/panels/floating_panels.hpp"

#include <QApplication>

#include "app/panels/incoming_view.hpp"
#include "app/panels/panel_card.hpp"
#include "app/panels/received_files_view.hpp"
#include "app/panels/sharing_view.hpp"

namespace ov::app {
namespace {

// The inner margin of the small cards at the top right.
const QMargins cardPadding(14, 10, 14, 10);

QWidget* card(QWidget* view) {
    return new PanelCard(view, cardPadding, true);
}

}  // namespace

// The factories hold `host` by reference and run at each present(), so the service must outlive
// these panels.
FloatingPanels::FloatingPanels(HostService& host, QObject* parent)
    : QObject(parent),
      incoming_([&host] { return new PanelCard(new IncomingView(host), {}, false); }, incomingPosition),
      sharing_([&host] { return card(new SharingView(host)); }, sharingPosition),
      receivedFiles_([&host] { return card(new ReceivedFilesView(host)); }, receivedFilesPosition) {
    // A change from one request to another leaves the panel open; only the absence of a request
    // hides it.
    QObject::connect(&host, &HostService::incomingChanged, this, [this, &host] {
        if (!host.incoming()) incoming_.hide();
    });
}

void FloatingPanels::showIncoming() {
    incoming_.present();
}

void FloatingPanels::showSharing() {
    sharing_.present();
}

void FloatingPanels::hideSharing() {
    sharing_.hide();
}

void FloatingPanels::showReceivedFiles() {
    receivedFiles_.present();
}

void FloatingPanels::hideReceivedFiles() {
    receivedFiles_.hide();
}

void FloatingPanels::requestAttention() {
    if (incoming_.isVisible()) QApplication::alert(incoming_.window());
}

void FloatingPanels::focusFirstVisible() {
    // The order is the priority: with sharing and received files both visible, sharing gets the
    // focus.
    for (const FloatingPanel* panel : {&incoming_, &sharing_, &receivedFiles_}) {
        if (!panel->isVisible()) continue;
        panel->window()->raise();
        panel->window()->activateWindow();
        return;
    }
}

}  // namespace ov::app
