// orvane-test-web as a person runs it: address and key on its first lines,
// then the service on that address.
#include <QProcess>
#include <QTemporaryDir>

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
