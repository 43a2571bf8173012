#pragma once

#include <QObject>

#include <functional>

namespace ov::app {

// What the settings window reads and writes of the host service. Each
// setter stores the value and applies it at once; that is the host
// service's business.
class HostSettings {
public:
    virtual ~HostSettings() = default;

    virtual bool allowControl() const = 0;
    virtual void setAllowControl(bool on) = 0;
    virtual bool receiveFiles() const = 0;
    virtual void setReceiveFiles(bool on) = 0;
    virtual bool allowAudio() const = 0;
    virtual void setAllowAudio(bool on) = 0;
    virtual bool shareFiles() const = 0;
    virtual void setShareFiles(bool on) = 0;
    // Where received files are saved, as an absolute path.
    virtual QString filesFolder() const = 0;
    // Bits per second of the video this computer sends.
    virtual qint64 bitrate() const = 0;
    virtual void setBitrate(qint64 bitsPerSecond) = 0;

    // Calls `onChange` after any of the values above changed, for as long as
    // `context` lives.
    virtual void observe(QObject* context, std::function<void()> onChange) = 0;
};

// The web service's address as the application model keeps it.
class ServerSetting {
public:
    virtual ~ServerSetting() = default;

    virtual QString server() const = 0;
    virtual void setServer(const QString& address) = 0;

    // Calls `onChange` after the address changed, for as long as `context` lives.
    virtual void observe(QObject* context, std::function<void()> onChange) = 0;
};

}  // namespace ov::app
