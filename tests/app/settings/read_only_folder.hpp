#pragma once

#include <QString>
#include <QTemporaryDir>

namespace ov::app::testing {

// A folder in which nothing can be created. For an ordinary user a fresh
// folder without write permission; root writes past permissions, so it gets
// a folder of the kernel's sysfs, where no one can create a file.
class ReadOnlyFolder {
public:
    ReadOnlyFolder();
    ~ReadOnlyFolder();
    // Empty when there is no such folder here (root without sysfs).
    QString path() const { return path_; }

private:
    QTemporaryDir temporary_;
    QString path_;
};

}  // namespace ov::app::testing
