#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

namespace ov::app {

// One running program per user profile. The first instance holds a lock
// file in the profile folder and listens on a local socket next to it; a
// later one finds the lock taken, asks the first to show itself and ends.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    // This process's claim on `profileFolder`, which is made if missing. None
    // when another instance holds it: that one has been asked to show itself.
    static std::unique_ptr<SingleInstance> claim(const QString& profileFolder);

    ~SingleInstance() override;

signals:
    // A later instance was started: the user wants to see the program.
    void activationRequested();

private:
    SingleInstance(std::unique_ptr<QLockFile> lock, QString socketPath);
    void readRequests();

    std::unique_ptr<QLockFile> lock_;
    QLocalServer server_;
};

}  // namespace ov::app
