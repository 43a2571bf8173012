/*
 * Runs the clipboard peer as a child process and talks to it one command at a time. Its output
 * collects in received_ whenever the event loop runs; answer() cuts one line off the front, and
 * waitForBytes() the payload that a "text" line announces. Each command must consume its whole
 * reply, or the rest would be taken for the next answer.
 */
#include "tests/kit/clipboard/peer_process.hpp"

#include <QProcessEnvironment>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ov::kit::testing {

namespace {

// Limits each wait separately, so read() can take up to twice this: once for the line, once for
// the payload.
constexpr int kAnswerTimeoutMs = 10'000;

std::vector<std::string> toStd(const QStringList& strings) {
    std::vector<std::string> converted;
    for (const QString& string : strings) converted.push_back(string.toStdString());
    return converted;
}

}  // namespace

bool PeerProcess::start(QString& error) {
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList environment;
    // The environment is read at this call, so a DISPLAY set earlier with qputenv reaches the
    // peer.
    for (const std::string& entry :
         reports_.environmentFor(toStd(QProcessEnvironment::systemEnvironment().toStringList())))
        environment.append(QString::fromStdString(entry));
    process_.setEnvironment(environment);
    process_.start(QStringLiteral(OV_CLIPBOARD_PEER), {});
    if (!process_.waitForStarted()) {
        error = process_.errorString();
        return false;
    }
    QObject::connect(&process_, &QProcess::readyReadStandardOutput,
                     [this] { received_ += process_.readAllStandardOutput(); });
    // A timeout gives an empty optional, which also differs from "ready".
    if (answer() != "ready") {
        error = QStringLiteral("the clipboard peer did not come up on the display");
        return false;
    }
    return true;
}

PeerProcess::~PeerProcess() {
    if (process_.state() != QProcess::NotRunning) {
        process_.closeWriteChannel();  // the peer ends when its input does
        if (!process_.waitForFinished(5000)) process_.kill();
        // After kill() this waits for the process to end, so that the exit status below is final.
        process_.waitForFinished();
    }
    // A crashed or killed peer counts as status -1.
    const std::optional<int> status =
        process_.exitStatus() == QProcess::NormalExit ? std::optional<int>(process_.exitCode()) : -1;
    if (const auto faults = reports_.faults(status)) ADD_FAILURE() << "the clipboard peer: " << *faults;
}

bool PeerProcess::copy(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    // The size counts UTF-8 bytes, not characters: "café" is sent as "copy 5". The peer cuts the
    // text by size, so it may contain newlines.
    process_.write("copy " + QByteArray::number(bytes.size()) + "\n" + bytes);
    return answer() == "done";
}

bool PeerProcess::copyImage() {
    process_.write("image\n");
    return answer() == "done";
}

std::optional<QString> PeerProcess::read() {
    process_.write("read\n");
    const std::optional<QByteArray> line = answer();
    if (!line || !line->startsWith("text ")) return std::nullopt;
    const std::optional<QByteArray> text = waitForBytes(line->mid(5).toLongLong());
    if (!text) return std::nullopt;
    return QString::fromUtf8(*text);
}

std::optional<QByteArray> PeerProcess::answer() {
    if (!QTest::qWaitFor([this] { return received_.contains('\n'); }, kAnswerTimeoutMs)) return std::nullopt;
    const qsizetype end = received_.indexOf('\n');
    QByteArray line = received_.left(end);
    received_.remove(0, end + 1);
    return line;
}

// A count of 0 succeeds at once with empty bytes, so an empty text stays distinct from no answer.
std::optional<QByteArray> PeerProcess::waitForBytes(qsizetype count) {
    if (!QTest::qWaitFor([this, count] { return received_.size() >= count; }, kAnswerTimeoutMs))
        return std::nullopt;
    QByteArray bytes = received_.left(count);
    received_.remove(0, count);
    return bytes;
}

}  // namespace ov::kit::testing
