#pragma once

#include <QObject>

#include "app/settings/host_settings.hpp"

namespace ov::app {

// The settings window's view of an observable host controller: any QObject
// with the host settings as properties, each with a setter and a change
// signal named as Qt names them (allowControl, setAllowControl,
// allowControlChanged, ...).
template <class Host>
class HostSettingsOf : public HostSettings {
public:
    explicit HostSettingsOf(Host* host) : host_(host) {}

    bool allowControl() const override { return host_->allowControl(); }
    void setAllowControl(bool on) override { host_->setAllowControl(on); }
    bool receiveFiles() const override { return host_->receiveFiles(); }
    void setReceiveFiles(bool on) override { host_->setReceiveFiles(on); }
    bool allowAudio() const override { return host_->allowAudio(); }
    void setAllowAudio(bool on) override { host_->setAllowAudio(on); }
    bool shareFiles() const override { return host_->shareFiles(); }
    void setShareFiles(bool on) override { host_->setShareFiles(on); }
    QString filesFolder() const override { return host_->filesFolder(); }
    qint64 bitrate() const override { return host_->bitrate(); }
    void setBitrate(qint64 bitsPerSecond) override { host_->setBitrate(bitsPerSecond); }

    void observe(QObject* context, std::function<void()> onChange) override {
        QObject::connect(host_, &Host::allowControlChanged, context, onChange);
        QObject::connect(host_, &Host::receiveFilesChanged, context, onChange);
        QObject::connect(host_, &Host::allowAudioChanged, context, onChange);
        QObject::connect(host_, &Host::shareFilesChanged, context, onChange);
        QObject::connect(host_, &Host::bitrateChanged, context, onChange);
    }

private:
    Host* host_;
};

// The same for the application model's server address (server, setServer,
// serverChanged).
template <class Model>
class ServerSettingOf : public ServerSetting {
public:
    explicit ServerSettingOf(Model* model) : model_(model) {}

    QString server() const override { return model_->server(); }
    void setServer(const QString& address) override { model_->setServer(address); }
    void observe(QObject* context, std::function<void()> onChange) override {
        QObject::connect(model_, &Model::serverChanged, context, std::move(onChange));
    }

private:
    Model* model_;
};

}  // namespace ov::app
