#include "services/web/service_address.hpp"

#include <QHostAddress>
#include <QStringView>

#include <algorithm>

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

// Where a text's port lies: from its ":" to the end of the authority.
struct PortSpan {
    qsizetype colon;
    qsizetype end;
};

// The characters after the last ":" of the authority of `text`, past an
// IPv6 host's "]" and a user's "@"; nothing when it holds no such ":".
std::optional<PortSpan> portSpanOf(const QString& text) {
    const qsizetype schemeEnd = text.indexOf(QLatin1String("://"));
    if (schemeEnd < 0) return std::nullopt;
    const qsizetype start = schemeEnd + 3;
    qsizetype end = text.size();
    for (const QChar delimiter : {u'/', u'?', u'#'}) {
        const qsizetype at = text.indexOf(delimiter, start);
        if (at >= 0) end = std::min(end, at);
    }
    const QStringView authority = QStringView(text).mid(start, end - start);
    const qsizetype colon = authority.lastIndexOf(u':');
    if (colon < 0 || authority.lastIndexOf(u']') > colon || authority.lastIndexOf(u'@') > colon)
        return std::nullopt;
    return PortSpan{start + colon, end};
}

}  // namespace

bool isRefusedForItsPort(const QString& text) {
    const auto span = portSpanOf(text);
    if (!span) return false;
    QStringView digits = QStringView(text).mid(span->colon + 1, span->end - span->colon - 1);
    if (digits.isEmpty() ||
        !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return false;
    while (digits.size() > 1 && digits.front() == u'0') digits = digits.mid(1);
    // Six digits or more are past 65535 whatever they are.
    if (digits.size() <= 5 && digits.toUInt() >= 1 && digits.toUInt() <= 65535) return false;
    const QString withoutPort = text.left(span->colon) + text.mid(span->end);
    return serviceAddressFrom(withoutPort).has_value();
}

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
