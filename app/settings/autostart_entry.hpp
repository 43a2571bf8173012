#pragma once

#include <QString>

#include "app/settings/login_item.hpp"

namespace ov::app {

// Starts the program at login through a desktop entry in the user's
// autostart folder, as the XDG autostart rules describe.
class AutostartEntry : public LoginItem {
public:
    static constexpr auto kFileName = "orvane.desktop";

    // `folder` is the autostart folder; `executable` the program to start.
    AutostartEntry(QString folder, QString executable);

    // $XDG_CONFIG_HOME/autostart, or ~/.config/autostart when the variable
    // is unset or not an absolute path.
    static QString userFolder();
    // The entry for this program in the user's folder.
    static AutostartEntry forThisProgram();

    QString path() const;

    // The entry exists and is neither hidden nor switched off.
    bool isEnabled() const override;
    std::optional<QString> registerItem() override;
    std::optional<QString> unregisterItem() override;

    // The text of the entry that starts `executable`.
    static QByteArray entryText(const QString& executable);

private:
    QString folder_;
    QString executable_;
};

}  // namespace ov::app
