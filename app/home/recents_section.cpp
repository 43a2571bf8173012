/*
 * Shows the first few records of the model's recent list as rows and keeps their times moving.
 * Each sync throws the old rows away, builds new ones and picks the pace of the timer; each
 * timeout measures the existing rows again and picks the pace anew. Clicks go to the model, and a
 * session that results is announced by a signal.
 */
#include "app/home/recents_section.hpp"

#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "app/core/clock.hpp"
#include "app/home/recent_row.hpp"
#include "app/model/app_model.hpp"
#include "app/theme/labels.hpp"
#include "kit/l10n/localisation.hpp"

namespace ov::app {
namespace {

// Times under a minute are counted in seconds.
constexpr qint64 kSecondsShown = 60;

}  // namespace

RecentsSection::RecentsSection(AppModel& model, Clock& clock, QWidget* parent, WallTime now)
    : QWidget(parent),
      model_(model),
      now_(std::move(now)),
      layout_(new QVBoxLayout(this)),
      refresh_(clock.createTimer()) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(2);
    QLabel* title = styledLabel(kit::L(QStringLiteral("Recientes")), TextStyle::Callout, true, this);
    title->setContentsMargins(0, 0, 0, 4);
    layout_->addWidget(title);
    connect(refresh_.get(), &ClockTimer::timeout, this, &RecentsSection::refreshTimes);
    sync();
}

RecentsSection::~RecentsSection() = default;

void RecentsSection::sync() {
    // A row may be the sender of what brought the change: it goes later.
    for (RecentRow* row : rows_) {
        // Deletion waits for the event loop, so the row is hidden now; otherwise old and new rows
        // would share the layout until then.
        row->hide();
        row->deleteLater();
    }
    rows_.clear();
    const QDateTime now = now_();
    // mid stops at the end of a shorter list, so fewer than five records need no check.
    for (const Recent& recent : model_.recents().mid(0, kShownRows)) {
        auto* row = new RecentRow(recent, now, this);
        connect(row, &RecentRow::clicked, this, [this, row] { open(*row); });
        connect(row, &RecentRow::forgetRequested, this,
                [this](const QString& remoteID) { model_.forgetRecent(remoteID); });
        layout_->addWidget(row);
        rows_.append(row);
    }
    scheduleRefresh(now);
}

void RecentsSection::refreshTimes() {
    const QDateTime now = now_();
    for (RecentRow* row : rows_) row->measureFrom(now);
    scheduleRefresh(now);
}

void RecentsSection::scheduleRefresh(const QDateTime& now) {
    if (rows_.isEmpty()) {
        refresh_->stop();
        return;
    }
    // One row last used 45 seconds ago keeps the pace at one second; once every row is at 60 or
    // more, it drops to 30 seconds. A time later than `now` gives a negative difference and counts
    // as seconds too.
    const bool countsSeconds = std::any_of(rows_.cbegin(), rows_.cend(), [&](const RecentRow* row) {
        return row->recent().lastUsed.secsTo(now) < kSecondsShown;
    });
    refresh_->start(countsSeconds ? kSecondsRefresh : kRefresh);
}

void RecentsSection::open(const RecentRow& row) {
    // A copy, so that the arguments do not depend on the row while the model handles the call.
    const Recent recent = row.recent();
    if (const std::optional<QUuid> id = model_.connect(recent.remoteID, recent.name))
        emit sessionStarted(*id);
}

}  // namespace ov::app
