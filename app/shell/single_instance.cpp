#include "app/shell/single_instance.hpp"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalSocket>
#include <QMetaMethod>
#include <QThread>

#include <algorithm>
#include <utility>

#include "app/core/log.hpp"

namespace ov::app {
namespace {

constexpr Logger shellLog{"Orvane: "};
const QByteArray activateRequest = QByteArrayLiteral("activate\n");
// What an instance answers once it has shown itself.
const QByteArray shownAnswer = QByteArrayLiteral("shown\n");
// How often a start that found the profile taken looks at it again.
constexpr std::chrono::milliseconds lookAgain{100};

// A request to the instance listening at a socket path to show itself,
// sent as soon as something listens there.
class ActivationRequest {
public:
    explicit ActivationRequest(QString socketPath) : socketPath_(std::move(socketPath)) {}

    // Waits for the instance's answer until `until`: true once it has shown itself.
    bool answered(const QDeadlineTimer& until) {
        if (!sent_) {
            socket_.connectToServer(socketPath_);
            if (socket_.waitForConnected(remaining(until))) {
                sent_ = socket_.write(activateRequest) == activateRequest.size();
                socket_.flush();
            }
        }
        if (sent_ && !socket_.canReadLine()) socket_.waitForReadyRead(remaining(until));
        if (socket_.canReadLine()) return socket_.readLine() == shownAnswer;
        // Nothing listens yet, or the instance went without answering.
        QThread::msleep(ulong(remaining(until)));
        return false;
    }

private:
    static int remaining(const QDeadlineTimer& until) {
        return int(std::max<qint64>(until.remainingTime(), 0));
    }

    const QString socketPath_;
    QLocalSocket socket_;
    bool sent_ = false;
};

}  // namespace

SingleInstance::Claim SingleInstance::claim(const QString& profileFolder, std::chrono::milliseconds limit) {
    QDir folder(profileFolder);
    folder.mkpath(QStringLiteral("."));
    const QString socketPath = folder.absoluteFilePath(QStringLiteral("orvane.socket"));
    auto lock = std::make_unique<QLockFile>(folder.absoluteFilePath(QStringLiteral("orvane.lock")));
    // A lock left by an instance that died is taken over.
    lock->setStaleLockTime(0);
    const auto claimed = [&] {
        return Claim{.instance =
                         std::unique_ptr<SingleInstance>(new SingleInstance(std::move(lock), socketPath))};
    };
    if (lock->tryLock(0)) return claimed();

    // The instance holding the profile shows itself and says so, or lets go
    // of the profile as it ends, or neither: it hangs.
    const QDeadlineTimer deadline(limit);
    ActivationRequest request(socketPath);
    for (;;) {
        const QDeadlineTimer step(std::min(lookAgain, std::chrono::milliseconds(deadline.remainingTime())));
        if (request.answered(step)) return Claim{.otherAnswered = true};
        if (lock->tryLock(0)) return claimed();
        if (deadline.hasExpired()) break;
    }
    qint64 process = 0;
    QString host;
    QString program;
    lock->getLockInfo(&process, &host, &program);
    return Claim{.otherProcess = process};
}

SingleInstance::SingleInstance(std::unique_ptr<QLockFile> lock, QString socketPath) : lock_(std::move(lock)) {
    // Holding the lock, any socket left there belongs to a dead instance.
    QLocalServer::removeServer(socketPath);
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_.listen(socketPath))
        shellLog.warning(QStringLiteral("no instance socket: %1").arg(server_.errorString()));
    connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::readRequests);
}

SingleInstance::~SingleInstance() {
    server_.close();
}

void SingleInstance::readRequests() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        // A request is one short line: no more is ever kept, and a client
        // that sends more without ending its line is dropped.
        socket->setReadBufferSize(activateRequest.size());
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() >= activateRequest.size()) {
                    socket->abort();
                    socket->deleteLater();
                }
                return;
            }
            // With no one left to show the program, as while it ends, the
            // request goes unanswered.
            if (socket->readLine() == activateRequest &&
                isSignalConnected(QMetaMethod::fromSignal(&SingleInstance::activationRequested))) {
                emit activationRequested();
                socket->write(shownAnswer);
            }
            socket->disconnectFromServer();
        });
    }
}

}  // namespace ov::app
