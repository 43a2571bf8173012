#pragma once

#include <QPointer>
#include <QString>
#include <QToolButton>

#include <QFrame>

namespace ov::app {

// The comparison code of the sealed connection, shown verbatim beside a
// lock. A click opens a popover below it that says what the code is for; a
// second click, or one elsewhere, closes it. Each badge starts closed.
class SecurityCodeBadge : public QToolButton {
    Q_OBJECT

public:
    static constexpr int kPopoverWidth = 300;
    static constexpr int kPopoverPadding = 16;

    explicit SecurityCodeBadge(QString code, QWidget* parent = nullptr);
    ~SecurityCodeBadge() override;

    const QString& code() const { return code_; }
    bool showInfo() const;
    // The open popover, if any.
    QFrame* popover() const { return popover_; }

    static QString helpFor(const QString& code);

private:
    void toggleInfo();
    QFrame* makePopover();

    QString code_;
    QPointer<QFrame> popover_;
};

}  // namespace ov::app
