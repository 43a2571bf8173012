#pragma once

#include <QScrollArea>
#include <QStringList>

#include <optional>

class QHBoxLayout;
class QPushButton;

namespace ov::app {

// The way from the shared folder down to the folder shown: the root (the
// host's name for it, else "Carpeta compartida", with a house), then one
// crumb per folder, separated by chevrons. The current crumb is bold and in
// the primary colour and does nothing; any other asks for its folder. The
// bar scrolls sideways and keeps its deepest crumb in view.
class BreadcrumbBar final : public QScrollArea {
    Q_OBJECT

public:
    explicit BreadcrumbBar(QWidget* parent = nullptr);

    void setPath(const QStringList& path, const std::optional<QString>& rootName);

    // The crumbs from the root down; crumb k leads to the first k names.
    QList<QPushButton*> crumbs() const { return crumbs_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void chosen(const QStringList& path);

private:
    QPushButton* addCrumb(const QString& title, const QString& symbolName, const QStringList& path,
                          bool current);

    QWidget* strip_;
    QHBoxLayout* row_;
    QList<QPushButton*> crumbs_;
    QStringList path_;
    std::optional<QString> rootName_;
    bool built_ = false;
};

}  // namespace ov::app
