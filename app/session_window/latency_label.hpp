#pragma once

#include <QString>
#include <QWidget>

class QLabel;

namespace ov::app {

class ViewerSession;

// The round trip of a session's connection and how it runs: "12 ms" beside
// a bolt for a direct connection or a server for a relayed one, dimmed,
// whatever the value. Follows the session's rttMs.
class LatencyLabel : public QWidget {
    Q_OBJECT

public:
    static constexpr int kIconSize = 14;

    LatencyLabel(ViewerSession& session, bool direct, QWidget* parent = nullptr);

    // The connected state names a new kind of connection.
    void setDirect(bool direct);

    QString title() const;
    QString symbolName() const { return symbolName_; }

    // "%.0f ms" of the round trip, without a locale: whole milliseconds, no grouping.
    static QString titleFor(double rttMs);
    static QString symbolFor(bool direct);
    static QString helpFor(bool direct);

private:
    void sync();

    ViewerSession& session_;
    bool direct_;
    QString symbolName_;
    QLabel* icon_;
    QLabel* title_;
};

}  // namespace ov::app
