/*
 * Picks the key map anew on each call; before a QGuiApplication exists, the result is evdev
 * numbering.
 */
#include "kit/input/local_key_map.hpp"

#include <QGuiApplication>

namespace ov::kit {

XKeyMap localKeyMap() {
    if (auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr) {
        if (x11->display()) return XKeyMap::fromServer(x11->display());
    }
    return XKeyMap::fromEvdevNumbering();
}

}  // namespace ov::kit
