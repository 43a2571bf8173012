// orvane-test-web: the local web-service fixture as a program, so that two
// Orvane instances can meet on one machine together with orvane-test-server.
//
//   orvane-test-web [--devices <file>] <port, 0 for any> <key file>
//                   [<relay host> <relay port> <relay fingerprint>]
//
// The key file holds the Ed25519 seed of the token-signing key as 64 hex
// digits. With --devices, the anonymous devices are kept in that file, so
// that computers keep their numbers when the program is started again. The first line printed is the
// service's address, the second the signing public key as 64 hex digits (orvane-test-server's key file); then
// a line for every sign-in code sent. It serves 127.0.0.1 only and runs until SIGINT or SIGTERM,
// then ends normally with status 0.
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <array>
#include <cstdio>
#include <iostream>
#include <optional>

#include "testing/web_fixture/web_fixture.hpp"

namespace {

int fail(const QString& text) {
    std::cerr << "orvane-test-web: " << text.toStdString() << "\n";
    return 1;
}

std::optional<quint16> parsePort(const QString& text) {
    bool ok = false;
    const uint port = text.toUInt(&ok);
    if (!ok || port > 65535) return std::nullopt;
    return static_cast<quint16>(port);
}

std::optional<std::array<std::uint8_t, 32>> readSeed(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray hex = file.read(4096).trimmed();
    const QByteArray bytes = QByteArray::fromHex(hex);
    if (hex.size() != 64 || bytes.size() != 32 || bytes.toHex() != hex.toLower()) return std::nullopt;
    std::array<std::uint8_t, 32> seed;
    std::copy(bytes.begin(), bytes.end(), seed.begin());
    return seed;
}

// SIGINT and SIGTERM, which would otherwise end the program at once, past
// its objects' destructors and the checks made at a program's end: blocked
// from the start in every thread, and read on the main thread only.
class StopSignals {
public:
    StopSignals() {
        sigset_t stopping;
        sigemptyset(&stopping);
        sigaddset(&stopping, SIGINT);
        sigaddset(&stopping, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &stopping, nullptr);
        fd_ = signalfd(-1, &stopping, SFD_CLOEXEC | SFD_NONBLOCK);
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;
    ~StopSignals() {
        notifier_.reset();
        ::close(fd_);
    }

    // Quits `app` when one arrives.
    void quit(QCoreApplication& app) {
        notifier_.emplace(fd_, QSocketNotifier::Read);
        QObject::connect(&*notifier_, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    }

private:
    int fd_ = -1;
    std::optional<QSocketNotifier> notifier_;
};

}  // namespace

int main(int argc, char** argv) {
    StopSignals stopSignals;
    QCoreApplication app(argc, argv);
    stopSignals.quit(app);
    QStringList args = app.arguments();
    QString devicesFile;
    if (args.size() > 2 && args[1] == u"--devices") {
        devicesFile = args[2];
        args.remove(1, 2);
    }
    if (args.size() != 3 && args.size() != 6) {
        return fail(
            QStringLiteral("usage: orvane-test-web [--devices <file>] <port> <key file> "
                           "[<relay host> <relay port> <relay fingerprint>]"));
    }
    const auto port = parsePort(args[1]);
    if (!port) return fail(QStringLiteral("not a port: ") + args[1]);
    const auto seed = readSeed(args[2]);
    if (!seed) return fail(QStringLiteral("the key file must hold 64 hex digits: ") + args[2]);

    ov::testing::WebFixture::Options options{.signingSeed = *seed, .port = *port, .relay = std::nullopt};
    if (args.size() == 6) {
        const auto relayPort = parsePort(args[4]);
        if (!relayPort) return fail(QStringLiteral("not a relay port: ") + args[4]);
        options.relay = ov::testing::RelayAddress{args[3], *relayPort, args[5]};
    }
    ov::testing::WebFixture fixture(std::move(options));
    if (!devicesFile.isEmpty() && !fixture.service().keepAnonymousDevicesIn(devicesFile)) {
        return fail(QStringLiteral("the devices file holds no list of devices: ") + devicesFile);
    }
    if (!fixture.listening()) return fail(QStringLiteral("cannot listen on 127.0.0.1 port ") + args[1]);
    fixture.service().onCodeSent([](const QString& email, const QString& code) {
        std::cout << "code for " << email.toStdString() << ": " << code.toStdString() << std::endl;
    });

    const auto& key = fixture.service().signingPublicKey();
    std::cout << fixture.baseUrl().toString().toStdString() << "\n"
              << QByteArray(reinterpret_cast<const char*>(key.data()), key.size()).toHex().toStdString()
              << std::endl;
    return app.exec();
}
