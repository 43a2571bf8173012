#include "read_only_folder.hpp"

#include <QFile>

#include <unistd.h>

namespace ov::app::testing {

ReadOnlyFolder::ReadOnlyFolder() {
    if (geteuid() == 0) {
        path_ = QStringLiteral("/sys/kernel");
        return;
    }
    path_ = temporary_.path();
    QFile::setPermissions(path_, QFile::ReadOwner | QFile::ExeOwner);
}

ReadOnlyFolder::~ReadOnlyFolder() {
    if (path_ == temporary_.path()) {
        QFile::setPermissions(path_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}

}  // namespace ov::app::testing
