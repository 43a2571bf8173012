#pragma once

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <memory>

namespace ov::app {

// Shows files in the desktop's file manager. Each request ends true once
// the file manager said it showed them, false when the desktop has nothing
// that answered so. Main thread only.
class FileRevealer {
public:
    virtual ~FileRevealer() = default;

    // Opens the file manager with these files (absolute paths) selected.
    virtual QCoro::Task<bool> reveal(QStringList files) = 0;
    // Opens a folder (absolute path).
    virtual QCoro::Task<bool> openFolder(QString folder) = 0;
};

// The freedesktop file manager interface (org.freedesktop.FileManager1,
// ShowItems and ShowFolders) on the session bus, whose reply says whether
// the files were shown. A request may outlive the revealer that made it.
std::unique_ptr<FileRevealer> makeDesktopFileRevealer();

}  // namespace ov::app
