// Feeds arbitrary bytes, as an answer body, to every reader of the web
// service's answers and error bodies. Beyond not crashing, what one reader
// accepts another agrees with, and decoded base64url text survives a round
// trip.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QByteArray>
#include <QString>

#include "services/web/answers.hpp"
#include "services/web/base64url.hpp"
#include "services/web/failure.hpp"

using namespace ov::services;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray body =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    const auto user = api::readSignedInUser(body);
    if (user.ok() != api::readCurrentUser(body).has_value()) std::abort();
    (void)api::readDeviceList(body);
    (void)api::readWrappedDevice(body);
    (void)api::readWakeGrantAnswer(body);
    (void)api::readRegistrationAnswer(body);
    (void)api::readDeviceTokenAnswer(body);
    (void)api::readRelayAnswer(body);
    (void)api::readSessionGrantAnswer(body);
    const auto keys = api::readSigningKeys(body);
    if (keys.ok()) {
        for (const QByteArray& key : *keys) {
            if (key.size() != 32) std::abort();
        }
    }

    const Failure mapped = failure(size > 0 ? 400 + data[0] % 200 : 400, body);
    if (mapped.code.isEmpty() || mapped.message.isEmpty()) std::abort();

    const auto decoded = fromBase64URL(QString::fromUtf8(body));
    if (decoded && fromBase64URL(base64URL(*decoded)) != decoded) std::abort();
    return 0;
}
