// orvane-test-web as a person runs it: address and key on its first lines,
// then the service on that address.
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>

#include "tests/services/web/web_test_support.hpp"

namespace ov::services {
namespace {

class TestWebProgram : public ::testing::Test {
protected:
    // Waits until the program has printed `count` lines in all.
    bool waitForLines(int count) {
        while (program.peek(4096).count('\n') < count) {
            if (!program.waitForReadyRead(5000)) return false;
        }
        return true;
    }

    // Starts the program and reads its address from its first line.
    QUrl start(const QStringList& arguments) {
        program.start(QStringLiteral(ORVANE_TEST_WEB_PROGRAM), arguments);
        if (!program.waitForStarted(5000) || !waitForLines(2)) return {};
        const QUrl address(QString::fromUtf8(program.readLine().trimmed()));
        program.readLine();
        return address;
    }

    void stop() {
        program.kill();
        program.waitForFinished(5000);
    }

    void TearDown() override {
        program.kill();
        program.waitForFinished(5000);
    }

    QCoreApplication& application = qtApplication();
    QProcess program;
};

TEST_F(TestWebProgram, PrintsItsAddressAndKeyAndServes) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString keyFile = dir.filePath("web.key");
    QFile file(keyFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(64, '7') + "\n");
    file.close();

    program.start(QStringLiteral(ORVANE_TEST_WEB_PROGRAM), {"0", keyFile, "127.0.0.1", "4433", "ab01"});
    ASSERT_TRUE(program.waitForStarted(5000));
    ASSERT_TRUE(waitForLines(2));
    const QUrl address(QString::fromUtf8(program.readLine().trimmed()));
    const QByteArray keyHex = program.readLine().trimmed();
    ASSERT_TRUE(address.isValid());
    EXPECT_EQ(address.host(), QStringLiteral("127.0.0.1"));
    ASSERT_EQ(keyHex.size(), 64);

    QNetworkAccessManager network;
    RemoteAPI api(network, address, std::nullopt);
    const auto keys = await(api.signingKeys());
    ASSERT_TRUE(keys.ok());
    EXPECT_EQ(keys->value(0).toHex(), keyHex);
    EXPECT_EQ(*await(api.relay()), (RemoteAPI::Relay{"127.0.0.1", 4433, "ab01"}));

    ASSERT_TRUE(await(api.sendCode(QStringLiteral("ana@orvane.test"))).ok());
    ASSERT_TRUE(waitForLines(1));
    const QByteArray codeLine = program.readLine().trimmed();
    ASSERT_TRUE(codeLine.startsWith("code for ana@orvane.test: ")) << codeLine.toStdString();
    const auto user =
        await(api.signIn(QStringLiteral("ana@orvane.test"), QString::fromLatin1(codeLine.right(6))));
    EXPECT_TRUE(user.ok());
}

// A seed file as scripts/run keeps it.
QString writeSeedFile(const QTemporaryDir& dir) {
    const QString keyFile = dir.filePath("seed");
    QFile file(keyFile);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(64, '5'));
    return keyFile;
}

TEST_F(TestWebProgram, WithADevicesFileAComputerKeepsItsNumberWhenStartedAgain) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString keyFile = writeSeedFile(dir);
    const QString devicesFile = dir.filePath("devices.json");
    const QStringList arguments{"--devices", devicesFile, "0", keyFile};
    QNetworkAccessManager network;

    RemoteAPI first(network, start(arguments), std::nullopt);
    const auto registration = await(first.registerAnonymous(QStringLiteral("Taller"), QStringLiteral("0.1")));
    ASSERT_TRUE(registration.ok());
    stop();
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(devicesFile).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    RemoteAPI second(network, start(arguments), std::nullopt);
    const DeviceIdentity identity{registration->device.id, registration->secret,
                                  registration->device.remoteId};
    const auto token = await(second.anonymousDeviceToken(identity, QByteArray(32, 'k'), "0.1 (1)"));
    ASSERT_TRUE(token.ok());
    EXPECT_EQ(token->remoteId, registration->device.remoteId);
    // Another computer gets a number of its own.
    const auto other = await(second.registerAnonymous(QStringLiteral("Oficina"), QStringLiteral("0.1")));
    ASSERT_TRUE(other.ok());
    EXPECT_NE(other->device.remoteId, registration->device.remoteId);
    stop();

    // Without the file, the next start knows no one.
    RemoteAPI forgetful(network, start({"0", keyFile}), std::nullopt);
    EXPECT_FALSE(await(forgetful.anonymousDeviceToken(identity, QByteArray(32, 'k'), "0.1 (1)")).ok());
}

TEST_F(TestWebProgram, RefusesADevicesFileThatHoldsNoList) {
    QTemporaryDir dir;
    const QString devicesFile = dir.filePath("devices.json");
    QFile file(devicesFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"id": "dev-1"})");
    file.close();
    program.start(QStringLiteral(ORVANE_TEST_WEB_PROGRAM),
                  {"--devices", devicesFile, "0", writeSeedFile(dir)});
    ASSERT_TRUE(program.waitForFinished(5000));
    EXPECT_NE(program.exitCode(), 0);
    EXPECT_TRUE(program.readAllStandardError().contains("no list of devices"));
}

TEST_F(TestWebProgram, RefusesAMalformedKeyFile) {
    QTemporaryDir dir;
    const QString keyFile = dir.filePath("web.key");
    QFile file(keyFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not hex");
    file.close();
    program.start(QStringLiteral(ORVANE_TEST_WEB_PROGRAM), {"0", keyFile});
    ASSERT_TRUE(program.waitForFinished(5000));
    EXPECT_NE(program.exitCode(), 0);
    EXPECT_TRUE(program.readAllStandardError().contains("64 hex digits"));
}

}  // namespace
}  // namespace ov::services
