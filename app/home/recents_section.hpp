#pragma once

#include <QList>
#include <QUuid>
#include <QWidget>

class QVBoxLayout;

namespace ov::app {

class AppModel;
class RecentRow;

// The connect card's list of recent connections: a title and a row for
// each of the five most recent. A row opens a new session to its number
// (also when one is open already); its context menu forgets it. Rebuilt
// from the model whenever the list changes.
class RecentsSection : public QWidget {
    Q_OBJECT

public:
    static constexpr qsizetype kShownRows = 5;

    explicit RecentsSection(AppModel& model, QWidget* parent = nullptr);

    QList<RecentRow*> rows() const { return rows_; }

    // Rebuilds the rows from the model's list.
    void sync();

signals:
    // A row started a session; its window is to be opened.
    void sessionStarted(const QUuid& id);

private:
    void open(const RecentRow& row);

    AppModel& model_;
    QVBoxLayout* layout_;
    QList<RecentRow*> rows_;
};

}  // namespace ov::app
