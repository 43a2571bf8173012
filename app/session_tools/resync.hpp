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

    // Schedules a redraw on each of `notifications` of `source`. Once
    // `source` is destroyed no redraw runs any more, a pending one included:
    // the view may outlive what it shows by a moment.
    template <class Source, class... Signals>
    void follow(const Source* source, Signals... notifications) {
        (connect(source, notifications, this, &Resync::schedule), ...);
        connect(source, &QObject::destroyed, this, [this] { sourceGone_ = true; });
    }

private:
    std::function<void()> sync_;
    bool scheduled_ = false;
    bool sourceGone_ = false;
};

}  // namespace ov::app
