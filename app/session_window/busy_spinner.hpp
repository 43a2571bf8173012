#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

namespace ov::app {

// An indeterminate progress indicator: an arc that turns while the spinner is shown.
class BusySpinner : public QWidget {
    Q_OBJECT

public:
    BusySpinner(int diameter, QColor colour, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int diameter_;
    QColor colour_;
    int angle_ = 0;
    QTimer turn_;
};

}  // namespace ov::app
