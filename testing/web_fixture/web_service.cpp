/*
 * Finds the handler for a request in one route table and implements sign-in by one-time code, the
 * relay lookup and the public key set. handle() picks the route, builds a Call from the path's ID,
 * the JSON body and the bearer token, and runs the handler on it. sendCode stores a code that
 * signIn consumes in exchange for a bearer, and signedInUser turns that bearer back into a user
 * for later calls.
 */
#include <QByteArray>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QUrl>

#include "client/token/base64url.hpp"
#include "testing/web_fixture/web_service_call.hpp"

namespace ov::testing {
namespace {

// Splits before any percent-decoding, so an encoded slash stays inside its segment:
// "/api/v1/devices/a%2Fb/wake?x=1" gives "api", "v1", "devices", "a%2Fb", "wake". A trailing slash
// adds an empty last segment, and the path then no longer matches the route without it.
QList<QByteArray> segmentsOf(const QByteArray& target) {
    QByteArray path = target.left(target.indexOf('?') < 0 ? target.size() : target.indexOf('?'));
    if (path.startsWith('/')) path.remove(0, 1);
    return path.split('/');
}

// The "{id}" of `pattern` when `segments` match it.
std::optional<QString> match(const QString& pattern, const QList<QByteArray>& segments) {
    // A pattern without "{id}" matches with an empty string, so callers must test whether the
    // optional is set, not whether the text is empty. An empty segment in the place of "{id}" is
    // no match.
    const QStringList parts = pattern.split(QLatin1Char('/'));
    if (parts.size() != segments.size()) return std::nullopt;
    QString id;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString segment = QUrl::fromPercentEncoding(segments[i]);
        if (parts[i] == QLatin1String("{id}")) {
            if (segment.isEmpty()) return std::nullopt;
            id = segment;
        } else if (parts[i] != segment) {
            return std::nullopt;
        }
    }
    return id;
}

}  // namespace

// A missing member and one of another type both give nothing, while an empty string is returned as
// it is; handlers that need more must check for it themselves.
std::optional<QString> WebService::Call::text(const char* key) const {
    const QJsonValue value = body.value(QLatin1String(key));
    if (!value.isString()) return std::nullopt;
    return value.toString();
}

HttpResponse jsonAnswer(int status, const QJsonObject& body) {
    return {status, {}, QJsonDocument(body).toJson(QJsonDocument::Compact)};
}

HttpResponse errorAnswer(int status, const char* code, const QString& message) {
    return jsonAnswer(status,
                      {{QLatin1String("code"), QLatin1String(code)}, {QLatin1String("message"), message}});
}

HttpResponse unauthorized() {
    return errorAnswer(401, "UNAUTHORIZED", QStringLiteral("Unauthorized"));
}

HttpResponse notFound(const QString& what) {
    return errorAnswer(404, "NOT_FOUND", what + QStringLiteral(" not found"));
}

HttpResponse badRequest(const QString& what) {
    return errorAnswer(400, "BAD_REQUEST", what);
}

QString randomHex(int bytes) {
    // Rounds up to whole 32-bit words and uses only the first `bytes` bytes: 10 bytes take 3
    // words, 12 bytes, and give 20 hex digits.
    QList<quint32> words((bytes + 3) / 4);
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(words.constData()), bytes).toHex());
}

// Gives nothing unless the text decodes to exactly 32 bytes, so callers need not check the length
// again.
std::optional<std::array<std::uint8_t, 32>> key32(const QString& text) {
    const QByteArray ascii = text.toLatin1();
    const auto bytes = client::base64url_decode({ascii.constData(), static_cast<std::size_t>(ascii.size())});
    if (!bytes.ok() || bytes->size() != 32) return std::nullopt;
    std::array<std::uint8_t, 32> key;
    std::copy(bytes->begin(), bytes->end(), key.begin());
    return key;
}

// The first entry that fits both method and path wins, so a pattern with a fixed segment must
// stand before one with "{id}" in that place if both share a method and length. routeOf and handle
// both walk this table with the same test and therefore agree on the route.
const QList<WebService::Route>& WebService::routes() {
    static const QList<Route> table{
        {"POST", "api/auth/email-otp/send-verification-otp", &WebService::sendCode},
        {"POST", "api/auth/sign-in/email-otp", &WebService::signIn},
        {"GET", "api/auth/get-session", &WebService::currentSession},
        {"POST", "api/auth/sign-out", &WebService::signOut},
        {"GET", "api/v1/devices", &WebService::listDevices},
        {"POST", "api/v1/devices", &WebService::registerDevice},
        {"POST", "api/v1/devices/claim", &WebService::claimDevice},
        {"PATCH", "api/v1/devices/{id}", &WebService::renameDevice},
        {"POST", "api/v1/devices/{id}/wake", &WebService::wakeDevice},
        {"POST", "api/v1/devices/{id}/token", &WebService::accountDeviceToken},
        {"POST", "api/v1/sessions", &WebService::startSession},
        {"POST", "api/v1/sessions/{id}/heartbeat", &WebService::sessionHeartbeat},
        {"POST", "api/v1/sessions/{id}/end", &WebService::endSession},
        {"POST", "api/v1/anon/devices", &WebService::registerAnonymous},
        {"POST", "api/v1/anon/devices/{id}/token", &WebService::anonymousDeviceToken},
        {"POST", "api/v1/anon/devices/{id}/heartbeat", &WebService::anonymousHeartbeat},
        {"POST", "api/v1/anon/sessions", &WebService::anonymousSession},
        {"POST", "api/v1/anon/sessions/{id}/heartbeat", &WebService::anonymousSessionHeartbeat},
        {"POST", "api/v1/anon/sessions/{id}/end", &WebService::anonymousEndSession},
        {"GET", "api/v1/relay", &WebService::relay},
        {"GET", ".well-known/jwks.json", &WebService::keySet},
    };
    return table;
}

WebService::WebService(std::span<const std::uint8_t, 32> signing_seed, Clock clock)
    : minter_(signing_seed), clock_(std::move(clock)) {}

// Returns the pattern as the table writes it, not the path as sent, so that requests for different
// IDs share one name: "/api/v1/devices/7/wake" gives "api/v1/devices/{id}/wake".
std::optional<QString> WebService::routeOf(const QByteArray& method, const QByteArray& target) {
    const auto segments = segmentsOf(target);
    for (const Route& route : routes()) {
        if (method == route.method && match(QLatin1String(route.pattern), segments)) {
            return QLatin1String(route.pattern);
        }
    }
    return std::nullopt;
}

bool WebService::isRoute(const QByteArray& method, const QString& pattern) {
    return std::any_of(routes().begin(), routes().end(), [&](const Route& route) {
        return method == route.method && pattern == QLatin1String(route.pattern);
    });
}

HttpResponse WebService::handle(const HttpRequest& request) {
    const auto segments = segmentsOf(request.target);
    for (const Route& route : routes()) {
        if (request.method != route.method) continue;
        const auto id = match(QLatin1String(route.pattern), segments);
        if (!id) continue;
        // A body that is not a JSON object becomes an empty one, so handlers see missing members
        // rather than a parse error.
        Call call{request, *id, QJsonDocument::fromJson(request.body).object(), std::nullopt};
        const QByteArray authorization = request.header("authorization").value_or(QByteArray());
        // The 7 is the length of "Bearer ". Under any other scheme the bearer stays unset, and the
        // handler decides whether that matters.
        if (authorization.startsWith("Bearer ")) call.bearer = QString::fromUtf8(authorization.mid(7));
        return (this->*route.handler)(call);
    }
    // A known path with the wrong method ends here too, with 404 rather than 405.
    return notFound(QStringLiteral("route"));
}

// One-time codes and sign-in.

std::optional<QString> WebService::codeFor(const QString& email) const {
    const auto code = codes_.constFind(email);
    if (code == codes_.cend() || code->expires < clock_()) return std::nullopt;
    return code->code;
}

HttpResponse WebService::sendCode(const Call& call) {
    const auto email = call.text("email");
    if (!email || !email->contains(QLatin1Char('@'))) return badRequest(QStringLiteral("email"));
    // Draws from 0 to 999999 and pads to six digits, so 42 becomes "000042".
    const QString code =
        QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(1'000'000), 6, 10, QLatin1Char('0'));
    // A second request for the same address replaces the earlier code and starts its failure count
    // again from 0.
    codes_.insert(*email, Code{code, clock_() + code_lifetime_seconds, 0});
    // Called after the code is stored, so the listener can already sign in with it.
    if (onCodeSent_) onCodeSent_(*email, code);
    return jsonAnswer(200, {{QLatin1String("success"), true}});
}

HttpResponse WebService::signIn(const Call& call) {
    const auto email = call.text("email");
    const auto otp = call.text("otp");
    if (!email || !otp) return badRequest(QStringLiteral("email and otp"));
    const auto code = codes_.find(*email);
    if (code == codes_.end()) return errorAnswer(400, "INVALID_OTP", QStringLiteral("invalid otp"));
    // Expiry is checked before the code itself, so a late try gets OTP_EXPIRED even with the right
    // digits, and does not count as a failure.
    if (code->expires < clock_()) {
        codes_.erase(code);
        return errorAnswer(400, "OTP_EXPIRED", QStringLiteral("otp expired"));
    }
    if (code->code != *otp) {
        // The try that reaches code_attempts erases the code: with a limit of 3, two wrong tries
        // get 400 and the third gets 403. After that even the right code is refused as INVALID_OTP
        // until a new one is sent.
        if (++code->failures < code_attempts)
            return errorAnswer(400, "INVALID_OTP", QStringLiteral("invalid otp"));
        codes_.erase(code);
        return errorAnswer(403, "TOO_MANY_ATTEMPTS", QStringLiteral("too many attempts"));
    }
    // A code works once; the iterator must not be used past this point.
    codes_.erase(code);
    auto user = usersByEmail_.find(*email);
    // The first sign-in of an address creates its user, named after the part before the '@'. Later
    // ones find the same user and so keep the ID.
    if (user == usersByEmail_.end()) {
        user = usersByEmail_.insert(*email, User{QStringLiteral("user-") + randomHex(8),
                                                 email->section(QLatin1Char('@'), 0, 0), *email});
    }
    const QString bearer = randomHex(32);
    // Each sign-in adds a bearer and leaves the user's earlier ones valid, so several clients can
    // be signed in at once.
    userIdsByBearer_.insert(bearer, user->id);
    HttpResponse answer =
        jsonAnswer(200, {{QLatin1String("user"), QJsonObject{{QLatin1String("id"), user->id},
                                                             {QLatin1String("name"), user->name},
                                                             {QLatin1String("email"), user->email}}}});
    // The bearer travels only in this header, not in the body, so a client has to read it from
    // there.
    answer.headers.append({"set-auth-token", bearer.toLatin1()});
    return answer;
}

// Goes from bearer to user ID to user; the second step is a scan because the users are keyed by
// email. The pointer leads into usersByEmail_, so do not keep it across a change to that map. Null
// means that no bearer was sent or that it is unknown or signed out.
const WebService::User* WebService::signedInUser(const Call& call) const {
    if (!call.bearer) return nullptr;
    const auto id = userIdsByBearer_.constFind(*call.bearer);
    if (id == userIdsByBearer_.cend()) return nullptr;
    for (const User& user : usersByEmail_) {
        if (user.id == *id) return &user;
    }
    return nullptr;
}

HttpResponse WebService::currentSession(const Call& call) {
    const User* user = signedInUser(call);
    // Having no session is not an error here: the answer is 200 with a bare JSON null, which
    // jsonAnswer cannot write because it takes an object.
    if (!user) return {200, {}, QByteArrayLiteral("null")};
    return jsonAnswer(200, {{QLatin1String("user"), QJsonObject{{QLatin1String("id"), user->id},
                                                                {QLatin1String("name"), user->name},
                                                                {QLatin1String("email"), user->email}}}});
}

HttpResponse WebService::signOut(const Call& call) {
    // Ends only the sign-in this bearer stands for. An unknown or missing bearer succeeds as well,
    // so signing out twice does no harm.
    if (call.bearer) userIdsByBearer_.remove(*call.bearer);
    return jsonAnswer(200, {{QLatin1String("success"), true}});
}

// Public routes.

HttpResponse WebService::relay(const Call&) {
    if (!relay_) return errorAnswer(503, "NO_RELAY", QStringLiteral("no relay configured"));
    return jsonAnswer(200, {{QLatin1String("host"), relay_->host},
                            {QLatin1String("port"), relay_->port},
                            {QLatin1String("certSha256"), relay_->certSha256}});
}

HttpResponse WebService::keySet(const Call&) {
    // The public half of the key that minter_ signs with, as a JWK: "x" is the raw 32-byte key in
    // Base64url. The same seed gives the same set on every run.
    const QJsonObject key{
        {QLatin1String("kty"), QLatin1String("OKP")},
        {QLatin1String("crv"), QLatin1String("Ed25519")},
        {QLatin1String("x"), QString::fromStdString(client::base64url_encode(minter_.public_key()))},
        {QLatin1String("alg"), QLatin1String("EdDSA")},
        {QLatin1String("use"), QLatin1String("sig")},
        {QLatin1String("kid"), QLatin1String("fixture")},
    };
    return jsonAnswer(200, {{QLatin1String("keys"), QJsonArray{key}}});
}

}  // namespace ov::testing
