// orvane-test-web as a person runs it: address and key on its first lines,
// then the service on that address.
#include <QTemporaryDir>

#include <sys/stat.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "testing/process/checked_program.hpp"
#include "tests/services/web/web_test_support.hpp"

namespace ov::services {
namespace {

using namespace std::chrono_literals;
using ov::testing::CheckedProgram;

// The program's path comes first, as in any argv; it is a macro that the build defines.
std::vector<std::string> programLine(const QStringList& arguments) {
    std::vector<std::string> line{ORVANE_TEST_WEB_PROGRAM};
    for (const QString& argument : arguments) line.push_back(argument.toStdString());
    return line;
}

// Holds at most one running program. A test starts it with start or by filling `program` itself,
// reads its output in order with nextLine, and calls stop before it starts another.
class TestWebProgram : public ::testing::Test {
protected:
    // The program's next line of output.
    QByteArray nextLine() {
        // Waits up to 20 seconds, so a program that hangs fails the test instead of blocking it.
        const auto line = program->readLine(20s);
        EXPECT_TRUE(line) << "no line from orvane-test-web";
        // A missing line becomes an empty one, since a helper that returns a value cannot use
        // ASSERT; the EXPECT above has already recorded the failure.
        return QByteArray::fromStdString(line.value_or(std::string()));
    }

    // Starts the program and reads its address from its first line.
    QUrl start(const QStringList& arguments) {
        program.emplace(ov::testing::Launch{.argv = programLine(arguments)});
        const QUrl address(QString::fromUtf8(nextLine().trimmed()));
        // The second line is the public key. It is read and dropped so that the next call to
        // nextLine gets what the program prints after it.
        nextLine();
        return address;
    }

    // Ends it as scripts/run does, with SIGTERM: it ends normally.
    void stop() {
        // Checks the exit status as well: the program must handle the signal and return 0, not be
        // killed by it.
        EXPECT_EQ(program->stop(), 0);
        program.reset();
    }

    // Runs it with `arguments`, which it refuses: its status and what it said.
    std::pair<std::optional<int>, QByteArray> refusalOf(const QStringList& arguments) {
        // The directory goes away with this function, so the log is read in full before returning.
        const QTemporaryDir dir;
        const QString log = dir.filePath(QStringLiteral("output"));
        // The output goes to a file, because the program ends by itself and what it said is wanted
        // as a whole.
        program.emplace(ov::testing::Launch{.argv = programLine(arguments), .log = log.toStdString()});
        const std::optional<int> status = program->wait(20s);
        // Done with the process before its log is opened, so that nothing more is written while it
        // is read.
        program.reset();
        QFile said(log);
        EXPECT_TRUE(said.open(QIODevice::ReadOnly));
        return {status, said.readAll()};
    }

    // Makes sure that the Qt application exists before a test creates its network manager, which
    // needs one.
    QCoreApplication& application = qtApplication();
    std::optional<CheckedProgram> program;
};

TEST_F(TestWebProgram, PrintsItsAddressAndKeyAndServes) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString keyFile = dir.filePath("web.key");
    QFile file(keyFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // 32 bytes as 64 hex digits. The newline at the end must be accepted too; the seed file of the
    // other tests has none.
    file.write(QByteArray(64, '7') + "\n");
    file.close();

    // Port 0 lets the system choose a free port, which is why the real address has to be read from
    // the output. After the key file come the relay's host, port and certificate hash.
    program.emplace(ov::testing::Launch{.argv = programLine({"0", keyFile, "127.0.0.1", "4433", "ab01"})});
    const QUrl address(QString::fromUtf8(nextLine().trimmed()));
    const QByteArray keyHex = nextLine().trimmed();
    ASSERT_TRUE(address.isValid());
    EXPECT_EQ(address.host(), QStringLiteral("127.0.0.1"));
    // The printed key is also 32 bytes in hex, but it is the public half and not the contents of
    // the key file.
    ASSERT_EQ(keyHex.size(), 64);

    QNetworkAccessManager network;
    RemoteAPI api(network, address, std::nullopt);
    const auto keys = await(api.signingKeys());
    ASSERT_TRUE(keys.ok());
    // The key on the second line must be the one the service publishes, or whoever copies it from
    // the output could not verify its tokens.
    EXPECT_EQ(keys->value(0).toHex(), keyHex);
    EXPECT_EQ(*await(api.relay()), (RemoteAPI::Relay{"127.0.0.1", 4433, "ab01"}));

    ASSERT_TRUE(await(api.sendCode(QStringLiteral("ana@orvane.test"))).ok());
    // No mail is sent: sendCode makes the program print the code as its next line, after the
    // address and the key.
    const QByteArray codeLine = nextLine().trimmed();
    ASSERT_TRUE(codeLine.startsWith("code for ana@orvane.test: ")) << codeLine.toStdString();
    // The code is the last six characters of the trimmed line.
    const auto user =
        await(api.signIn(QStringLiteral("ana@orvane.test"), QString::fromLatin1(codeLine.right(6))));
    EXPECT_TRUE(user.ok());
    stop();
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
    // The option stands before the positional arguments. Both starts use the same list, so they
    // share the key and the devices file.
    const QStringList arguments{"--devices", devicesFile, "0", keyFile};
    QNetworkAccessManager network;

    RemoteAPI first(network, start(arguments), std::nullopt);
    const auto registration = await(first.registerAnonymous(QStringLiteral("Taller"), QStringLiteral("0.1")));
    ASSERT_TRUE(registration.ok());
    // The first program must have ended before its file is examined and a second one opens it.
    stop();
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(devicesFile).constData(), &status), 0);
    // The mask drops the file type and leaves the permissions: read and write for the owner,
    // nothing for anyone else.
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    RemoteAPI second(network, start(arguments), std::nullopt);
    // The identity comes from the first run and is shown to the second, which can know it only
    // from the devices file.
    const DeviceIdentity identity{registration->device.id, registration->secret,
                                  registration->device.remoteId};
    // The key is any 32 bytes; the test is about the identity being recognised and its number
    // kept.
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
    // The seed is the same as before, so the refusal is due to the missing devices file and not to
    // a changed key.
    EXPECT_FALSE(await(forgetful.anonymousDeviceToken(identity, QByteArray(32, 'k'), "0.1 (1)")).ok());
    stop();
}

TEST_F(TestWebProgram, RefusesADevicesFileThatHoldsNoList) {
    QTemporaryDir dir;
    const QString devicesFile = dir.filePath("devices.json");
    QFile file(devicesFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Valid JSON, but an object where a list is expected, so parsing succeeds and the check of the
    // shape has to refuse it.
    file.write(R"({"id": "dev-1"})");
    file.close();
    // The key file is a good one, which leaves the devices file as the only reason to refuse.
    const auto [status, said] = refusalOf({"--devices", devicesFile, "0", writeSeedFile(dir)});
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(said.contains("no list of devices")) << said.toStdString();
}

TEST_F(TestWebProgram, RefusesAMalformedKeyFile) {
    QTemporaryDir dir;
    const QString keyFile = dir.filePath("web.key");
    QFile file(keyFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Wrong in both ways, too short and not hex digits. The program must exit with 1 and say what
    // it expects instead of starting with some other key.
    file.write("not hex");
    file.close();
    const auto [status, said] = refusalOf({"0", keyFile});
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(said.contains("64 hex digits")) << said.toStdString();
}

}  // namespace
}  // namespace ov::services
