/*
 * Ties a checkbox to a login item: a click registers or unregisters the program, and the outcome
 * either clears the error line or fills it and sets the box back to what the item reports.
 */
#include "app/settings/launch_at_login_row.hpp"

#include <QSignalBlocker>
#include <QVBoxLayout>

#include "kit/l10n/localisation.hpp"

namespace ov::app {

LaunchAtLoginRow::LaunchAtLoginRow(LoginItem* item, QWidget* parent)
    : QWidget(parent),
      item_(item),
      row_(new ToggleRow(QStringLiteral("Abrir Orvane al iniciar sesión en el equipo"), {}, this)),
      error_(errorCaption(this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(row_);
    column->addWidget(error_);

    toggle()->setChecked(item_->isEnabled());
    // Only the user's changes reach the login item, never a value set here.
    connect(toggle(), &QCheckBox::clicked, this, &LaunchAtLoginRow::setLaunchAtLogin);
}

void LaunchAtLoginRow::setLaunchAtLogin(bool on) {
    // The box already shows the new state when clicked arrives, so only a failure needs it
    // corrected.
    const std::optional<QString> failure = on ? item_->registerItem() : item_->unregisterItem();
    if (!failure) {
        error_->clear();
        error_->hide();
        return;
    }
    error_->setText(kit::L(QStringLiteral("No se pudo cambiar: %@"), *failure));
    error_->show();
    // Keeps listeners of toggled from taking the correction for a change.
    const QSignalBlocker quiet(toggle());
    toggle()->setChecked(item_->isEnabled());
}

}  // namespace ov::app
