/*
 * Recolours a button through its own palette, leaving the disabled group alone so that a disabled
 * button still looks disabled.
 */
#include "app/theme/prominent_button.hpp"

#include <QPushButton>

#include "app/theme/brand.hpp"

namespace ov::app {

void makeProminent(QPushButton* button) {
    QPalette palette = button->palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Button, Brand::accent());
        palette.setColor(group, QPalette::ButtonText, Qt::white);
    }
    button->setPalette(palette);
}

}  // namespace ov::app
