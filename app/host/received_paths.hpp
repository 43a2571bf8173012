#pragma once

#include <QString>
#include <QStringList>

namespace ov::app {

// The received files that may be shown: for each name a viewer reported,
// the file of that name in `folder`, kept only when it exists now and lies
// inside `folder` once links are resolved. A name with a path separator, or
// one that names the folder or its parent, is left out. `folder` must itself
// lie inside `root` (the host's files folder); otherwise nothing is kept.
QStringList revealableFiles(const QString& root, const QString& folder, const QStringList& names);

// Whether `folder` exists and lies inside `root` (or is `root`), links resolved.
bool folderInside(const QString& root, const QString& folder);

}  // namespace ov::app
