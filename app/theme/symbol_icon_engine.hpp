#pragma once

#include <QColor>
#include <QIcon>
#include <QIconEngine>
#include <QString>

#include <optional>

namespace ov::app {

// What a symbol adds to its theme icon.
struct SymbolDecoration {
    QString badgeIcon;   // a second theme icon drawn small at the lower right
    bool slash = false;  // a diagonal stroke across the icon
};

// Paints one theme icon in a single colour, with its decoration, at any size.
class SymbolIconEngine final : public QIconEngine {
public:
    SymbolIconEngine(QString iconName, SymbolDecoration decoration, std::optional<QColor> tint);

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QIconEngine* clone() const override;
    QString key() const override;
    bool isNull() override;

private:
    QImage render(const QSize& size, qreal devicePixelRatio, QIcon::Mode mode) const;
    QColor colourFor(QIcon::Mode mode) const;

    QString iconName_;
    SymbolDecoration decoration_;
    std::optional<QColor> tint_;
};

}  // namespace ov::app
