#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <signal.h>

#include <array>
#include <memory>

namespace ov::app {

// Turns the signals that ask a program to end (SIGTERM from a logout or
// `kill`, SIGINT from Ctrl+C in a terminal, SIGHUP from a closed terminal)
// into `received` on the thread that made it, so that the program quits the
// way its Quit entry does. A signal the program was started ignoring (as
// `nohup` does) stays ignored. After the first, each signal has its default
// action again: a second one while quitting ends the process at once. One
// instance per process.
class QuitSignals : public QObject {
    Q_OBJECT

public:
    explicit QuitSignals(QObject* parent = nullptr);
    ~QuitSignals() override;

    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

signals:
    void received();

private:
    static constexpr std::array<int, 3> handledSignals{SIGTERM, SIGINT, SIGHUP};

    void drain();

    std::array<int, 2> wake_{-1, -1};  // the handler writes to [1], the event loop reads [0]
    std::unique_ptr<QSocketNotifier> notifier_;
    std::array<struct sigaction, handledSignals.size()> previous_{};
    std::array<bool, handledSignals.size()> installed_{};
};

}  // namespace ov::app
