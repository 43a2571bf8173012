// The model's viewer sessions and recent connections.

#include <QDateTime>

#include <algorithm>

#include "app/model/app_model.hpp"
#include "kit/l10n/localisation.hpp"

namespace ov::app {
namespace {

// Opens and closes viewer sessions and keeps the recent connections in step with them. An accepted
// connect() lists the new session, puts its remote ID at the head of the recents and only then
// starts it. Each edit of the recents works on a copy, which setRecents() swaps in and announces,
// before storeRecents() writes the result to the settings. The account's device list supplies
// names, both for new sessions and, through renameRecents(), for entries already kept.
bool isRemoteID(const QString& text) {
    return text.size() == 9 && std::all_of(text.cbegin(), text.cend(), [](QChar c) {
               // A plain range check, because QChar::isDigit() also accepts the digits of other
               // scripts.
               return c >= QLatin1Char('0') && c <= QLatin1Char('9');
           });
}

}  // namespace

std::optional<QUuid> AppModel::connect(const QString& remoteID, const std::optional<QString>& name) {
    if (!isRemoteID(remoteID)) return std::nullopt;

    std::optional<QString> shownName = name;
    if (!shownName) {
        const auto device = std::find_if(myDevices_.cbegin(), myDevices_.cend(),
                                         [&](const Device& d) { return d.remoteId == remoteID; });
        if (device != myDevices_.cend()) shownName = device->name;
    }
    // The recents come last: a caller's name wins, then the account device's current one.
    if (!shownName) {
        const auto recent = std::find_if(recents_.cbegin(), recents_.cend(),
                                         [&](const Recent& r) { return r.remoteID == remoteID; });
        if (recent != recents_.cend()) shownName = recent->name;
    }

    std::unique_ptr<ViewerSessionInterface> created = makeSession_(remoteID, shownName);
    // Stays valid after the move below, which hands over the pointer and leaves the object in
    // place.
    ViewerSessionInterface& session = *created;
    const QUuid id = session.id();
    sessions_[id] = std::move(created);
    emit sessionsChanged();
    rememberRecent(remoteID, session.name());

    if (demo_) {
        session.startDemo();
    } else {
        // The session reports its own progress and failures; nobody waits for it here.
        [[maybe_unused]] QCoro::Task<> opening = session.start(api_, sessionIdentity(), user_.has_value());
    }
    return id;
}

SessionIdentity AppModel::sessionIdentity() const {
    if (identity_) return *identity_;
    // Only a start-up registers this computer under an address, and the
    // next one comes with the app's restart.
    if (hostServer_ && *hostServer_ != server_)
        return kit::L(QStringLiteral("Cambiar el servidor requiere reiniciar la app."));
    return kit::L(QStringLiteral("Este equipo aún no tiene ID; espera unos segundos"));
}

void AppModel::closeSession(const QUuid& id) {
    const auto found = sessions_.find(id);
    if (found == sessions_.end()) return;
    // Taken out of the map before close(), so a lookup made while it closes no longer finds it;
    // the local owner keeps the object alive until the function returns.
    std::unique_ptr<ViewerSessionInterface> session = std::move(found->second);
    sessions_.erase(found);
    session->close();
    emit sessionsChanged();
}

void AppModel::forgetRecent(const QString& remoteID) {
    QList<Recent> kept = recents_;
    kept.removeIf([&](const Recent& recent) { return recent.remoteID == remoteID; });
    setRecents(std::move(kept));
    storeRecents();
}

void AppModel::rememberRecent(const QString& remoteID, const std::optional<QString>& name) {
    QList<Recent> updated = recents_;
    updated.removeIf([&](const Recent& recent) { return recent.remoteID == remoteID; });
    updated.prepend(Recent{remoteID, name, QDateTime::currentDateTimeUtc()});
    // With eight entries, a new ID makes nine and the oldest drops off; a known ID was removed
    // above, so the count stays eight.
    if (updated.size() > maxRecents) updated.resize(maxRecents);
    setRecents(std::move(updated));
    storeRecents();
}

void AppModel::renameRecents() {
    QList<Recent> renamed = recents_;
    bool changed = false;
    for (Recent& recent : renamed) {
        const auto device = std::find_if(myDevices_.cbegin(), myDevices_.cend(),
                                         [&](const Device& d) { return d.remoteId == recent.remoteID; });
        // An entry whose device is not in the account keeps the name it has.
        if (device == myDevices_.cend() || recent.name == device->name) continue;
        recent.name = device->name;
        changed = true;
    }
    // Device refreshes lead here repeatedly, so unchanged names cause no settings write.
    if (!changed) return;
    setRecents(std::move(renamed));
    storeRecents();
}

void AppModel::setRecents(QList<Recent> recents) {
    if (recents_ == recents) return;
    recents_ = std::move(recents);
    emit recentsChanged();
}

void AppModel::storeRecents() {
    // Demo connections change the list in memory only, leaving the stored recents as they were.
    if (demo_) return;
    ov::app::saveRecents(settings_, recents_);
}

}  // namespace ov::app
