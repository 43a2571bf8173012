#include "app/home/recents_section.hpp"

#include <QLabel>
#include <QVBoxLayout>

#include "app/theme/labels.hpp"
#include "app/home/recent_row.hpp"
#include "app/model/app_model.hpp"
#include "kit/l10n/localisation.hpp"

namespace ov::app {

RecentsSection::RecentsSection(AppModel& model, QWidget* parent)
    : QWidget(parent), model_(model), layout_(new QVBoxLayout(this)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(2);
    QLabel* title = styledLabel(kit::L(QStringLiteral("Recientes")), TextStyle::Callout, true, this);
    title->setContentsMargins(0, 0, 0, 4);
    layout_->addWidget(title);
    sync();
}

void RecentsSection::sync() {
    // A row may be the sender of what brought the change: it goes later.
    for (RecentRow* row : rows_) {
        row->hide();
        row->deleteLater();
    }
    rows_.clear();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const Recent& recent : model_.recents().mid(0, kShownRows)) {
        auto* row = new RecentRow(recent, now, this);
        connect(row, &RecentRow::clicked, this, [this, row] { open(*row); });
        connect(row, &RecentRow::forgetRequested, this,
                [this](const QString& remoteID) { model_.forgetRecent(remoteID); });
        layout_->addWidget(row);
        rows_.append(row);
    }
}

void RecentsSection::open(const RecentRow& row) {
    const Recent recent = row.recent();
    if (const std::optional<QUuid> id = model_.connect(recent.remoteID, recent.name))
        emit sessionStarted(*id);
}

}  // namespace ov::app
