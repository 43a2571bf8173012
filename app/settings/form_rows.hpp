#pragma once

#include <QCheckBox>
#include <QColor>
#include <QLabel>
#include <QString>
#include <QWidget>

namespace ov::app {

// The red of error texts under a control.
QColor errorColor();

// A plain-text label in the caption style; secondary text when `secondary`.
QLabel* captionLabel(const QString& text, bool secondary, QWidget* parent = nullptr);
// An empty, hidden caption in the error colour, for a control's failures.
QLabel* errorCaption(QWidget* parent = nullptr);

// A toggle with a title and, when `description` is not empty, a
// description in the caption style and secondary colour under it. The title
// is a localisation key, the description a text already localised. The
// toggle is the row's only control.
class ToggleRow : public QWidget {
    Q_OBJECT

public:
    ToggleRow(const QString& titleKey, const QString& description, QWidget* parent = nullptr);
    QCheckBox* toggle() const { return toggle_; }

private:
    QCheckBox* toggle_;
};

}  // namespace ov::app
