/*
 * Stands in for the host's settings and the server address in window tests, keeping the values in
 * plain fields that a test can set or read directly. A write through the interface is logged in
 * writes, stored, and then announced to the observers; changeElsewhere stores and announces
 * without logging. A test can therefore tell what the window wrote from what merely changed around
 * it. Setting a field directly announces nothing, which suits values prepared before the window is
 * built.
 */
#pragma once

#include <QList>
#include <QPointer>
#include <QStringList>

#include <functional>

#include "app/settings/host_settings.hpp"

namespace ov::app::testing {

// Observers as the real models call them: after each change, while their
// context lives.
class Observers {
public:
    // The QPointer turns null by itself when the context is destroyed, so nobody has to
    // unregister.
    void add(QObject* context, std::function<void()> onChange) {
        entries_.append({QPointer<QObject>(context), std::move(onChange)});
    }
    // Calls run synchronously, in the order the observers were added. Entries whose context has
    // died stay in the list and are skipped.
    void notify() const {
        for (const auto& [context, onChange] : entries_) {
            if (context) onChange();
        }
    }

private:
    QList<std::pair<QPointer<QObject>, std::function<void()>>> entries_;
};

// The host service's settings, with every write recorded.
class FakeHostSettings : public HostSettings {
public:
    bool control = true, receive = true, audio = true, share = true;
    qint64 rate = 12'000'000;
    QString folder = QStringLiteral("/home/ana/Descargas/Orvane");
    QStringList writes;

    bool allowControl() const override { return control; }
    void setAllowControl(bool on) override { write(control, on, "allowControl"); }
    bool receiveFiles() const override { return receive; }
    void setReceiveFiles(bool on) override { write(receive, on, "receiveFiles"); }
    bool allowAudio() const override { return audio; }
    void setAllowAudio(bool on) override { write(audio, on, "allowAudio"); }
    bool shareFiles() const override { return share; }
    void setShareFiles(bool on) override { write(share, on, "shareFiles"); }
    QString filesFolder() const override { return folder; }
    qint64 bitrate() const override { return rate; }
    void setBitrate(qint64 bitsPerSecond) override { write(rate, bitsPerSecond, "bitrate"); }
    void observe(QObject* context, std::function<void()> onChange) override {
        observers.add(context, std::move(onChange));
    }

    // A change made elsewhere (the menu-bar menu, another window).
    template <class T>
    void changeElsewhere(T& field, T value) {
        // Field and value share one template type, so a literal for the bitrate has to be given as
        // qint64.
        field = value;
        observers.notify();
    }

private:
    template <class T>
    void write(T& field, T value, const char* name) {
        // Logged even when the value is the one already held. A bool is formatted as a number:
        // switching control off gives "allowControl=0".
        writes.append(QStringLiteral("%1=%2").arg(QLatin1String(name)).arg(value));
        field = value;
        observers.notify();
    }
    Observers observers;
};

// The model's server address, with every write recorded.
class FakeServerSetting : public ServerSetting {
public:
    QString address = QStringLiteral("https://orvane.example");
    QStringList writes;

    QString server() const override { return address; }
    void setServer(const QString& value) override {
        // Only this path logs; the rest is shared with a change from outside.
        writes.append(value);
        changeElsewhere(value);
    }
    void observe(QObject* context, std::function<void()> onChange) override {
        observers.add(context, std::move(onChange));
    }
    void changeElsewhere(const QString& value) {
        address = value;
        observers.notify();
    }

private:
    Observers observers;
};

}  // namespace ov::app::testing
