/*
 * Runs update checks, one at a time, from a timer or at the user's request. Both ways go through
 * check(), which marks the updater busy and starts runCheck as a task; that awaits lookAtFeed,
 * stores the time, arms the timer again and reports through UpdateUser. The single-shot timer has
 * to be armed anew after each check, and scheduleAutomaticCheck is the one place that does it.
 */
#include "app/settings/updater.hpp"

#include <QNetworkRequest>
#include <QPointer>

#include <algorithm>

#include "app/core/log.hpp"
#include "app/core/settings_readers.hpp"
#include "kit/l10n/localisation.hpp"
#include "services/web/http_exchange.hpp"
#include "services/web/service_address.hpp"

namespace ov::app {
namespace {

using kit::L;
using namespace Qt::StringLiterals;

constexpr Logger updateLog{"Orvane updates: "};

const QString kAutomaticChecksKey = u"updates/automaticChecks"_s;
const QString kAutomaticDownloadsKey = u"updates/automaticDownloads"_s;
const QString kLastCheckKey = u"updates/lastCheck"_s;

// What one look at the feed found: a newer version, or none.
using FeedOutcome = services::Expected<std::optional<UpdateOffer>, QString>;

QString unreachable(const services::HttpAnswer& answer) {
    const QString detail = answer.status ? u"HTTP %1"_s.arg(*answer.status) : answer.errorText;
    return L(u"No se ha podido consultar si hay versiones nuevas: %@"_s, detail);
}

// The arguments are taken by value because the coroutine keeps them across the wait for the
// network, when the updater that passed them may be gone.
QCoro::Task<FeedOutcome> lookAtFeed(QNetworkAccessManager* network, QUrl feed, Release running,
                                    QByteArray publicKey) {
    if (!services::isAllowedServiceAddress(feed)) {
        co_return FeedOutcome(L(u"La dirección de las actualizaciones no es segura."_s));
    }
    QNetworkRequest request(feed);
    request.setTransferTimeout(static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Updater::kRequestTimeout).count()));
    const services::HttpAnswer answer = co_await services::exchange(network, request, "GET", std::nullopt);
    // An empty status, when no HTTP answer came, also differs from 200 and ends here.
    if (answer.status != 200) co_return FeedOutcome(unreachable(answer));
    auto offer = readSignedFeed(answer.body, publicKey);
    if (!offer) co_return FeedOutcome(offer.error());
    // No newer release is a success holding an empty optional, which runCheck tells apart from an
    // error.
    if (!isLaterRelease(offer->release, running)) co_return FeedOutcome(std::optional<UpdateOffer>());
    co_return FeedOutcome(std::optional<UpdateOffer>(std::move(offer).value()));
}

}  // namespace

Updater::Updater(Config config, QNetworkAccessManager* network, QSettings* settings, UpdateUser* user,
                 QObject* parent)
    : QObject(parent), config_(std::move(config)), network_(network), settings_(settings), user_(user) {
    automaticCheck_.setSingleShot(true);
    connect(&automaticCheck_, &QTimer::timeout, this, [this] { check(false); });
}

void Updater::start() {
    started_ = true;
    scheduleAutomaticCheck(dueFromLastCheck());
}

void Updater::checkForUpdates() {
    check(true);
}

bool Updater::automaticallyChecks() const {
    return readBool(*settings_, kAutomaticChecksKey, true);
}

void Updater::setAutomaticallyChecks(bool on) {
    if (on == automaticallyChecks()) return;
    settings_->setValue(kAutomaticChecksKey, on);
    // Also needed when switching off: scheduling stops the pending timer before it looks at the
    // setting.
    scheduleAutomaticCheck(dueFromLastCheck());
    emit automaticallyChecksChanged();
}

bool Updater::automaticallyDownloads() const {
    return readBool(*settings_, kAutomaticDownloadsKey, false);
}

void Updater::setAutomaticallyDownloads(bool on) {
    if (on == automaticallyDownloads()) return;
    settings_->setValue(kAutomaticDownloadsKey, on);
    emit automaticallyDownloadsChanged();
}

std::optional<QDateTime> Updater::lastCheck() const {
    const QDateTime when = QDateTime::fromString(readText(*settings_, kLastCheckKey, {}), Qt::ISODateWithMs);
    // A missing or unreadable time counts as never checked, which makes a check due at once.
    if (!when.isValid()) return std::nullopt;
    return when;
}

void Updater::check(bool userInitiated) {
    if (checking_) return;
    // Set before the task starts, so a second request during the wait is dropped rather than
    // started alongside.
    setChecking(true);
    task_.start(
        [this, userInitiated](CancelToken token) { return runCheck(userInitiated, std::move(token)); });
}

QCoro::Task<> Updater::runCheck(bool userInitiated, CancelToken token) {
    QPointer self(this);
    const FeedOutcome outcome = co_await lookAtFeed(network_, config_.feed, config_.running, config_.feedKey);
    // The updater may have been destroyed or the task cancelled during the wait, so no member may
    // be touched before this test.
    if (token.isCancelled() || !self) co_return;
    if (outcome) {
        // A failed check leaves the stored time as it was.
        settings_->setValue(kLastCheckKey, QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
        emit lastCheckChanged();
    }
    // Has to come before scheduling, which arms nothing while checking_ is set.
    setChecking(false);
    // Whatever the outcome, the next automatic check waits a whole interval:
    // a feed that cannot be reached is not asked again at once.
    scheduleAutomaticCheck(config_.checkInterval);

    if (!outcome) {
        updateLog.warning(outcome.error());
        if (userInitiated) user_->checkFailed(outcome.error());
    } else if (const std::optional<UpdateOffer>& offer = *outcome) {
        // The setting covers automatic checks alone; a check the user asked for still shows the
        // offer.
        if (!userInitiated && automaticallyDownloads()) {
            user_->openPage(offer->page);
        } else {
            user_->offer(*offer);
        }
    } else if (userInitiated) {
        user_->upToDate(config_.running.version);
    }
}

void Updater::setChecking(bool checking) {
    if (checking_ == checking) return;
    checking_ = checking;
    emit canCheckChanged();
}

// With a 24 hour interval, a check 5 hours ago gives 19 hours and one 30 hours ago gives 0. If the
// clock was set back and the last check lies 2 hours ahead, 26 hours is cut to 24.
std::chrono::milliseconds Updater::dueFromLastCheck() const {
    const auto last = lastCheck();
    if (!last) return std::chrono::milliseconds(0);
    const std::chrono::milliseconds since(last->msecsTo(QDateTime::currentDateTimeUtc()));
    return std::clamp(config_.checkInterval - since, std::chrono::milliseconds(0), config_.checkInterval);
}

void Updater::scheduleAutomaticCheck(std::chrono::milliseconds delay) {
    automaticCheck_.stop();
    // A running check arms the timer itself when it ends, and settings changed before start() must
    // not set off a check.
    if (!started_ || checking_ || !automaticallyChecks()) return;
    automaticCheck_.start(delay);
}

}  // namespace ov::app
