#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>

namespace ov::app {

// One running program per user profile. The first instance holds a lock
// file in the profile folder and listens on a local socket next to it; a
// later one finds the lock taken and asks the first to show itself. The
// first answers once it has; a later start whose request goes unanswered
// takes the profile over when the first lets go of it as it ends.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    // How long a later start waits for the first one to answer or to end.
    static constexpr std::chrono::milliseconds answerLimit{5000};

    // What a start found in the profile folder.
    struct Claim {
        // This process's hold on the profile; none when another instance keeps it.
        std::unique_ptr<SingleInstance> instance{};
        // Without a hold: whether the other instance answered, having shown itself,
        bool otherAnswered = false;
        // and its process as its lock names it (0 when unknown).
        qint64 otherProcess = 0;
    };

    // Claims `profileFolder`, which is made if missing. When another
    // instance holds it, that one is asked to show itself; the claim waits up
    // to `limit` for its answer, taking the profile as soon as the other
    // instance lets go of it.
    static Claim claim(const QString& profileFolder, std::chrono::milliseconds limit = answerLimit);

    ~SingleInstance() override;

signals:
    // A later instance was started: the user wants to see the program. It
    // is told so once the signal's handlers have run; while nothing handles
    // the signal, it is told nothing.
    void activationRequested();

private:
    SingleInstance(std::unique_ptr<QLockFile> lock, QString socketPath);
    void readRequests();

    std::unique_ptr<QLockFile> lock_;
    QLocalServer server_;
};

}  // namespace ov::app
