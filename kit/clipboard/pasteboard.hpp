#pragma once

#include <QClipboard>
#include <QMetaObject>
#include <QString>

#include <cstdint>
#include <optional>

namespace ov::kit {

// The system clipboard (X11's CLIPBOARD selection) as the clipboard
// synchroniser needs it: its plain text and a count that moves on every
// change. X11 keeps no such count, so this layer keeps its own: it starts at
// 0 and moves whenever Qt reports that the clipboard changed, whoever changed
// it, this process included. Main thread only.
class Pasteboard {
public:
    explicit Pasteboard(QClipboard& clipboard);
    ~Pasteboard();

    Pasteboard(const Pasteboard&) = delete;
    Pasteboard& operator=(const Pasteboard&) = delete;

    std::int64_t changeCount() const { return changeCount_; }

    // The clipboard's plain text; nothing when it holds none (an image,
    // files, nothing at all). Asks the clipboard's owner, which may be
    // another program, so it is read only when the count has moved.
    std::optional<QString> plainText() const;

    // Replaces whatever the clipboard holds with `text` as plain text.
    void replaceWithText(const QString& text);

private:
    QClipboard& clipboard_;
    std::int64_t changeCount_ = 0;
    QMetaObject::Connection changed_;
};

}  // namespace ov::kit
