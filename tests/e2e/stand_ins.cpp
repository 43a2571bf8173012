/*
 * Brings up the two services the tests talk to and reads what they print. Each needs something the
 * other prints, so the web program runs twice from one seed: briefly for its public key, then for
 * good once the server has printed its fingerprint and relay line.
 */
#include "tests/e2e/stand_ins.hpp"

#include <QByteArray>
#include <QFile>
#include <QProcessEnvironment>
#include <QStringList>

#include <chrono>
#include <stdexcept>

namespace ov::testing {
namespace {

using namespace std::chrono_literals;

void write(const QString& path, const QByteArray& text) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text + '\n') < 0) {
        throw std::runtime_error("cannot write " + path.toStdString());
    }
}

}  // namespace

StandIns::StandIns(const QString& folder) {
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString seed = folder + QStringLiteral("/seed");
    const QString publicKey = folder + QStringLiteral("/public-key");
    write(seed, QByteArray(32, '\x5a').toHex());
    {
        // The web stand-in tells the signing key's public half, which the
        // signalling server needs before the web stand-in can know the
        // server's address.
        Program probe(QStringLiteral(OV_TEST_WEB), {QStringLiteral("0"), seed}, environment);
        // Read only to reach the second line, which holds the key; the lasting run below takes its
        // address from this first one.
        probe.readLine(20s);
        write(publicKey, probe.readLine(20s).toUtf8());
    }
    signal_.emplace(QStringLiteral(OV_TEST_SERVER),
                    QStringList{QStringLiteral("127.0.0.1"), QStringLiteral("0"), publicKey}, environment);
    const QString fingerprint = signal_->readLine(20s);
    const QString relay = signal_->readLine(20s);
    // The seed is the probe's, so the key already given to the server still fits. Of the relay
    // line only what follows the last colon is passed on.
    web_.emplace(QStringLiteral(OV_TEST_WEB),
                 QStringList{QStringLiteral("0"), seed, QStringLiteral("127.0.0.1"),
                             relay.section(QLatin1Char(':'), -1), fingerprint},
                 environment);
    url_ = web_->readLine(20s);
}

QString StandIns::nextCode() {
    // Each code comes as "code for <address>: <digits>".
    QString line;
    // Lines that are not codes are dropped, and each code is handed out once, in the order
    // printed.
    do {
        line = web_->readLine(20s);
    } while (!line.startsWith(QStringLiteral("code for ")));
    return line.section(QStringLiteral(": "), -1);
}

}  // namespace ov::testing
