#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>

#include <optional>

// What the host service publishes to the rest of the application: its state,
// the request waiting for an answer and the notices of files.
namespace ov::app {

// The host's state as the menu bar, the home window and the panels show it.
struct HostState {
    enum class Kind { offline, starting, online, sharing };

    Kind kind = Kind::starting;
    // Why the host is offline ("Reconectando…", a failure's text).
    QString message;
    // While sharing: the viewer's label, and whether the connection is peer to peer.
    QString label;
    bool direct = false;

    static HostState offline(QString message) { return {Kind::offline, std::move(message), {}, false}; }
    static HostState starting() { return {}; }
    static HostState online() { return {Kind::online, {}, {}, false}; }
    static HostState sharing(QString label, bool direct) {
        return {Kind::sharing, {}, std::move(label), direct};
    }

    bool isSharing() const { return kind == Kind::sharing; }

    friend bool operator==(const HostState&, const HostState&) = default;
};

// A connection request waiting for the user's answer.
struct HostIncoming {
    // The engine's session id of the request.
    QString id;
    // How the engine named the requester (its user id).
    QString label;

    friend bool operator==(const HostIncoming&, const HostIncoming&) = default;
};

// The notice of files a viewer just sent to this computer.
struct ReceivedFiles {
    QString from;
    // The folder the files were written to, as an absolute path.
    QString folder;
    QStringList names;
    // The folder that showing the files tried to open, when nothing on this
    // desktop could.
    std::optional<QString> unopenedFolder;

    friend bool operator==(const ReceivedFiles&, const ReceivedFiles&) = default;
};

// The notice of a file a viewer sent that the disk of the files folder had
// no room for.
struct RefusedFile {
    QString from;
    // The free space that disk would need for it, in bytes.
    std::uint64_t roomNeeded = 0;

    friend bool operator==(const RefusedFile&, const RefusedFile&) = default;
};

// The notice of files a viewer just downloaded from this computer.
struct DownloadedFiles {
    QString by;
    QStringList names;

    friend bool operator==(const DownloadedFiles&, const DownloadedFiles&) = default;
};

}  // namespace ov::app

Q_DECLARE_METATYPE(ov::app::HostState)
