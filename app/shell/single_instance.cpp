#include "app/shell/single_instance.hpp"

#include <QDir>
#include <QLocalSocket>

#include "app/core/log.hpp"

namespace ov::app {
namespace {

constexpr Logger shellLog{"Orvane: "};
constexpr int connectTimeoutMs = 2000;
const QByteArray activateRequest = QByteArrayLiteral("activate\n");

// Tells the instance listening at `socketPath` to show itself.
void askToActivate(const QString& socketPath) {
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(connectTimeoutMs)) return;
    socket.write(activateRequest);
    socket.waitForBytesWritten(connectTimeoutMs);
    socket.disconnectFromServer();
}

}  // namespace

std::unique_ptr<SingleInstance> SingleInstance::claim(const QString& profileFolder) {
    QDir folder(profileFolder);
    folder.mkpath(QStringLiteral("."));
    const QString socketPath = folder.absoluteFilePath(QStringLiteral("orvane.socket"));
    auto lock = std::make_unique<QLockFile>(folder.absoluteFilePath(QStringLiteral("orvane.lock")));
    // A lock left by an instance that died is taken over.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0)) {
        askToActivate(socketPath);
        return nullptr;
    }
    return std::unique_ptr<SingleInstance>(new SingleInstance(std::move(lock), socketPath));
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
            if (socket->readLine() == activateRequest) emit activationRequested();
            socket->disconnectFromServer();
        });
    }
}

}  // namespace ov::app
