#pragma once

#include <QString>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "kit/clipboard/pasteboard.hpp"

namespace ov::kit {

// Keeps the plain-text clipboard of two machines in step. It polls the local
// clipboard and reports each new local text to its owner, who sends it to
// the peer; text from the peer is written with apply() and never reported
// back, so nothing bounces between the machines. Texts over maxBytes are
// neither reported nor applied.
//
// Texts are compared in Unicode normalisation form C, so a precomposed and a
// decomposed accented letter count as the same text.
//
// Main thread only: the owner creates it, sets the callback, starts, stops
// and applies there, and the poll runs there.
class ClipboardSync {
public:
    // The largest text, in UTF-8 bytes, that is reported or applied.
    static constexpr qsizetype maxBytes = 1'000'000;
    static constexpr std::chrono::milliseconds pollInterval{500};

    // Watches and writes `clipboard`, which must outlive the synchroniser.
    // Whatever the clipboard holds now counts as seen. Starts nothing.
    explicit ClipboardSync(QClipboard& clipboard);

    ClipboardSync(const ClipboardSync&) = delete;
    ClipboardSync& operator=(const ClipboardSync&) = delete;

    // Called from the poll with each new local text.
    void setOnLocalChange(std::function<void(const QString&)> onLocalChange);

    // Polls every pollInterval from now on; what was copied before is not
    // reported. Starting again restarts the poll.
    void start();
    // Ends the polling; nothing else changes.
    void stop();

    // Writes text received from the peer to the clipboard, unless it is the
    // text last reported or applied or it is over maxBytes. Works whether or
    // not the synchroniser is started.
    void apply(const QString& remote);

private:
    void poll();
    bool isLastText(const QString& text) const;

    Pasteboard pasteboard_;
    std::int64_t lastChangeCount_;
    // The last text reported or applied, in either direction, in form C.
    std::optional<QString> lastText_;
    QTimer timer_;
    std::function<void(const QString&)> onLocalChange_;
};

}  // namespace ov::kit
