/*
 * Answers the host's questions about this computer: its folders, its main display and its network
 * cards. The functions keep no state and work each answer out anew on every call.
 */
#include "app/host/host_places.hpp"

#include <QDir>
#include <QStandardPaths>

#include "kit/capture/x_monitors.hpp"
#include "kit/x11/x_connection.hpp"

namespace ov::app {

QString hostFilesFolder() {
    QString base = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // Qt gives an empty path when it cannot determine the location.
    if (base.isEmpty()) base = QDir(homeFolder()).filePath(QStringLiteral("Downloads"));
    return QDir(base).filePath(QStringLiteral("Orvane"));
}

QString homeFolder() {
    return QDir::homePath();
}

std::uint32_t mainDisplayID() {
    const auto connection = kit::XConnection::open();
    // No X connection and an empty monitor list both end in 0.
    if (!connection) return 0;
    const auto main = kit::mainMonitor(kit::listMonitors(connection->display()));
    return main ? main->id : 0;
}

services::api::Network networkReport(const bindings::NetworkInfo& info) {
    constexpr std::size_t maxCards = 16;
    services::api::Network network;
    for (const bindings::NetworkCard& card : info.cards) {
        // Checked before appending, so of 20 cards the first 16 are kept and the rest ignored.
        if (std::size_t(network.cards.size()) == maxCards) break;
        network.cards.append({QString::fromStdString(card.mac), QString::fromStdString(card.ipv4),
                              qint64(card.prefix), card.wired});
    }
    if (info.gatewayMac) network.gatewayMac = QString::fromStdString(*info.gatewayMac);
    return network;
}

}  // namespace ov::app
