/*
 * Turns one of two fixed colour sets into a full QPalette and reads the theme's colours back from
 * such a palette by role. The readers depend on the roles that paletteFor() fills, so a change of
 * role must be made on both sides.
 */
#include "app/theme/palette.hpp"

#include "app/theme/brand.hpp"

namespace ov::app {
namespace {

// The text colours are white or black with an alpha below 255, so they take on some of the
// background they are drawn over.
struct Colours {
    QColor window;
    QColor controlBackground;
    QColor alternateBackground;
    QColor button;
    QColor primary;
    QColor secondary;
    QColor disabledText;
};

Colours coloursFor(Appearance appearance) {
    if (appearance == Appearance::Dark) {
        return {QColor(0x32, 0x32, 0x32), QColor(0x1e, 0x1e, 0x1e),   QColor(0x26, 0x26, 0x26),
                QColor(0x4a, 0x4a, 0x4a), QColor(255, 255, 255, 217), QColor(255, 255, 255, 140),
                QColor(255, 255, 255, 64)};
    }
    return {QColor(0xec, 0xec, 0xec), QColor(0xff, 0xff, 0xff), QColor(0xf4, 0xf5, 0xf5),
            QColor(0xff, 0xff, 0xff), QColor(0, 0, 0, 217),     QColor(0, 0, 0, 128),
            QColor(0, 0, 0, 64)};
}

}  // namespace

QPalette paletteFor(Appearance appearance) {
    const Colours c = coloursFor(appearance);
    // This constructor derives the roles not set below, such as the bevel shades, from the button
    // and window colours.
    QPalette palette(c.button, c.window);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const QColor text = group == QPalette::Disabled ? c.disabledText : c.primary;
        palette.setColor(group, QPalette::Window, c.window);
        palette.setColor(group, QPalette::WindowText, text);
        palette.setColor(group, QPalette::Base, c.controlBackground);
        palette.setColor(group, QPalette::AlternateBase, c.alternateBackground);
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::Button, c.button);
        palette.setColor(group, QPalette::ButtonText, text);
        palette.setColor(group, QPalette::PlaceholderText,
                         group == QPalette::Disabled ? c.disabledText : c.secondary);
        palette.setColor(group, QPalette::ToolTipBase, c.controlBackground);
        // Stays primary in the disabled group too, so a tool tip keeps its full contrast there.
        palette.setColor(group, QPalette::ToolTipText, c.primary);
        palette.setColor(group, QPalette::Highlight, Brand::accent());
        palette.setColor(group, QPalette::HighlightedText, Qt::white);
        palette.setColor(group, QPalette::Link, Brand::accent());
        palette.setColor(group, QPalette::LinkVisited, Brand::accent());
    }
    return palette;
}

Appearance appearanceOf(const QPalette& palette) {
    // The two window greys lie well apart: 0x32 gives about 0.20 and 0xec about 0.93.
    return palette.color(QPalette::Window).lightnessF() < 0.5 ? Appearance::Dark : Appearance::Light;
}

QColor controlBackground(const QPalette& palette) {
    return palette.color(QPalette::Base);
}

QColor primaryColor(const QPalette& palette) {
    return palette.color(QPalette::WindowText);
}

QColor secondaryColor(const QPalette& palette) {
    return palette.color(QPalette::PlaceholderText);
}

QColor withOpacity(QColor colour, qreal opacity) {
    // Multiplies instead of replacing: primary text at alpha 217 (0.85) with opacity 0.5 ends near
    // 0.43.
    colour.setAlphaF(static_cast<float>(colour.alphaF() * opacity));
    return colour;
}

}  // namespace ov::app
