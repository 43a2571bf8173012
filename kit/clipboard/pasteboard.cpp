/*
 * Counts the changes Qt signals for the clipboard, and reads and writes its plain text.
 */
#include "kit/clipboard/pasteboard.hpp"

#include <QMimeData>

namespace ov::kit {

Pasteboard::Pasteboard(QClipboard& clipboard) : clipboard_(clipboard) {
    changed_ = QObject::connect(&clipboard_, &QClipboard::changed, [this](QClipboard::Mode mode) {
        // Qt signals for the mouse selection too, which must not move the count.
        if (mode == QClipboard::Clipboard) ++changeCount_;
    });
}

Pasteboard::~Pasteboard() {
    // The lambda holds this, so the connection must not outlive the object.
    QObject::disconnect(changed_);
}

std::optional<QString> Pasteboard::plainText() const {
    const QMimeData* data = clipboard_.mimeData(QClipboard::Clipboard);
    if (data == nullptr || !data->hasText()) return std::nullopt;
    return data->text();
}

void Pasteboard::replaceWithText(const QString& text) {
    clipboard_.setText(text, QClipboard::Clipboard);
}

}  // namespace ov::kit
