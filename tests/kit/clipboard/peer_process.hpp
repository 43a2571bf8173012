#pragma once

#include <QProcess>
#include <QString>

#include <optional>

#include "testing/process/sanitizer_reports.hpp"

namespace ov::kit::testing {

// Drives the clipboard peer program (another program on the same display).
// Every call waits for the peer's answer while running this process's event
// loop, so that this process can serve the clipboard when the peer reads it.
// The peer ends with the object; in a sanitizer build, what the sanitizer
// found in it fails the running test then.
class PeerProcess {
public:
    // Starts the peer and waits until it is on the display; `error` says
    // why when it could not.
    bool start(QString& error);
    ~PeerProcess();

    // Puts `text` on the clipboard, as a user copying in another program.
    bool copy(const QString& text);
    // Puts an image on the clipboard.
    bool copyImage();
    // The clipboard's text as the peer reads it; nothing when it holds none
    // or the peer did not answer.
    std::optional<QString> read();

private:
    // Waits for the next answer line; then for `count` more bytes.
    std::optional<QByteArray> answer();
    std::optional<QByteArray> waitForBytes(qsizetype count);

    const ov::testing::SanitizerReports reports_;
    QProcess process_;
    QByteArray received_;
};

}  // namespace ov::kit::testing
