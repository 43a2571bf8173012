/*
 * Decides which reported names may be shown by resolving links on both sides first and then
 * comparing the paths as text.
 */
#include "app/host/received_paths.hpp"

#include <QDir>
#include <QFileInfo>

namespace ov::app {
namespace {

// `path` resolved, when it exists; empty otherwise.
QString resolved(const QString& path) {
    return QFileInfo(path).canonicalFilePath();
}

// The added slash keeps /a/files2 from counting as inside /a/files; a parent of "/" already ends
// in one.
bool inside(const QString& parent, const QString& path) {
    return path == parent || path.startsWith(parent.endsWith(u'/') ? parent : parent + u'/');
}

bool plainName(const QString& name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(u'/');
}

}  // namespace

bool folderInside(const QString& root, const QString& folder) {
    const QString resolvedRoot = resolved(root);
    const QString resolvedFolder = resolved(folder);
    // A missing path resolves to an empty string, and two empty strings would compare equal in
    // inside(), so both are ruled out first.
    return !resolvedRoot.isEmpty() && !resolvedFolder.isEmpty() && inside(resolvedRoot, resolvedFolder) &&
           QFileInfo(resolvedFolder).isDir();
}

QStringList revealableFiles(const QString& root, const QString& folder, const QStringList& names) {
    if (!folderInside(root, folder)) return {};
    const QString resolvedFolder = resolved(folder);
    QStringList files;
    for (const QString& name : names) {
        if (!plainName(name)) continue;
        const QString file = resolved(QDir(folder).filePath(name));
        // The name may be a link that leads elsewhere or back to the folder itself; both are
        // dropped.
        if (!file.isEmpty() && file != resolvedFolder && inside(resolvedFolder, file)) files << file;
    }
    return files;
}

}  // namespace ov::app
