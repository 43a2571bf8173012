// Prints what the keychain holds for a service and an account:
// "found <hex>", "no item" or "unavailable".
#include <QString>

#include <cstdio>

#include "services/keychain/secret_service_keychain.hpp"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: keychain_probe SERVICE ACCOUNT\n");
        return 2;
    }
    ov::services::SecretServiceKeychain keychain;
    const auto read = keychain.read(QString::fromUtf8(argv[1]), QString::fromUtf8(argv[2]));
    if (read.isFound()) {
        std::printf("found %s\n", read.value().toHex().constData());
    } else if (read.isNoItem()) {
        std::printf("no item\n");
    } else {
        std::printf("unavailable\n");
    }
    return 0;
}
