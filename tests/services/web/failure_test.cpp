/*
 * Checks the web helpers that need no network: turning a status and body into a Failure,
 * base64url, the rules for service addresses, and the building of request URLs. Nearly every test
 * is a table whose rows pair an input with the exact result, and a loop that prints the input when
 * a row fails. Many rows differ from a neighbour in one detail, so the rows together spell out the
 * rule.
 */
#include "services/web/failure.hpp"

#include <gtest/gtest.h>

#include "services/web/base64url.hpp"
#include "services/web/service_address.hpp"

namespace ov::services {
namespace {

// A code or message inside "error" wins over one at the top level, and each is looked up on its
// own: a nested "X" goes with the outer "n" when the nested message is missing. A null "error"
// counts as absent. A wrong type, such as the code 5, spoils the whole body, so even a good
// message is dropped for "Error 400".
TEST(FailureMapping, StatusAndErrorBodies) {
    const struct {
        qint64 status;
        const char* body;
        // The status, the code and the user's text. Status 429 sets the text before any code does;
        // known codes come next and are case-sensitive, so "invalid_otp" keeps the server's "m". A
        // 401 speaks of an expired session only with the code UNAUTHORIZED.
        Failure expected;
    } cases[] = {
        {404, "", {404, "HTTP_404", "Error 404"}},
        {400, R"({"error":{"code":"X","message":"m"},"code":"Y","message":"n"})", {400, "X", "m"}},
        {400, R"({"error":{"code":"X"},"message":"n"})", {400, "X", "n"}},
        {400, R"({"error":null,"code":"Y"})", {400, "Y", "Error 400"}},
        {400, R"({"error":"bad request","code":"X"})", {400, "HTTP_400", "Error 400"}},
        {400, R"({"code":5,"message":"m"})", {400, "HTTP_400", "Error 400"}},
        {400, R"({"error":{"code":["X"]},"message":"m"})", {400, "HTTP_400", "Error 400"}},
        {400, R"(["code","X"])", {400, "HTTP_400", "Error 400"}},
        {400,
         R"({"code":"INVALID_OTP","message":"otp mismatch"})",
         {400, "INVALID_OTP", "El código no es correcto"}},
        {400, R"({"code":"OTP_EXPIRED"})", {400, "OTP_EXPIRED", "El código ha caducado; pide otro"}},
        {403,
         R"({"error":{"code":"TOO_MANY_ATTEMPTS","message":"x"}})",
         {403, "TOO_MANY_ATTEMPTS", "Demasiados intentos; pide un código nuevo"}},
        {400, R"({"code":"invalid_otp","message":"m"})", {400, "invalid_otp", "m"}},
        {429, R"({"code":"INVALID_OTP"})", {429, "INVALID_OTP", "Demasiadas peticiones; espera un momento"}},
        {429, "not json", {429, "HTTP_429", "Demasiadas peticiones; espera un momento"}},
        {401,
         R"({"code":"UNAUTHORIZED","message":"x"})",
         {401, "UNAUTHORIZED", "Tu sesión ha caducado; vuelve a entrar"}},
        {401, R"({"code":"unauthorized"})", {401, "unauthorized", "Error 401"}},
        {401, "", {401, "HTTP_401", "Error 401"}},
        {401, R"({"code":"INVALID_OTP"})", {401, "INVALID_OTP", "El código no es correcto"}},
        {500, R"({"message":"boom"})", {500, "HTTP_500", "boom"}},
        {300, "", {300, "HTTP_300", "Error 300"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(failure(c.status, c.body), c.expected) << c.status << " " << c.body;
    }
}

TEST(FailureText, IsTheMessageWhenNoTranslationExists) {
    // Neither 418 nor "X" has a text of its own, so the message comes through unchanged.
    EXPECT_EQ(Failure({418, "X", "Mensaje sin traducción"}).userText(),
              QStringLiteral("Mensaje sin traducción"));
    EXPECT_EQ(userText(ApiError(offlineFailure())),
              QStringLiteral("No hay conexión con Orvane. Revisa tu conexión a internet."));
}

TEST(Base64URL, Encodes) {
    // The bits of FB FF split into 62, 63 and, filled up with two zero bits, 60: "-", "_" and "8".
    // The first two are where this alphabet differs from plain base64.
    EXPECT_EQ(base64URL(QByteArray("\xfb\xff", 2)), QStringLiteral("-_8"));
    EXPECT_EQ(base64URL(QByteArray()), QString());
    // 32 bytes are 256 bits, which need 43 characters of six bits; a 44th would be padding, which
    // is left out.
    EXPECT_EQ(base64URL(QByteArray(32, '\x01')).size(), 43);
}

TEST(Base64URL, DecodesStrictlyWithOrWithoutPadding) {
    const struct {
        const char* text;
        // Empty text decodes to empty bytes, which is a success and not the same as no value. Both
        // alphabets are accepted, but spaces, newlines, misplaced or surplus "=" and a lone "A",
        // whose six bits make no byte, are refused.
        std::optional<QByteArray> bytes;
    } cases[] = {
        {"-_8", QByteArray("\xfb\xff", 2)},
        {"-_8=", QByteArray("\xfb\xff", 2)},
        {"+/8=", QByteArray("\xfb\xff", 2)},
        {"", QByteArray()},
        {"AQID", QByteArray("\x01\x02\x03", 3)},
        {"A", std::nullopt},
        {"a b", std::nullopt},
        {"AQ\nID", std::nullopt},
        {"AQ=D", std::nullopt},
        {"AQ===", std::nullopt},
        {"AQ*D", std::nullopt},
        {"AQIDé", std::nullopt},
    };
    for (const auto& c : cases) {
        // Read as UTF-8 so that "é" arrives as one character outside the alphabet.
        EXPECT_EQ(fromBase64URL(QString::fromUtf8(c.text)), c.bytes) << c.text;
    }
}

// Plain http is allowed for localhost in any letter case, for addresses beginning with 127 and for
// ::1. Private network addresses are other computers and are refused, as is "localhost.example",
// which merely starts like the local name. Other schemes are refused even for this computer.
TEST(ServiceAddress, HttpsAnywhereHttpOnlyToThisComputer) {
    const struct {
        const char* address;
        bool allowed;
    } cases[] = {
        {"https://orvane.example", true},
        {"HTTPS://orvane.example/x", true},
        {"http://127.0.0.1:8080/", true},
        {"http://127.9.9.9/", true},
        {"http://[::1]:80/", true},
        {"http://localhost:1/", true},
        {"http://LocalHost/", true},
        {"http://orvane.example/", false},
        {"http://10.0.0.1/", false},
        {"http://192.168.1.2/", false},
        {"http://[::2]/", false},
        {"ftp://127.0.0.1/", false},
        {"file:///etc/passwd", false},
        {"http://localhost.example/", false},
        {"not a url", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isAllowedServiceAddress(QUrl(QString::fromLatin1(c.address))), c.allowed) << c.address;
    }
}

TEST(ServiceAddress, AServerTextIsReadStrictly) {
    const struct {
        const char* text;
        // Whether the text names a usable address: it needs an explicit scheme and a host, must
        // contain no raw space, and must pass the http rule above. "localhost:8080" fails because
        // what stands before the colon reads as a scheme.
        bool named;
    } cases[] = {
        {"https://orvane.example/api/", true},
        {"http://127.0.0.1:8080", true},
        {"127.0.0.1:8080", false},
        {"localhost:8080", false},
        {"orvane.example", false},
        {"//orvane.example/", false},
        {"https://", false},
        {"https://orvane.example/a b", false},
        {"http://remote.example", false},
        {"", false},
    };
    for (const auto& c : cases) {
        const std::optional<QUrl> address = serviceAddressFrom(QString::fromLatin1(c.text));
        EXPECT_EQ(address.has_value(), c.named) << c.text;
        if (address) {
            // An accepted text gives the same URL as plain parsing; the strict reading only
            // refuses and does not rewrite.
            EXPECT_EQ(*address, QUrl(QString::fromLatin1(c.text)));
        }
    }
}

// Scheme and host become lower case, an empty path becomes "/", and a port is dropped only when it
// is the default of its own scheme: 80 goes for http but stays for https. The path keeps its case,
// since "/API/" and "/api/" may differ on a server.
TEST(ServiceAddress, EverySpellingOfOneAddressHasOneNormalText) {
    const struct {
        const char* text;
        const char* normal;
    } cases[] = {
        {"http://localhost:40867/", "http://localhost:40867/"},
        {"http://localhost:40867", "http://localhost:40867/"},
        {"HTTP://LocalHost:40867", "http://localhost:40867/"},
        {"http://localhost:80", "http://localhost/"},
        {"http://localhost:443/", "http://localhost:443/"},
        {"https://Orvane.Example:443", "https://orvane.example/"},
        {"HTTPS://orvane.example/API/", "https://orvane.example/API/"},
        {"https://orvane.example:80/", "https://orvane.example:80/"},
        {"https://orvane.example?x=1", "https://orvane.example/?x=1"},
        {"https://BÜCHER.example", "https://xn--bcher-kva.example/"},
        {"http://[0:0:0:0:0:0:0:1]:8080", "http://[::1]:8080/"},
        // Another host name is another server, even for this computer.
        {"http://127.0.0.1:40867", "http://127.0.0.1:40867/"},
        // Texts that name no address are filed as they are.
        {"localhost:8080", "localhost:8080"},
        {"https://orvane.example/a b", "https://orvane.example/a b"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(normalAddressText(QString::fromUtf8(c.text)), QString::fromUtf8(c.normal)) << c.text;
    }
}

TEST(ServiceAddress, AnOriginIsSchemeHostAndPort) {
    const struct {
        const char* first;
        const char* second;
        bool same;
    } cases[] = {
        {"https://orvane.example/api/v1/relay", "https://ORVANE.example:443/otra", true},
        {"http://127.0.0.1/a", "http://127.0.0.1:80/b", true},
        {"http://127.0.0.1:8080/", "http://127.0.0.1:8081/", false},
        {"https://orvane.example/", "http://orvane.example:443/", false},
        {"https://orvane.example/", "https://cdn.orvane.example/", false},
        {"http://localhost:8080/", "http://127.0.0.1:8080/", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isSameOrigin(QUrl(QString::fromLatin1(c.first)), QUrl(QString::fromLatin1(c.second))),
                  c.same)
            << c.first << " " << c.second;
    }
}

// Base and path are joined with one slash whether or not the base ends in one, and a slash at the
// end of the path is kept. A slash inside the path still separates segments, while "?", "#" and
// "%" are escaped as data: "a?b#c%d" becomes "a%3Fb%23c%25d".
TEST(RequestPath, AppendsSegmentsToTheBasePath) {
    const struct {
        const char* base;
        const char* path;
        const char* encodedPath;
    } cases[] = {
        {"https://h", "api/v1/devices", "/api/v1/devices"},
        {"https://h/", "api/v1/devices", "/api/v1/devices"},
        {"https://h/x", "api/v1/devices", "/x/api/v1/devices"},
        {"https://h/x/", "api/v1/devices/", "/x/api/v1/devices/"},
        {"https://h", "api/v1/devices/a b/wake", "/api/v1/devices/a%20b/wake"},
        {"https://h", "api/v1/devices/a/b/wake", "/api/v1/devices/a/b/wake"},
        {"https://h", "api/v1/devices/a?b#c%d", "/api/v1/devices/a%3Fb%23c%25d"},
        {"https://h", "api/v1/devices/ñ", "/api/v1/devices/%C3%B1"},
    };
    for (const auto& c : cases) {
        const QUrl url = requestUrl(QUrl(QString::fromLatin1(c.base)), QString::fromUtf8(c.path));
        // The fully encoded form is compared because a decoded path would hide whether a character
        // was escaped.
        EXPECT_EQ(url.path(QUrl::FullyEncoded).toStdString(), c.encodedPath) << c.base << " + " << c.path;
        // An unescaped "?" or "#" would have cut the path short and shown up here.
        EXPECT_FALSE(url.hasQuery());
        EXPECT_FALSE(url.hasFragment());
    }
}

}  // namespace
}  // namespace ov::services
