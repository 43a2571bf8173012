#pragma once

#include <QString>
#include <QStringList>

#include <memory>

namespace ov::app {

// Shows files in the desktop's file manager. Requests are sent and not
// followed up: what the file manager does with them is not looked at. Each
// call says whether the request went anywhere: false when the desktop has
// nothing that takes it.
class FileRevealer {
public:
    virtual ~FileRevealer() = default;

    // Opens the file manager with these files (absolute paths) selected.
    virtual bool reveal(const QStringList& files) = 0;
    // Opens a folder (absolute path).
    virtual bool openFolder(const QString& folder) = 0;
};

// The freedesktop file manager interface (org.freedesktop.FileManager1
// ShowItems) on the session bus; where no file manager answers there, the
// files' folder is opened with the desktop's default handler.
std::unique_ptr<FileRevealer> makeDesktopFileRevealer();

}  // namespace ov::app
