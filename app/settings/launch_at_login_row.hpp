#pragma once

#include <QLabel>
#include <QWidget>

#include "app/settings/form_rows.hpp"
#include "app/settings/login_item.hpp"

namespace ov::app {

// The launch-at-login toggle and, after a failed change, the failure in red
// under it. The toggle opens showing whether the login item is enabled;
// each change the user makes adds or removes the item. After a failure the
// toggle shows the item's real state again, without that being taken for a
// new change.
class LaunchAtLoginRow : public QWidget {
    Q_OBJECT

public:
    // `item` must outlive the row.
    explicit LaunchAtLoginRow(LoginItem* item, QWidget* parent = nullptr);

    QCheckBox* toggle() const { return row_->toggle(); }
    // Hidden while there is no failure to show.
    QLabel* errorLabel() const { return error_; }

private:
    void setLaunchAtLogin(bool on);

    LoginItem* item_;
    ToggleRow* row_;
    QLabel* error_;
};

}  // namespace ov::app
