/*
 * Lays out the update preferences and wires them to the updater, or shows a note when there is
 * none. Clicks on the toggles go straight to the updater's settings, while the button and its
 * enabled state go through Updates. The last check label is rewritten on the updater's signal and
 * whenever the section is shown. The control pointers stay null without an updater, and showEvent
 * relies on that.
 */
#include "app/settings/updates_section.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/settings/form_rows.hpp"
#include "app/theme/relative_time.hpp"
#include "kit/l10n/localisation.hpp"

namespace ov::app {

using kit::L;
using namespace Qt::StringLiterals;

UpdatesSection::UpdatesSection(Updates* updates, QWidget* parent) : QWidget(parent), updates_(updates) {
    if (Updater* updater = updates_->controller()) {
        buildControls(updater);
    } else {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(captionLabel(
            L(u"Las actualizaciones automáticas solo funcionan en la app instalada."_s), true, this));
    }
}

void UpdatesSection::buildControls(Updater* updater) {
    auto* autoCheck = new ToggleRow(u"Buscar actualizaciones automáticamente"_s, {}, this);
    auto* autoInstall = new ToggleRow(u"Instalarlas sin preguntar"_s, {}, this);
    autoCheck_ = autoCheck->toggle();
    autoInstall_ = autoInstall->toggle();
    lastCheck_ = captionLabel({}, true, this);
    lastCheck_->setWordWrap(false);  // one line beside the button
    checkNow_ = new QPushButton(L(u"Buscar ahora"_s), this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(autoCheck);
    column->addWidget(autoInstall);
    auto* row = new QHBoxLayout;
    row->addWidget(lastCheck_, 0, Qt::AlignVCenter);
    row->addStretch();
    row->addWidget(checkNow_, 0, Qt::AlignVCenter);
    column->addLayout(row);

    autoCheck_->setChecked(updater->automaticallyChecks());
    autoInstall_->setChecked(updater->automaticallyDownloads());
    // Opening a page without asking applies to automatic checks, so this toggle is usable just
    // while they are on; disabling it leaves its stored value alone.
    autoInstall_->setEnabled(autoCheck_->isChecked());
    // clicked fires for the user's own clicks and not for setChecked, so filling in the initial
    // states above writes nothing back.
    connect(autoCheck_, &QCheckBox::clicked, this, [this, updater](bool on) {
        updater->setAutomaticallyChecks(on);
        autoInstall_->setEnabled(on);
    });
    connect(autoInstall_, &QCheckBox::clicked, updater, &Updater::setAutomaticallyDownloads);

    // The signal reports later changes only, so the present state is read once first; a check may
    // already be running.
    checkNow_->setEnabled(updates_->canCheck());
    connect(updates_, &Updates::canCheckChanged, this,
            [this] { checkNow_->setEnabled(updates_->canCheck()); });
    connect(checkNow_, &QPushButton::clicked, updates_, &Updates::checkForUpdates);

    showLastCheck();
    connect(updater, &Updater::lastCheckChanged, this, &UpdatesSection::showLastCheck);
}

void UpdatesSection::showEvent(QShowEvent* event) {
    // The label is null when just the note was built, and showLastCheck needs both the label and
    // an updater.
    if (lastCheck_) showLastCheck();
    QWidget::showEvent(event);
}

void UpdatesSection::showLastCheck() {
    const std::optional<QDateTime> last = updates_->controller()->lastCheck();
    // The label is hidden when no check is stored, and also when relativeTime gives no text for
    // the stored time.
    const auto ago = last ? relativeTime(last->toString(Qt::ISODateWithMs)) : std::nullopt;
    lastCheck_->setVisible(ago.has_value());
    lastCheck_->setText(ago ? L(u"Última comprobación: %@"_s, *ago) : QString());
}

}  // namespace ov::app
