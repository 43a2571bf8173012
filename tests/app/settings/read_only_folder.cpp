/*
 * Offers a folder where the current user cannot create files, or an empty path when none is found.
 */
#include "read_only_folder.hpp"

#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace ov::app::testing {

ReadOnlyFolder::ReadOnlyFolder() {
    // Permission bits do not hold root back, so root gets a sysfs folder instead.
    if (geteuid() == 0) {
        const QString sysfsFolder = QStringLiteral("/sys/kernel");
        if (QFileInfo(sysfsFolder).isDir()) path_ = sysfsFolder;
        return;
    }
    path_ = temporary_.path();
    QFile::setPermissions(path_, QFile::ReadOwner | QFile::ExeOwner);
}

ReadOnlyFolder::~ReadOnlyFolder() {
    // Write permission returns before the temporary folder, destroyed after this body, removes
    // itself; the sysfs folder is left untouched.
    if (path_ == temporary_.path()) {
        QFile::setPermissions(path_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}

}  // namespace ov::app::testing
