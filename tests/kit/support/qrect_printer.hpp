#pragma once

#include <QRect>
#include <QRectF>

#include <ostream>

// Readable rectangles in test failure messages: "x,y w×h".
inline void PrintTo(const QRectF& rect, std::ostream* out) {
    *out << rect.x() << ',' << rect.y() << ' ' << rect.width() << "×" << rect.height();
}

inline void PrintTo(const QRect& rect, std::ostream* out) {
    PrintTo(QRectF(rect), out);
}
