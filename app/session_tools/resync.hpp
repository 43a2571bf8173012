#pragma once

#include <QObject>

#include <functional>

namespace ov::app {

// Turns any number of change notifications into one call of `sync` on the
// next turn of the event loop. Owned by the view it redraws: when the view
// goes, the connections and a pending call go with it.
class Resync final : public QObject {
    Q_OBJECT

public:
    Resync(QObject* owner, std::function<void()> sync);

    void schedule();

    // Schedules a redraw on each of `signals` of `source`.
    template <class Source, class... Signals>
    void follow(const Source* source, Signals... notifications) {
        (connect(source, notifications, this, &Resync::schedule), ...);
    }

private:
    std::function<void()> sync_;
    bool scheduled_ = false;
};

}  // namespace ov::app
