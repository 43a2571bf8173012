#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <cstdint>
#include <optional>

#include "bindings/records.hpp"

// The records a viewer session shows about files: listings of the host's
// shared folder, the progress of a transfer batch and the notices that follow.
namespace ov::app {

// Which way a batch of files goes: sent to the other computer, or downloaded from it.
enum class TransferDirection { upload, download };

// Progress of one running batch of files, sent or downloaded.
struct FileTransfer {
    QString name;
    // The file's position in the batch, from 0.
    qint64 index = 0;
    qint64 count = 0;
    // Bytes done and to do; `total` is 0 until the engine's first report.
    quint64 sent = 0;
    quint64 total = 0;

    bool operator==(const FileTransfer&) const = default;
};

// A short notice about an upload or the host's sound.
struct FileNotice {
    QString text;
    bool failed = false;

    bool operator==(const FileNotice&) const = default;
};

// The outcome of the last download batch and the folder that took it.
struct DownloadNotice {
    QString text;
    bool failed = false;
    QUrl folder;

    bool operator==(const DownloadNotice&) const = default;
};

// One entry of a listing of the host's shared folder. Lists and selections
// know an item by its name.
struct RemoteItem {
    QString name;
    bool dir = false;
    quint64 size = 0;
    // Absent when the host gave no date.
    std::optional<QDateTime> modified;

    bool operator==(const RemoteItem&) const = default;
};

// The item of an entry: a modification time of 0 is no date, any other the
// UTC time that many seconds after 1970.
RemoteItem remoteItem(const bindings::RemoteEntry& entry);

// Folders first, then by name as a file manager orders them (ignoring case,
// runs of digits by their value); items the rule does not order keep their order.
QList<RemoteItem> inListingOrder(QList<RemoteItem> items);

// Whether a name the host listed may be opened or downloaded: an empty
// name, "." and "..", and one with a "/" or a NUL would name something else
// than one entry of the folder shown. Such entries are shown, never used.
bool usableRemoteName(const QString& name);

// The remote path of `components`: joined by "/", "" for the shared folder.
QString remotePath(const QStringList& components);

}  // namespace ov::app
