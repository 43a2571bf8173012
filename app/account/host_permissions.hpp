#pragma once

#include <QObject>
#include <QString>

namespace ov::app {

// What the permissions banner reads of this computer's host role and asks
// of it. `changed` fires when any of the three flags changes. Main thread only.
class HostPermissions : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual bool hasScreenRecording() const = 0;
    virtual bool hasAccessibility() const = 0;
    virtual bool allowControl() const = 0;

    virtual void requestScreenRecording() = 0;
    virtual void requestAccessibility() = 0;
    // Resets the grants and asks for them again; what the user is told.
    virtual QString repairPermissions() = 0;
    // Starts a new instance and quits this one; false (and this one stays)
    // when the new one could not be started.
    virtual bool relaunch() = 0;

signals:
    void changed();
};

}  // namespace ov::app
