#pragma once

#include <QDateTime>
#include <QList>
#include <QUuid>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>

class QVBoxLayout;

namespace ov::app {

class AppModel;
class Clock;
class ClockTimer;
class RecentRow;

// The connect card's list of recent connections: a title and a row for
// each of the five most recent. A row opens a new session to its number
// (also when one is open already); its context menu forgets it. Rebuilt
// from the model whenever the list changes; while rows are shown their
// times of last use move on with the clock.
class RecentsSection : public QWidget {
    Q_OBJECT

public:
    static constexpr qsizetype kShownRows = 5;
    // How often the times are measured again: every second while one of
    // them is still counted in seconds, then every half minute.
    static constexpr std::chrono::milliseconds kSecondsRefresh{std::chrono::seconds(1)};
    static constexpr std::chrono::milliseconds kRefresh{std::chrono::seconds(30)};

    // The date and time of the wall clock, which times of last use are measured against.
    using WallTime = std::function<QDateTime()>;

    // `clock` paces the refreshes of the times.
    RecentsSection(AppModel& model, Clock& clock, QWidget* parent = nullptr,
                   WallTime now = &QDateTime::currentDateTimeUtc);
    ~RecentsSection() override;

    QList<RecentRow*> rows() const { return rows_; }

    // Rebuilds the rows from the model's list.
    void sync();

signals:
    // A row started a session; its window is to be opened.
    void sessionStarted(const QUuid& id);

private:
    void open(const RecentRow& row);
    // Measures every row's time again and schedules the next refresh.
    void refreshTimes();
    void scheduleRefresh(const QDateTime& now);

    AppModel& model_;
    WallTime now_;
    QVBoxLayout* layout_;
    QList<RecentRow*> rows_;
    std::unique_ptr<ClockTimer> refresh_;
};

}  // namespace ov::app
