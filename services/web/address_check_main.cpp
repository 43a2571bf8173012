// orvane-address-check <text>: whether the program sends requests to the
// server address <text>, read as the program reads its "server" setting.
// Status 0 when it does, 1 when it does not, 2 when not given one text.
#include <QString>

#include <cstdio>

#include "services/web/service_address.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: orvane-address-check <address>\n", stderr);
        return 2;
    }
    return ov::services::serviceAddressFrom(QString::fromUtf8(argv[1])) ? 0 : 1;
}
