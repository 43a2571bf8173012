#include "services/web/service_address.hpp"

#include <QHostAddress>

namespace ov::services {

namespace {

// The port a scheme's requests go to where the address names none; -1 for
// a scheme without one.
int defaultPort(const QUrl& address) {
    const QString scheme = address.scheme().toLower();
    if (scheme == QLatin1String("https")) return 443;
    if (scheme == QLatin1String("http")) return 80;
    return -1;
}

}  // namespace

bool isAllowedServiceAddress(const QUrl& address) {
    if (!address.isValid() || address.host().isEmpty()) return false;
    // Port 0 is no port a server can listen on: nobody answers there.
    if (address.port() == 0) return false;
    const QString scheme = address.scheme().toLower();
    if (scheme == QLatin1String("https")) return true;
    if (scheme != QLatin1String("http")) return false;
    const QString host = address.host();
    return host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
           QHostAddress(host).isLoopback();
}

std::optional<QUrl> serviceAddressFrom(const QString& text) {
    QUrl address(text, QUrl::StrictMode);
    if (!isAllowedServiceAddress(address)) return std::nullopt;
    return address;
}

QString normalAddressText(const QString& text) {
    QUrl address(text, QUrl::StrictMode);
    if (!address.isValid() || address.host().isEmpty()) return text;
    // Scheme and host come out of the parse in lower case.
    if (address.port() == defaultPort(address)) address.setPort(-1);
    if (address.path().isEmpty()) address.setPath(QStringLiteral("/"));
    return address.toString(QUrl::FullyEncoded);
}

bool isSameOrigin(const QUrl& first, const QUrl& second) {
    return first.scheme().compare(second.scheme(), Qt::CaseInsensitive) == 0 &&
           first.host().compare(second.host(), Qt::CaseInsensitive) == 0 &&
           first.port(defaultPort(first)) == second.port(defaultPort(second));
}

QUrl requestUrl(const QUrl& base, const QString& relativePath) {
    // Every character a path segment may hold as it stands, and "/".
    static const QByteArray keep = QByteArrayLiteral("/!$&'()*+,;=:@");
    QString path = base.path(QUrl::FullyEncoded);
    if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
    path += QString::fromLatin1(QUrl::toPercentEncoding(relativePath, keep));
    QUrl url = base;
    url.setPath(path, QUrl::TolerantMode);
    return url;
}

}  // namespace ov::services
