/*
 * Passes new clipboard text to a callback and writes the peer's text without echoing it. Two marks
 * decide what is new: the change count saves reading the clipboard when nothing happened, and the
 * last text catches the same text coming round again. poll() and apply() share both marks.
 */
#include "kit/clipboard/clipboard_sync.hpp"

#include <utility>

namespace ov::kit {

namespace {

QString comparable(const QString& text) {
    return text.normalized(QString::NormalizationForm_C);
}

bool overLimit(const QString& text) {
    return text.toUtf8().size() > ClipboardSync::maxBytes;
}

}  // namespace

ClipboardSync::ClipboardSync(QClipboard& clipboard)
    : pasteboard_(clipboard), lastChangeCount_(pasteboard_.changeCount()) {
    timer_.setInterval(pollInterval);
    QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
}

void ClipboardSync::setOnLocalChange(std::function<void(const QString&)> onLocalChange) {
    onLocalChange_ = std::move(onLocalChange);
}

void ClipboardSync::start() {
    lastChangeCount_ = pasteboard_.changeCount();
    timer_.start();
}

void ClipboardSync::stop() {
    timer_.stop();
}

void ClipboardSync::apply(const QString& remote) {
    if (overLimit(remote) || isLastText(remote)) return;
    lastText_ = comparable(remote);
    pasteboard_.replaceWithText(remote);
    // Counts this write as seen; if its signal comes only later, poll() reads the text and
    // isLastText() drops it.
    lastChangeCount_ = pasteboard_.changeCount();
}

void ClipboardSync::poll() {
    const std::int64_t changeCount = pasteboard_.changeCount();
    if (changeCount == lastChangeCount_) return;
    // Noted before the checks, so an image or a refused text is not read again at every poll.
    lastChangeCount_ = changeCount;

    const std::optional<QString> text = pasteboard_.plainText();
    if (!text || isLastText(*text) || overLimit(*text)) return;
    lastText_ = comparable(*text);
    if (onLocalChange_) onLocalChange_(*text);
}

bool ClipboardSync::isLastText(const QString& text) const {
    return lastText_ && *lastText_ == comparable(text);
}

}  // namespace ov::kit
