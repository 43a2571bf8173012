#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include "app/settings/updates.hpp"

namespace ov::app {

// The update preferences of the settings window: automatic checks,
// opening a new version's page without asking, the last check and a
// button to check now. A copy that cannot look for updates shows only a
// note saying so. The toggles start from the updater's settings and, once
// shown, do not follow changes made elsewhere.
class UpdatesSection : public QWidget {
    Q_OBJECT

public:
    // `updates` must outlive the section.
    explicit UpdatesSection(Updates* updates, QWidget* parent = nullptr);

    // None without updater.
    QCheckBox* autoCheckToggle() const { return autoCheck_; }
    QCheckBox* autoInstallToggle() const { return autoInstall_; }
    QLabel* lastCheckLabel() const { return lastCheck_; }
    QPushButton* checkNowButton() const { return checkNow_; }

protected:
    // The time since the last check is written anew each time the section shows.
    void showEvent(QShowEvent* event) override;

private:
    void buildControls(Updater* updater);
    void showLastCheck();

    Updates* updates_;
    QCheckBox* autoCheck_ = nullptr;
    QCheckBox* autoInstall_ = nullptr;
    QLabel* lastCheck_ = nullptr;
    QPushButton* checkNow_ = nullptr;
};

}  // namespace ov::app
