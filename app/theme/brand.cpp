/*
 * Each colour is built on its first call and returned by value, so callers in static initialisers
 * can use it too.
 */
#include "app/theme/brand.hpp"

namespace ov::app::Brand {

QColor accent() {
    static const QColor colour = QColor::fromRgbF(0.059f, 0.463f, 0.431f);
    return colour;
}

QColor signal() {
    static const QColor colour = QColor::fromRgbF(0.96f, 0.62f, 0.04f);
    return colour;
}

QColor online() {
    static const QColor colour = QColor::fromRgbF(0.13f, 0.7f, 0.4f);
    return colour;
}

}  // namespace ov::app::Brand
