#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace ov::services {

// Whether requests may go to this address: https anywhere, plain http only
// to this computer (a loopback address, or the name "localhost"), and never
// to port 0.
bool isAllowedServiceAddress(const QUrl& address);

// The address a server text names, read strictly; none when it is no
// address requests may go to.
std::optional<QUrl> serviceAddressFrom(const QString& text);

// Whether serviceAddressFrom refuses `text` for its port alone: the port it
// names is not one from 1 to 65535, and the same text without it would be
// taken.
bool isRefusedForItsPort(const QString& text);

// The one text under which an address is filed, whatever its spelling:
// scheme and host in lower case, the scheme's own port left out, an empty
// path written "/", everything else as the address holds it. A text that
// names no address with a host stays as it is. Different host names stay
// different, even where they name the same computer.
QString normalAddressText(const QString& text);

// Whether two addresses share their origin: scheme, host and port (the
// scheme's own port where none is written).
bool isSameOrigin(const QUrl& first, const QUrl& second);

// The base address with `relativePath` appended as further path segments: a
// "/" is put between them where the base path lacks one, every "/" of the
// relative path separates segments (a trailing one is kept), and characters
// that a path cannot hold are percent-encoded.
QUrl requestUrl(const QUrl& base, const QString& relativePath);

}  // namespace ov::services
