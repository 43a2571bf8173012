#include "tests/kit/clipboard/peer_process.hpp"

#include <QTest>

namespace ov::kit::testing {

namespace {

constexpr int kAnswerTimeoutMs = 10'000;

}  // namespace

bool PeerProcess::start(QString& error) {
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QStringLiteral(OV_CLIPBOARD_PEER), {});
    if (!process_.waitForStarted()) {
        error = process_.errorString();
        return false;
    }
    QObject::connect(&process_, &QProcess::readyReadStandardOutput,
                     [this] { received_ += process_.readAllStandardOutput(); });
    if (answer() != "ready") {
        error = QStringLiteral("the clipboard peer did not come up on the display");
        return false;
    }
    return true;
}

PeerProcess::~PeerProcess() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.closeWriteChannel();  // the peer ends when its input does
    if (!process_.waitForFinished(5000)) process_.kill();
    process_.waitForFinished();
}

bool PeerProcess::copy(const QString& text) {
    const QByteArray bytes = text.toUtf8();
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

std::optional<QByteArray> PeerProcess::waitForBytes(qsizetype count) {
    if (!QTest::qWaitFor([this, count] { return received_.size() >= count; }, kAnswerTimeoutMs))
        return std::nullopt;
    QByteArray bytes = received_.left(count);
    received_.remove(0, count);
    return bytes;
}

}  // namespace ov::kit::testing
