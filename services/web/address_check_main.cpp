// orvane-address-check <text>: whether the program sends requests to the
// server address <text>, read as the program reads its "server" setting.
// Status 0 when it does; when it does not, 4 where only the port stands in
// the way (it is not one from 1 to 65535), 3 otherwise; 2 when not given
// one text. Other statuses are failures of the check itself.
#include <QString>

#include <cstdio>

#include "services/web/service_address.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: orvane-address-check <address>\n", stderr);
        return 2;
    }
    const QString text = QString::fromUtf8(argv[1]);
    if (ov::services::serviceAddressFrom(text)) return 0;
    return ov::services::isRefusedForItsPort(text) ? 4 : 3;
}
