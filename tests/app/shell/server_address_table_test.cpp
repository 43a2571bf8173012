// One table of server texts, through the program's own check and through
// the check scripts/run makes of ORVANE_SERVER: both take the same texts,
// and refuse the same ones for their port alone.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "services/web/service_address.hpp"
#include "testing/process/checked_program.hpp"

namespace ov {
namespace {

// What becomes of a server text: taken, refused for its form, or refused
// for its port alone.
enum class Verdict { taken, form, port };

struct ServerTextCase {
    const char* text;
    Verdict verdict;
};

std::ostream& operator<<(std::ostream& out, Verdict verdict) {
    switch (verdict) {
    case Verdict::taken: return out << "taken";
    case Verdict::form: return out << "refused for its form";
    case Verdict::port: return out << "refused for its port";
    }
    return out;
}

constexpr Verdict taken = Verdict::taken;
constexpr Verdict form = Verdict::form;
constexpr Verdict port = Verdict::port;

const ServerTextCase serverTexts[] = {
    {"https://orvane.example/", taken},
    {"https://orvane.example/api?x=1", taken},
    {"http://127.0.0.1:8080/", taken},
    {"http://127.9.9.9/", taken},
    {"HTTP://LocalHost:40867", taken},
    {"http://[::1]/", taken},
    {"http://[0:0:0:0:0:0:0:1]:8080/", taken},
    {"https://bücher.example/", taken},
    {"https://user@orvane.example/", taken},
    {"https://orvane.example/#inicio", taken},
    {"https://mi_servidor.example/", taken},
    {"https://orvane.example:65535/", taken},
    {"http://127.0.0.1:99999/", port},
    {"http://127.0.0.1:0/", port},
    {"https://orvane.example:0/", port},
    {"http://[::1]:65536/", port},
    {"https://orvane.example:00000/", port},
    {"http://remote.example:0/", form},
    {"http://127.0.0.1:8o8o/", form},
    {"http://127.0.0.1:8080/a|b", form},
    {"https://orvane.example/a b", form},
    {"https://orvane.example/\nserver=http://x", form},
    {"https://", form},
    {"127.0.0.1:8080", form},
    {"localhost:8080", form},
    {"servidor.ejemplo", form},
    {"ftp://127.0.0.1/", form},
    {"ftp://127.0.0.1:0/", form},
    {"http://remote.example/", form},
    {"http://[::2]/", form},
    {"--help", form},
};

std::vector<std::string> thisEnvironment() {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) environment.emplace_back(*entry);
    return environment;
}

struct ScriptAnswer {
    std::optional<int> status;
    std::string output;
};

// scripts/run with ORVANE_SERVER set to `text`, as a second instance: a text
// it takes is then refused for --second, one it does not take for itself.
// Nothing is built and a display is named that is not there: only checks answer.
ScriptAnswer runScriptWithServer(const std::string& text, const QString& runFolder) {
    std::vector<std::string> environment = thisEnvironment();
    environment.push_back("ORVANE_SERVER=" + text);
    environment.push_back("ORVANE_BUILD_DIR=" OV_BUILD_DIR);
    environment.push_back("ORVANE_RUN_DIR=" + runFolder.toStdString());
    environment.push_back("DISPLAY=:99");
    QTemporaryDir folder;
    const std::string log = folder.filePath(QStringLiteral("output")).toStdString();
    ScriptAnswer answer;
    {
        testing::CheckedProgram script({.argv = {OV_SOURCE_DIR "/scripts/run", "--no-build", "--second"},
                                        .environment = environment,
                                        .log = log});
        answer.status = script.wait(std::chrono::seconds(60));
    }
    QFile said(QString::fromStdString(log));
    if (said.open(QIODevice::ReadOnly)) answer.output = said.readAll().toStdString();
    return answer;
}

Verdict programVerdictOn(const QString& text) {
    if (services::serviceAddressFrom(text)) return taken;
    return services::isRefusedForItsPort(text) ? port : form;
}

Verdict scriptVerdictIn(const std::string& output) {
    if (output.find("--second needs the local servers") != std::string::npos) return taken;
    if (output.find("ORVANE_SERVER's port must be 1-65535") != std::string::npos) return port;
    if (output.find("ORVANE_SERVER must be a whole https:// address") != std::string::npos) return form;
    ADD_FAILURE() << "scripts/run said neither: " << output;
    return form;
}

TEST(ServerTexts, TheProgramAndScriptsRunTakeTheSameOnes) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString runFolder = folder.filePath(QStringLiteral("run"));
    for (const ServerTextCase& c : serverTexts) {
        EXPECT_EQ(programVerdictOn(QString::fromUtf8(c.text)), c.verdict) << "the program: " << c.text;

        const ScriptAnswer answer = runScriptWithServer(c.text, runFolder);
        EXPECT_EQ(answer.status, 2) << c.text << ": " << answer.output;
        EXPECT_EQ(std::count(answer.output.begin(), answer.output.end(), '\n'), 1) << c.text << ": " << answer.output;
        EXPECT_EQ(scriptVerdictIn(answer.output), c.verdict) << "scripts/run: " << c.text << ": " << answer.output;
        EXPECT_FALSE(QDir(runFolder).exists()) << c.text;
    }
}

}  // namespace
}  // namespace ov
