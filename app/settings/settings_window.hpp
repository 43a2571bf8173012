#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

#include <iterator>

#include "app/settings/host_settings.hpp"
#include "app/settings/launch_at_login_row.hpp"
#include "app/settings/login_item.hpp"
#include "app/settings/updates.hpp"
#include "app/settings/updates_section.hpp"
#include "kit/codec/host_rates.hpp"

namespace ov::app {

// The application's settings window: launch at login, what a viewer may do
// on this computer, the video quality it sends, update checking, the web
// service's address and the versions. Host settings take effect as they
// are changed. The server address is a draft while it is edited: it is
// handed to the model on Return or when the window closes, unless it names
// no address requests may go to; then a line under the field says which
// form is expected, and the model keeps its address.
class SettingsWindow : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 480;

    struct Quality {
        const char* key;
        qint64 bitsPerSecond;
    };
    // One for each rate a host encodes at, in its order.
    static constexpr Quality kQualities[] = {
        {"Ahorro de datos (4 Mbps)", kit::kHostRates[0]},
        {"Equilibrada (12 Mbps)", kit::kHostRates[1]},
        {"Máxima (25 Mbps)", kit::kHostRates[2]},
    };
    static_assert(std::size(kQualities) == std::size(kit::kHostRates));

    // Everything the window shows and changes; each must outlive the window.
    struct Parts {
        HostSettings* host;
        ServerSetting* server;
        LoginItem* loginItem;
        Updates* updates;
        // Updates::version() of this build, and the engine's version.
        QString appVersion;
        QString coreVersion;
    };

    explicit SettingsWindow(Parts parts, QWidget* parent = nullptr);

    LaunchAtLoginRow* launchAtLogin() const { return launchAtLogin_; }
    QCheckBox* allowControlToggle() const { return allowControl_; }
    QCheckBox* receiveFilesToggle() const { return receiveFiles_; }
    QCheckBox* allowAudioToggle() const { return allowAudio_; }
    QCheckBox* shareFilesToggle() const { return shareFiles_; }
    QComboBox* qualityPicker() const { return quality_; }
    UpdatesSection* updatesSection() const { return updatesSection_; }
    QLineEdit* serverField() const { return serverField_; }
    // Shown while the field holds an address that is refused.
    QLabel* serverProblemLabel() const { return serverProblem_; }
    QLabel* versionLabel() const { return version_; }

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* generalSection();
    QWidget* qualitySection();
    QWidget* advancedSection(const Parts& parts);
    // A toggle row added to `rows` whose changes go to `set`.
    QCheckBox* addHostToggle(QVBoxLayout* rows, const QString& titleKey, const QString& description,
                             void (HostSettings::*set)(bool));

    // Makes the window as tall as its content at its fixed width: wrapped
    // texts need more height than the layout's size hint says.
    void fitHeight();
    // Shows the current host settings; the coalesced redraw after changes.
    void scheduleSync();
    void sync();
    // The model's address into the field, replacing any draft.
    void loadServer();
    // The draft to the model, when it differs from what was loaded and
    // names an address requests may go to.
    void commitServer();
    // Shows under the field why `text` names no address requests may go to,
    // or hides that line when it names one; true when it names none.
    bool flagServerProblem(const QString& text);

    HostSettings* host_;
    ServerSetting* server_;
    LoginItem* loginItem_;
    Updates* updates_;
    bool syncScheduled_ = false;
    // The address the field showed before the user edited it.
    QString loadedServer_;

    LaunchAtLoginRow* launchAtLogin_ = nullptr;
    QCheckBox* allowControl_ = nullptr;
    QCheckBox* receiveFiles_ = nullptr;
    QCheckBox* allowAudio_ = nullptr;
    QCheckBox* shareFiles_ = nullptr;
    QComboBox* quality_ = nullptr;
    UpdatesSection* updatesSection_ = nullptr;
    QLineEdit* serverField_ = nullptr;
    QLabel* serverProblem_ = nullptr;
    QLabel* version_ = nullptr;
};

}  // namespace ov::app
