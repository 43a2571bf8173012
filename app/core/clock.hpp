#pragma once

#include <QObject>

#include <chrono>
#include <memory>

namespace ov::app {

// A single-shot countdown on a `Clock`. Restarting replaces the running
// countdown, so one member timer serves "wait, then act unless cancelled".
class ClockTimer : public QObject {
    Q_OBJECT

public:
    ~ClockTimer() override;

    // `timeout` fires once `delay` from now (at once for a delay of zero or less).
    virtual void start(std::chrono::milliseconds delay) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;

signals:
    void timeout();

protected:
    ClockTimer() = default;
};

// Time for retries, time-outs and notices: it keeps counting while the
// computer sleeps. The application uses `BootClock`; tests drive a
// `VirtualClock` by hand.
class Clock {
public:
    virtual ~Clock();

    // Time since an arbitrary origin.
    virtual std::chrono::milliseconds now() const = 0;
    virtual std::unique_ptr<ClockTimer> createTimer() = 0;
};

}  // namespace ov::app
