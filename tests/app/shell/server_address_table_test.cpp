// One table of server texts, through the program's own check and through
// the check scripts/run makes of ORVANE_SERVER: both take the same texts.
#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "services/web/service_address.hpp"

namespace ov {
namespace {

struct ServerTextCase {
    const char* text;
    bool taken;
};

const ServerTextCase serverTexts[] = {
    {"https://orvane.example/", true},
    {"https://orvane.example/api?x=1", true},
    {"http://127.0.0.1:8080/", true},
    {"http://127.9.9.9/", true},
    {"HTTP://LocalHost:40867", true},
    {"http://[::1]/", true},
    {"http://[0:0:0:0:0:0:0:1]:8080/", true},
    {"https://bücher.example/", true},
    {"https://user@orvane.example/", true},
    {"https://orvane.example/#inicio", true},
    {"https://mi_servidor.example/", true},
    {"http://127.0.0.1:99999/", false},
    {"http://127.0.0.1:0/", false},
    {"https://orvane.example:0/", false},
    {"http://127.0.0.1:8080/a|b", false},
    {"https://orvane.example/a b", false},
    {"https://orvane.example/\nserver=http://x", false},
    {"https://", false},
    {"127.0.0.1:8080", false},
    {"localhost:8080", false},
    {"servidor.ejemplo", false},
    {"ftp://127.0.0.1/", false},
    {"http://remote.example/", false},
    {"http://[::2]/", false},
    {"--help", false},
};

// The one application object QProcess needs.
QCoreApplication& processApplication() {
    static int argc = 1;
    static char name[] = "test_server_address_table";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    return application;
}

struct ScriptAnswer {
    int status = -1;
    QString output;
};

// scripts/run with ORVANE_SERVER set to `text`, as a second instance: a text
// it takes is then refused for --second, one it does not take for itself.
// Nothing is built and a display is named that is not there: only checks answer.
ScriptAnswer runScriptWithServer(const QString& text, const QString& runFolder) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ORVANE_SERVER"), text);
    environment.insert(QStringLiteral("ORVANE_BUILD_DIR"), QStringLiteral(OV_BUILD_DIR));
    environment.insert(QStringLiteral("ORVANE_RUN_DIR"), runFolder);
    environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":99"));
    QProcess script;
    script.setProcessEnvironment(environment);
    script.setProcessChannelMode(QProcess::MergedChannels);
    script.start(QStringLiteral(OV_SOURCE_DIR "/scripts/run"),
                 {QStringLiteral("--no-build"), QStringLiteral("--second")});
    if (!script.waitForFinished(60000)) return {};
    return {script.exitCode(), QString::fromUtf8(script.readAll())};
}

TEST(ServerTexts, TheProgramAndScriptsRunTakeTheSameOnes) {
    processApplication();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString runFolder = folder.filePath(QStringLiteral("run"));
    for (const ServerTextCase& c : serverTexts) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(services::serviceAddressFrom(text).has_value(), c.taken) << "the program: " << c.text;

        const ScriptAnswer answer = runScriptWithServer(text, runFolder);
        EXPECT_EQ(answer.status, 2) << c.text << ": " << answer.output.toStdString();
        EXPECT_EQ(answer.output.count(QLatin1Char('\n')), 1) << c.text << ": " << answer.output.toStdString();
        const bool taken = answer.output.contains(QLatin1String("--second needs the local servers"));
        const bool refused = answer.output.contains(QLatin1String("ORVANE_SERVER must be"));
        EXPECT_EQ(taken, c.taken) << "scripts/run: " << c.text << ": " << answer.output.toStdString();
        EXPECT_NE(taken, refused) << c.text << ": " << answer.output.toStdString();
        EXPECT_FALSE(QDir(runFolder).exists()) << c.text;
    }
}

}  // namespace
}  // namespace ov
